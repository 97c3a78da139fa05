/*
 * Lists records in a grid with their count, and hands button clicks and row changes to callbacks
 * that the owner sets. The rows come from the repository through a statement kept in the model; a
 * click on a column header rewrites that statement, so later reloads keep the chosen order.
 * Keyboard focus decides which side leads: while the grid has it, a change of row is reported
 * through rowMoved, and while it has not, follow() may move the row to match a time.
 */
#include "review/ui/recordlistpanel.h"

#include "core/grids/ui/currentrow.h"
#include "core/settings/globals.h"
#include "review/recordio/recordio.h"
#include "review/ui/navigatedchartpanel.h"
#include "review/ui/reviewwidgets.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tl::review {

RecordListPanel::RecordListPanel(core::AppGlobals &g, platform::IMessages &messages, ReviewRepository &repo,
                                 QWidget *parent)
    : QWidget(parent), m_g(g), m_repo(repo)
{
    m_records = new RecordListModel(this);
    setFixedWidth(430);
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *cnt = new QHBoxLayout;
    auto *countTitle = named(new QLabel(this), "lblSpo2CntT");
    lblSpo2Cnt = named(new QLabel(this), "lblSpo2Cnt");
    cnt->addWidget(countTitle);
    cnt->addWidget(lblSpo2Cnt, 1);
    lv->addLayout(cnt);
    DBGrid2 = makeGrid(this, "DBGrid2");
    // The model must be set before the column calls below, since the header has no sections
    // without it.
    DBGrid2->setModel(m_records);
    DBGrid2->setColumnHidden(RecordListModel::ColIndexNo, true);
    DBGrid2->setColumnWidth(RecordListModel::ColCureNo, 40);
    DBGrid2->setColumnWidth(RecordListModel::ColStart, 150);
    DBGrid2->setColumnWidth(RecordListModel::ColFinish, 150);
    // A wheel notch moves one record, and the focus to the grid so that the
    // record loads; nothing while there are no patients.
    new grids::CurrentRow(DBGrid2, {.enabled = [this] { return !patientListEmpty(); }, .takesFocus = true});
    lv->addWidget(DBGrid2, 1);
    SBtn_delSpo2 = named(new QPushButton(this), "SBtn_delSpo2");
    auto *exportButton = named(new QPushButton(this), "SBtn_exportSpo2");
    auto *importButton = named(new QPushButton(this), "SBtn_importSpo2");
    auto *recordButtons = new QHBoxLayout;
    for (QPushButton *b : {SBtn_delSpo2, exportButton, importButton})
        recordButtons->addWidget(b);
    lv->addLayout(recordButtons);
    auto *backupButton = named(new QPushButton(this), "SBtn_Spo2DM");
    auto *restoreButton = named(new QPushButton(this), "SBtn_RestoreSpo2");
    auto *maintenanceButtons = new QHBoxLayout;
    maintenanceButtons->addWidget(backupButton);
    maintenanceButtons->addWidget(restoreButton);
    lv->addLayout(maintenanceButtons);

    auto &m = messages;
    const QString &c = m_g.MainTitle;
    // The table holds pointers to the callback members, not copies of the callbacks, so an owner
    // can set or replace them after construction.
    const std::pair<QPushButton *, std::function<void()> RecordListPanel::*> buttons[] = {
        {SBtn_delSpo2, &RecordListPanel::deleteClicked},
        {exportButton, &RecordListPanel::exportClicked},
        {importButton, &RecordListPanel::importClicked},
        {backupButton, &RecordListPanel::backupClicked},
        {restoreButton, &RecordListPanel::restoreClicked}};
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, platform::guarded(m, c, [this, handler = handler] {
                    // A callback that was not set makes its button do nothing.
                    if (this->*handler)
                        (this->*handler)();
                }));
    // clicked also comes for the row that is already current, where currentRowChanged stays
    // silent.
    connect(DBGrid2, &QTableView::clicked, this, platform::guarded(m, c, [this] {
                if (rowClicked)
                    rowClicked();
            }));
    connect(DBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            platform::guarded(m, c, [this](int section) {
                // The new statement is stored before the query, so the rows shown and any later
                // reloadRows() use the same order.
                m_records->setStatement(
                    sortStatement(m_records->statement(), RecordListModel::fieldName(section), m_records->sortState()));
                m_records->setRows(m_repo.recordRows(m_records->statement()));
            }));
    // setModel creates the selection model, so this connection has to come after it, and giving
    // the grid another model would lose it.
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, platform::guarded(m, c, [this] {
                // Moving through the grid with the keyboard or the wheel loads each record.
                const int r = currentRow();
                // Without focus the change came from the program, for example through follow(),
                // and is not reported. Otherwise a move of the chart's cursor could select a row,
                // and that row would load the chart anew.
                if (DBGrid2->hasFocus() && r >= 0 && rowMoved)
                    rowMoved(r);
            }));
}

void RecordListPanel::setTexts(const QStringList &titles)
{
    m_records->setDateFormat(m_g.para.FormatDate);
    m_records->setTitles(titles);
    // The columns as wide as their titles and times, so that the last one
    // (the device ID) is not pushed out of the fixed-width grid.
    QHeaderView *header = DBGrid2->horizontalHeader();
    // Measured with two digits in each of day, month, hour, minute and second, in the user's date
    // format and the grid's own font.
    const int timeWidth = DBGrid2->fontMetrics().horizontalAdvance(
        NavigatedChartPanel::timeText(m_g, encodeDateTime(2024, 12, 28, 23, 58, 58)));
    // The wider of title and content wins: if the sample time measures 130, the time columns get
    // at least 142, and more when the title needs it. The number column never goes below 40.
    for (int c : {int(RecordListModel::ColCureNo), int(RecordListModel::ColStart), int(RecordListModel::ColFinish)})
        DBGrid2->setColumnWidth(
            c, std::max(header->sectionSizeHint(c), c == RecordListModel::ColCureNo ? 40 : timeWidth + 12));
    header->setStretchLastSection(true);
}

void RecordListPanel::showCount(int count)
{
    lblSpo2Cnt->setText(QString::number(count));
    // Overrides an earlier setDeleteEnabled, so a caller that wants the button off while there are
    // records must call that afterwards.
    SBtn_delSpo2->setEnabled(count > 0);
}

void RecordListPanel::clearCount() { lblSpo2Cnt->clear(); }

void RecordListPanel::setDeleteEnabled(bool enabled) { SBtn_delSpo2->setEnabled(enabled); }

void RecordListPanel::reloadRows() { m_records->setRows(storedRows()); }

// Runs the query without touching the grid, so the result can differ from the rows on show until
// reloadRows().
QList<RecordRow> RecordListPanel::storedRows() { return m_repo.recordRows(m_records->statement()); }

int RecordListPanel::currentRow() const
{
    const QModelIndex i = DBGrid2->currentIndex();
    // The row is also checked against the model's count, because follow() uses the result as an
    // index into the rows without a further test.
    return i.isValid() && i.row() < m_records->rowCount() ? i.row() : -1;
}

void RecordListPanel::selectRow(int row)
{
    // A row out of range, such as -1, leaves the current one selected.
    if (row >= 0 && row < m_records->rowCount())
        DBGrid2->selectionModel()->setCurrentIndex(m_records->index(row, RecordListModel::ColCureNo),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RecordListPanel::follow(MsTime t)
{
    const int row = currentRow();
    // While the user works in the grid its row is left alone, and with no current row there is
    // nothing to compare with.
    if (DBGrid2->hasFocus() || row < 0)
        return;
    const RecordRow &cur = m_records->rows()[row];
    // Both ends count as inside, so a time at the very start or finish keeps the current record,
    // even if another one also covers it.
    if (t >= toMs(cur.Start) && t <= toMs(cur.Finish))
        return;
    std::vector<MsTime> starts;
    starts.reserve(size_t(m_records->rowCount()));
    for (const RecordRow &rr : m_records->rows())
        starts.push_back(toMs(rr.Start));
    // Equal start times still count as sorted; a descending order does not.
    if (!std::is_sorted(starts.begin(), starts.end()))
        return; // sorted by another column: the start search does not apply
    const int found = recordAtTime(starts, t);
    // A negative result means no match and keeps the row. The record numbers are compared so that
    // the current record is not selected again.
    if (found >= 0 && m_records->rows()[found].CureNo != cur.CureNo)
        selectRow(found);
}

bool RecordListPanel::gridHasFocus() const { return DBGrid2->hasFocus(); }

void RecordListPanel::focusGrid() { DBGrid2->setFocus(); }

// row must be a valid index, as it is used on the rows unchecked. The start and finish are the
// model's display text, so they follow the date format given in setTexts, while the record number
// comes from the row itself.
void RecordListPanel::fillExportHeader(int row, recordio::CsvHeader &h) const
{
    const auto title = [this](int c) { return m_records->headerData(c, Qt::Horizontal).toString(); };
    const auto cell = [this, row](int c) { return m_records->data(m_records->index(row, c)).toString(); };
    h.cureNoTitle = title(RecordListModel::ColCureNo);
    h.startTitle = title(RecordListModel::ColStart);
    h.finishTitle = title(RecordListModel::ColFinish);
    h.cureNo = QString::number(m_records->rows()[row].CureNo);
    h.start = cell(RecordListModel::ColStart);
    h.finish = cell(RecordListModel::ColFinish);
}

} // namespace tl::review

#include "moc_recordlistpanel.cpp"
