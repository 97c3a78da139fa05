/*
 * Drives the sleep page: a list of recorded files, a second list of the files selected for
 * viewing, and beside them the result labels and the chart panel. Both lists are filled from the
 * database through m_repo, and selecting, removing or deleting a file writes there first and then
 * reads the rows again. Drawing loads the selected files into m_series, which the chart panel
 * shares by reference, and a one-second timer then finishes the view. The analysis reads
 * m_series.data and puts its marks back into m_series, its figures into the labels and its result
 * into m_run. While the page itself moves a row, m_movingRow keeps the keyboard handlers quiet. A
 * change of selection clears the charts, whereas a change of window drops just the results.
 */
#include "review/ui/sleeppage.h"

#include "review/ui/reviewwidgets.h"
#include "core/database/tdm.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "review/analysis/analysiscontext.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/ui/sleepchartpanel.h"
#include "tl/dateformat.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace tl::review {

namespace {

// Builds either list, so both have the same seven columns. The view keeps a plain pointer to the
// model, which the page owns; the signal connections below use the view as context and end with
// it.
QTableView *makeSleepGrid(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *v = named(new QTableView(parent), name);
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->horizontalHeader()->setSectionsMovable(false); // columns stay where they were designed
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->hide();
    v->setTabKeyNavigation(false); // Tab leaves the list for the buttons
    // The start and end columns as wide as a time (the designed 150 pixels
    // pushed the later columns out of the fixed-width panel).
    const int time = v->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 12;
    // One width per column, in the order of the titles that applyTexts sets. A new column needs an
    // entry here, a larger bound in both loops and a further title.
    const std::array<int, 7> widths{38, time, time, 40, 50, 60, 70};
    for (int i = 0; i < 7; ++i)
        v->setColumnWidth(i, widths[i]);
    // A title longer than its designed column widens the column: the
    // titles of every language are read whole.
    const auto fitTitles = [v, widths] {
        // Each pass starts from the designed width and not from the current one, so a column that
        // grew for a long title shrinks again when the titles become shorter. With a designed 40
        // and a title that needs 55 the column gets 55; with one that needs 30 it gets 40. The
        // test against count() stops the loop early if the model has fewer columns.
        QHeaderView *header = v->horizontalHeader();
        for (int i = 0; i < 7 && i < header->count(); ++i)
            v->setColumnWidth(i, std::max(widths[i], header->sectionSizeHint(i)));
    };
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, v, fitTitles);
    QObject::connect(model, &QAbstractItemModel::modelReset, v, fitTitles);
    return v;
}

} // namespace

template <typename F> void SleepPage::on(F &&f) { platform::runGuarded(m_messages, m_g.MainTitle, std::forward<F>(f)); }

// The order of construction matters. The models must exist before buildLists hands them to the
// views, buildButtons must create the four buttons before they go to the chart panel's bar, and
// ClearSleepView comes last because it touches lists, labels, buttons and charts.
SleepPage::SleepPage(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget *parent)
    : QWidget(parent), m_g(g), m_dm(dm), m_messages(messages), m_repo(dm.absDB_main), m_tables(dm.absDB_main)
{
    setObjectName(QStringLiteral("Tab_Snore"));
    m_files = new sleepview::SleepListModel(sleepview::SleepRepository::listStatement(), this);
    m_selected = new sleepview::SleepListModel(sleepview::SleepRepository::selectionStatement(), this);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(2, 2, 2, 2);
    h->addWidget(buildLists());
    auto *right = named(new QWidget(this), "Panel_snuTrend");
    auto *v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(buildButtons());
    // The panel keeps a reference to m_series and owns no data of its own. Code that changes the
    // series has to call dataChanged or clearView afterwards, or the charts keep drawing from old
    // pyramids.
    m_charts = new SleepChartPanel(g, messages, m_series, right);
    v->addWidget(m_charts, 1);
    // buildButtons creates and connects these four; here they move to the end of the panel's
    // width-list bar, in this order.
    for (QPushButton *b : {Sbtn_snuRefresh, SBtn_snuGrid, SBtn_snorePrt, SBtn_exportSnu})
        m_charts->addBarButton(b);
    h->addWidget(right, 1);
    m_charts->cursorFollow = [this](MsTime t) { followCursor(t); };
    m_charts->windowChanged = [this](bool within) { windowChanged(within); };
    // After a drag the markers go back to the file that is current in the selected list. That list
    // also gets the focus, which its row handlers require before they move the charts.
    m_charts->dragEnded = [this] {
        markCurrentFile();
        DBGrid_snuSel->setFocus();
    };
    Timer_snuCht = new QTimer(this);
    // Fires once per start. LoadSleepCharts starts it after a successful load, and
    // Timer_snuChtTimer does the second half of the work.
    Timer_snuCht->setSingleShot(true);
    Timer_snuCht->setInterval(1000);
    connect(Timer_snuCht, &QTimer::timeout, this,
            platform::guarded(m_messages, m_g.MainTitle, [this] { Timer_snuChtTimer(); }));
    ClearSleepView();
}

SleepPage::~SleepPage() = default;

// Builds the left side from top to bottom: file count, file list, select and delete buttons,
// selection count and duration, selected list, and its buttons. The slots use m_charts, which does
// not exist yet at this point; that works because they run on user input, after the constructor
// has finished.
QWidget *SleepPage::buildLists()
{
    auto *panel = named(new QWidget(this), "Panel_snuGrid");
    panel->setFixedWidth(450);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    lblSnoreCntT = named(new QLabel(panel), "lblSnoreCntT");
    lblSnoreCnt = named(new QLabel(panel), "lblSnoreCnt");
    top->addWidget(lblSnoreCntT);
    top->addWidget(lblSnoreCnt);
    top->addStretch(1);
    v->addLayout(top);
    DBGrid_snore = makeSleepGrid(panel, "DBGrid_snore", m_files);
    v->addWidget(DBGrid_snore, 3);
    auto *b1 = new QHBoxLayout;
    SBtn_snuSelect = named(new QPushButton(QStringLiteral("\u2193"), panel), "SBtn_snuSelect");
    SBtn_SnoreDel = named(new QPushButton(panel), "SBtn_SnoreDel");
    b1->addWidget(SBtn_snuSelect);
    b1->addStretch(1);
    b1->addWidget(SBtn_SnoreDel);
    v->addLayout(b1);
    auto *sel = named(new QWidget(panel), "Panel_snuSel2");
    auto *s = new QHBoxLayout(sel);
    s->setContentsMargins(0, 0, 0, 0);
    lblSnuSel = named(new QLabel(sel), "lblSnuSel");
    lblSnuSelCnt = named(new QLabel(sel), "lblSnuSelCnt");
    lblSnuDur = named(new QLabel(sel), "lblSnuDur");
    lblSnuDurV = named(new QLabel(sel), "lblSnuDurV");
    for (QLabel *l : {lblSnuSel, lblSnuSelCnt})
        s->addWidget(l);
    s->addStretch(1);
    s->addWidget(lblSnuDur);
    s->addWidget(lblSnuDurV);
    v->addWidget(sel);
    DBGrid_snuSel = makeSleepGrid(panel, "DBGrid_snuSel", m_selected);
    v->addWidget(DBGrid_snuSel, 2);
    auto *b2 = new QHBoxLayout;
    SBtn_snuRemove = named(new QPushButton(QStringLiteral("\u2191"), panel), "SBtn_snuRemove");
    SBtn_snuDraw = named(new QPushButton(panel), "SBtn_snuDraw");
    b2->addWidget(SBtn_snuRemove);
    b2->addStretch(1);
    b2->addWidget(SBtn_snuDraw);
    SBtn_SnoreDM = named(new QPushButton(panel), "SBtn_SnoreDM");
    b2->addWidget(SBtn_SnoreDM);
    v->addLayout(b2);

    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(SBtn_snuSelect, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_snuSelectClick(); }));
    connect(SBtn_snuRemove, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_snuRemoveClick(); }));
    connect(SBtn_SnoreDel, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_SnoreDelClick(); }));
    connect(SBtn_SnoreDM, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_SnoreDMClick(); }));
    connect(SBtn_snuDraw, &QPushButton::clicked, this, platform::guarded(m, c, [this] {
                LoadSleepCharts();
                // The focus goes to a child of the chart panel that is looked up by object name,
                // so the panel has to keep a widget under exactly this name.
                m_charts->findChild<QWidget *>(QStringLiteral("Panel_snBtn"))->setFocus();
            }));
    connect(DBGrid_snore, &QTableView::clicked, this, platform::guarded(m, c, [this] { DBGrid_snoreCellClick(); }));
    connect(DBGrid_snuSel, &QTableView::clicked, this, platform::guarded(m, c, [this] { DBGrid_snuSelCellClick(); }));
    // Moving with the keyboard behaves like a click.
    connect(DBGrid_snore->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            platform::guarded(m, c, [this] {
                // Four conditions must hold: the page is not moving the row itself, the list has
                // the focus, a row is current, and its file is not the one handled last. The last
                // test saves a second run when the current row changes but still shows the file in
                // m_lastCureNo. Both lists share that number.
                const int r = currentRow(DBGrid_snore);
                if (!m_movingRow && DBGrid_snore->hasFocus() && r >= 0 && m_files->rows()[r].CureNo != m_lastCureNo)
                    DBGrid_snoreCellClick();
            }));
    connect(DBGrid_snuSel->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            platform::guarded(m, c, [this] {
                const int r = currentRow(DBGrid_snuSel);
                if (!m_movingRow && DBGrid_snuSel->hasFocus() && r >= 0 && m_selected->rows()[r].CureNo != m_lastCureNo)
                    DBGrid_snuSelCellClick();
            }));
    // A click on a column title changes the sort order in the model's statement, and the rows are
    // then read again in that order, so the sorting is the database's work.
    for (auto [grid, model] : {std::pair{DBGrid_snore, m_files}, std::pair{DBGrid_snuSel, m_selected}}) {
        // The init-capture copies the model pointer, because a structured binding cannot be
        // captured by its plain name before C++20.
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                platform::guarded(m, c, [this, model = model](int section) {
                    model->sortByColumn(section);
                    // Replacing the rows can change the current row. Without the flag that would
                    // look like a move by the user and could shift the charts.
                    m_movingRow = true;
                    model->setRows(m_repo.rows(model->statement()));
                    m_movingRow = false;
                }));
    }
    return panel;
}

// Builds the thirteen result labels and the four chart buttons. The labels are filled by
// setSummary, so a new value needs a line in both places.
QWidget *SleepPage::buildButtons()
{
    auto *panel = named(new QWidget(this), "Panel_snuRes");
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(2, 0, 2, 0);
    // The results sit in two rows of a grid: in one line the longer
    // languages ran past the buttons at 1,280 pixels.
    auto *results = new QGridLayout;
    results->setContentsMargins(0, 0, 0, 0);
    results->setHorizontalSpacing(10);
    results->setVerticalSpacing(0);
    // Slots are counted from 0 and fill the grid row by row. HYP's index is slot 6 and ends the
    // first row; APN is slot 7, which gives row 7 / 7 = 1 and column 7 % 7 = 0, the start of the
    // second.
    constexpr int PerRow = 7;
    int slot = 0;
    // Titles with a name take their text from the language file; the
    // others are the abbreviations every language uses.
    auto add = [&](const char *title, const char *titleName, QLabel *&value, const char *name) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(3);
        if (*title || titleName) {
            auto *t = new QLabel(QLatin1String(title), panel);
            if (titleName)
                t->setObjectName(QLatin1String(titleName));
            pair->addWidget(t);
        }
        value = named(new QLabel(panel), name);
        value->setMinimumWidth(28);
        pair->addWidget(value);
        pair->addStretch(1);
        results->addLayout(pair, slot / PerRow, slot % PerRow);
        ++slot;
    };
    add("SE:", "lblSnuSeT", lblSnuSeCnt, "lblSnuSeCnt");
    add("ODI:", nullptr, lblSnuOdiVal, "lblSnuOdiVal");
    add("PE:", "lblSnuPeT", lblSnuPeCnt, "lblSnuPeCnt");
    add("", "lblSnoreT", lblSnEvCnt, "lblSnEvCnt");
    add("", "lblSnoreI", lblSnoreIV, "lblSnoreIV");
    add("HYP:", "lblHypT", lblHypEvCnt, "lblHypEvCnt");
    add("", "lblHypI", lblHypIV, "lblHypIV");
    add("APN:", "lblApnT", lblApnEvCnt, "lblApnEvCnt");
    add("", "lblApnI", lblApnIV, "lblApnIV");
    add("AHI:", nullptr, lblAHIv, "lblAHIv");
    add("RR min:", "lblLrrT", lblLrr, "lblLrr");
    add("RR max:", "lblHrrT", lblHrr, "lblHrr");
    add("RR mean:", "lblMrrT", lblMrr, "lblMrr");
    h->addLayout(results);
    h->addStretch(1);
    Sbtn_snuRefresh = named(new QPushButton(QStringLiteral("\u21bb"), panel), "Sbtn_snuRefresh");
    SBtn_snuGrid = named(new QPushButton(QStringLiteral("\u2630"), panel), "SBtn_snuGrid");
    SBtn_snorePrt = named(new QPushButton(panel), "SBtn_snorePrt");
    SBtn_exportSnu = named(new QPushButton(QStringLiteral("CSV"), panel), "SBtn_exportSnu");
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(Sbtn_snuRefresh, &QPushButton::clicked, this, platform::guarded(m, c, [this] { Sbtn_snuRefreshClick(); }));
    connect(SBtn_snuGrid, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_snuGridClick(); }));
    connect(SBtn_snorePrt, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_snorePrtClick(); }));
    connect(SBtn_exportSnu, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_exportSnuClick(); }));
    return panel;
}

void SleepPage::FormShow() { m_charts->fillWidthList(); }

// Both lists share the titles stored under DBGrid_snore0 to DBGrid_snore6. Titles and date format
// are handed to the models as they are now, so this has to run again after a change of language or
// date format.
void SleepPage::applyTexts()
{
    QStringList titles;
    for (int i = 0; i <= 6; ++i)
        titles << reviewText(m_g, QStringLiteral("DBGrid_snore%1").arg(i));
    m_files->setTitles(titles);
    m_selected->setTitles(titles);
    m_files->setDateFormat(m_g.para.FormatDate);
    m_selected->setDateFormat(m_g.para.FormatDate);
}

// Stores the identity and nothing else; lists and charts keep their content until
// LoadSleepList(true) runs. An index of 0 or less means no patient, and the handlers that select,
// remove or delete files then return at once.
void SleepPage::setPatient(int indexNo, const QString &caseId, const QString &name)
{
    m_indexNo = indexNo;
    m_caseId = caseId;
    m_name = name;
}

QString SleepPage::stamp(TDateTime t) const
{
    return formatDateTime(m_g.para.FormatDate + QStringLiteral(" HH:MM:SS"), t);
}

// Returns -1 when no row is current or the index lies past the model's end. Callers use the result
// to index rows() directly, so they need to test just for a negative value.
int SleepPage::currentRow(QTableView *grid) const
{
    const QModelIndex i = grid->currentIndex();
    return i.isValid() && i.row() < grid->model()->rowCount() ? i.row() : -1;
}

void SleepPage::selectRow(QTableView *grid, int row)
{
    // Callers rely on this test. rowOf gives a negative row for a file that is not in the list,
    // and rowCount() - 1 is -1 for an empty list; in both cases the current row stays as it is.
    if (row < 0 || row >= grid->model()->rowCount())
        return;
    // The view follows (keyboard position, scrolling); the page's row
    // handlers do not run for a move of its own.
    const bool was = m_movingRow;
    m_movingRow = true;
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(grid->model()->index(row, 0));
    m_movingRow = was;
}

// The pointer leads into the model's own rows. Use it at once and fetch it again after a reload or
// a move of the row; it is null when no selected file is current.
const sleepview::SleepRow *SleepPage::currentSelectedFile() const
{
    const int r = currentRow(DBGrid_snuSel);
    return r >= 0 ? &m_selected->rows()[r] : nullptr;
}

// ---- the lists ----------------------------------------------------------------

// keepRow past the end stands on the last row.
void SleepPage::reloadFiles(int keepRow)
{
    m_movingRow = true;
    m_files->setRows(m_repo.rows(m_files->statement()));
    m_movingRow = false;
    // LoadSleepList passes the largest int to reach the last row. With 4 files that becomes row 3;
    // with none it becomes -1, which selectRow ignores.
    selectRow(DBGrid_snore, std::min(keepRow, m_files->rowCount() - 1));
}

// Keeps the row by its position, not by its file. Without a current row the -1 is raised to 0, so
// the first file becomes current.
void SleepPage::refreshFileList() { reloadFiles(std::max(0, currentRow(DBGrid_snore))); }

void SleepPage::selectSleepFile(int cureNo) { selectRow(DBGrid_snore, m_files->rowOf(cureNo)); }

// With rebuild the patient's list is built anew, the selection is read, the view is emptied and
// the stored count is compared. Without it just the count and the rows are read again, as after a
// deletion, where the caller does the rest.
void SleepPage::LoadSleepList(bool rebuild)
{
    if (m_indexNo <= 0)
        return;
    WaitCursor wait;
    if (rebuild) {
        m_repo.rebuildSleepList(m_indexNo, m_g.texts.stYes);
        // The selection comes before the clearing, because ClearSleepView enables the draw button
        // by the number of rows in the selected list.
        LoadSleepSelection();
        ClearSleepView();
    }
    m_fileCount = m_repo.sleepFileCount();
    lblSnoreCnt->setText(QString::number(m_fileCount));
    SBtn_SnoreDel->setEnabled(m_fileCount > 0);
    if (rebuild) {
        const auto row = m_dm.absDB_main.scalar(QStringLiteral("select SnoreList from InfoAll_Table where IndexNo=:i"),
                                                {{QStringLiteral("i"), m_indexNo}});
        // The patient's record holds its own file count. It is written, and the owner told, just
        // when it differs: a stored 5 with 4 files found becomes 4, while a missing value is left
        // alone.
        if (!row.isNull() && row.toInt() != m_fileCount) {
            m_repo.setSnoreList(m_indexNo, m_fileCount);
            if (recordCountsChanged)
                recordCountsChanged();
        }
    }
    reloadFiles(std::numeric_limits<int>::max()); // the last row
}

void SleepPage::LoadSleepSelection()
{
    // m_sel holds the count and the start and end of the whole selection. LoadSleepCharts uses it
    // later for the length check and the load, so it must be read again after each change of the
    // selection.
    m_sel = m_repo.selection();
    m_movingRow = true;
    m_selected->setRows(m_repo.rows(m_selected->statement()));
    m_movingRow = false;
    lblSnuSelCnt->setText(QString::number(m_sel.SleepSelCount));
    SBtn_snuDraw->setEnabled(m_sel.SleepSelCount > 0);
    m_charts->setSelection(m_sel.SleepSelStart, m_sel.SleepSelEnd);
    // The span runs from the selection's start to its end, so gaps between files count too. Eight
    // hours show as 08:00:00. From 24 hours on, the whole days go in front and the text turns red:
    // 25 hours are 1 day with a remainder of one hour, shown as 1 d  01:00:00.
    const MsTime span = toMs(m_sel.SleepSelEnd) - toMs(m_sel.SleepSelStart);
    const QString clock = formatDateTime(QStringLiteral("HH:MM:SS"), fromMs(span % kMsPerDay));
    lblSnuDurV->setText(span >= kMsPerDay ? QString::number(span / kMsPerDay) + QStringLiteral(" d  ") + clock : clock);
    lblSnuDurV->setStyleSheet(span >= kMsPerDay ? QStringLiteral("color: red") : QString());
}

// Brings the page to its state before a load: no series, no results, no print or export. Drawing
// stays possible as long as the selected list has rows, so that list must be up to date when this
// is called.
void SleepPage::ClearSleepView()
{
    if (closeEventList)
        closeEventList();
    m_series.clear();
    m_run = {};
    setSummary({});
    m_charts->clearView();
    Sbtn_snuRefresh->hide();
    SBtn_snuGrid->hide();
    SBtn_snorePrt->setEnabled(false);
    SBtn_exportSnu->setEnabled(false);
    SBtn_snuDraw->setEnabled(m_selected->rowCount() > 0);
}

// The lighter form of ClearSleepView: results and event list go, while the loaded recording and
// the chart window stay. It serves a change of window, where the figures no longer fit what is
// shown.
void SleepPage::ClearSleepResults()
{
    if (closeEventList)
        closeEventList();
    m_run = {};
    setSummary({});
}

// Pairs each label with its text in one table. Callers pass {} to put back the texts of a default
// SleepSummaryTexts.
void SleepPage::setSummary(const sleepview::SleepSummaryTexts &t)
{
    const std::pair<QLabel *, const QString *> labels[] = {{lblSnEvCnt, &t.lblSnEvCnt},
                                                           {lblHypEvCnt, &t.lblHypEvCnt},
                                                           {lblApnEvCnt, &t.lblApnEvCnt},
                                                           {lblSnuSeCnt, &t.lblSnuSeCnt},
                                                           {lblSnuOdiVal, &t.lblSnuOdiVal},
                                                           {lblSnuPeCnt, &t.lblSnuPeCnt},
                                                           {lblSnoreIV, &t.lblSnoreIV},
                                                           {lblHypIV, &t.lblHypIV},
                                                           {lblApnIV, &t.lblApnIV},
                                                           {lblAHIv, &t.lblAHIv},
                                                           {lblLrr, &t.lblLrr},
                                                           {lblHrr, &t.lblHrr},
                                                           {lblMrr, &t.lblMrr}};
    for (const auto &[label, text] : labels)
        label->setText(*text);
}

void SleepPage::SBtn_snuSelectClick()
{
    const int row = currentRow(DBGrid_snore);
    if (m_indexNo <= 0 || row < 0)
        return;
    // A copy, not a reference, because reloadFiles below replaces the rows while CureNo is still
    // needed.
    const sleepview::SleepRow file = m_files->rows()[row];
    if (file.SelectSnu)
        return;
    m_repo.setSelected(m_indexNo, file.CureNo, true, m_g.texts.stYes);
    reloadFiles(row);
    // The selected list must be read again before rowOf is asked for the new file, since the old
    // rows do not contain it.
    LoadSleepSelection();
    ClearSleepView();
    selectRow(DBGrid_snuSel, m_selected->rowOf(file.CureNo));
    // Repeated clicks select consecutive files.
    selectRow(DBGrid_snore, std::min(row + 1, m_files->rowCount() - 1));
}

void SleepPage::SBtn_snuRemoveClick()
{
    const int row = currentRow(DBGrid_snuSel);
    if (m_indexNo <= 0 || row < 0)
        return;
    // The number is taken out first, because the reloads below replace the rows.
    const int cureNo = m_selected->rows()[row].CureNo;
    m_repo.setSelected(m_indexNo, cureNo, false, m_g.texts.stYes);
    reloadFiles(m_files->rowOf(cureNo));
    // The row is looked up a second time in the new rows: the list may be sorted by a column that
    // the removal changed, which would put the file elsewhere.
    selectRow(DBGrid_snore, m_files->rowOf(cureNo));
    LoadSleepSelection();
    ClearSleepView();
    // The next file moves up into the freed place. After removing row 3 of four rows, min(3, 2)
    // picks the new last row; after removing the single file the result is -1 and no row is
    // chosen.
    selectRow(DBGrid_snuSel, std::min(row, m_selected->rowCount() - 1));
}

void SleepPage::SBtn_SnoreDelClick()
{
    const int row = currentRow(DBGrid_snore);
    if (m_indexNo <= 0 || row < 0)
        return;
    // A copy again: the start time goes into the question, and the number and the selection flag
    // are needed after the file has left the list.
    const sleepview::SleepRow file = m_files->rows()[row];
    const auto answer =
        m_messages.show(m_g.texts.delRecWarn1 + QStringLiteral(" (") + stamp(file.StartTi) + QStringLiteral(")"),
                        m_g.texts.sysInfo, platform::IMessages::Icon::Question, platform::IMessages::Buttons::YesNo);
    if (answer != platform::IMessages::Answer::Yes)
        return;
    m_repo.deleteSleepFile(m_g.paths.dataDir, m_indexNo, file.CureNo);
    // This also refreshes m_fileCount, which the next line writes to the patient's record, so the
    // two calls cannot change places.
    LoadSleepList(false);
    m_repo.setSnoreList(m_indexNo, m_fileCount);
    if (recordCountsChanged)
        recordCountsChanged();
    // LoadSleepList has gone to the last row; this returns to the place of the deleted file, or to
    // the new last row if that place is gone.
    selectRow(DBGrid_snore, std::min(row, m_files->rowCount() - 1));
    DBGrid_snoreCellClick();
    // Charts and selection depend on this file just if it was selected. Otherwise the loaded view
    // can stay.
    if (file.SelectSnu) {
        LoadSleepSelection();
        ClearSleepView();
    }
}

void SleepPage::DBGrid_snoreCellClick()
{
    const int row = currentRow(DBGrid_snore);
    if (m_patientListEmpty || m_indexNo <= 0 || row < 0)
        return;
    WaitCursor wait;
    const sleepview::SleepRow &file = m_files->rows()[row];
    // Stored before the focus test, so the number is up to date even when the charts are left
    // alone. While the busy tag is set, a load is running and neither the other list nor the
    // charts may be moved.
    m_lastCureNo = file.CureNo;
    if (!DBGrid_snore->hasFocus() || m_charts->busyTag() != charts::TagIdle)
        return;
    // A selected file becomes current in the lower list as well. For a file that is not selected
    // the lower list stays put, and the charts then go to the file that is current there, not to
    // the one clicked.
    if (file.SelectSnu) {
        const sleepview::SleepRow *sel = currentSelectedFile();
        if (!sel || sel->CureNo != file.CureNo)
            selectRow(DBGrid_snuSel, m_selected->rowOf(file.CureNo));
    }
    // An empty ss_bodyA is this page's test for no recording loaded; without data there is no
    // place to move the cursor to.
    if (const sleepview::SleepRow *sel = currentSelectedFile(); sel && !m_series.data.ss_bodyA.isEmpty()) {
        m_charts->ShowSleepAt(sel->StartTi);
        m_charts->MoveSleepMarkers(sel->StartTi, sel->EndTi);
    }
}

void SleepPage::DBGrid_snuSelCellClick()
{
    const int row = currentRow(DBGrid_snuSel);
    if (m_patientListEmpty || m_indexNo <= 0 || row < 0)
        return;
    WaitCursor wait;
    const sleepview::SleepRow &file = m_selected->rows()[row];
    m_lastCureNo = file.CureNo;
    if (!DBGrid_snuSel->hasFocus() || m_charts->busyTag() != charts::TagIdle)
        return;
    // The file list follows, but just if it stands on another file, which spares it a needless
    // scroll.
    if (currentRow(DBGrid_snore) < 0 || m_files->rows()[currentRow(DBGrid_snore)].CureNo != file.CureNo)
        selectRow(DBGrid_snore, m_files->rowOf(file.CureNo));
    if (!m_series.data.ss_bodyA.isEmpty()) {
        m_charts->ShowSleepAt(file.StartTi);
        m_charts->MoveSleepMarkers(file.StartTi, file.EndTi);
    }
}

// Runs whenever the panel reports a cursor time. As long as the time lies inside the current file,
// both ends included, the database is not asked.
void SleepPage::followCursor(MsTime t)
{
    const TDateTime at = fromMs(t);
    const sleepview::SleepRow *sel = currentSelectedFile();
    if (!sel || at < sel->StartTi || at > sel->EndTi) {
        // With files from 22:00 to 02:00 and from 03:00 to 06:00, a cursor moved to 03:30 makes
        // the second file current. If no file number above 0 is found, or the file is not in the
        // selected list, the current row stays.
        const int cureNo = m_repo.cureNoAt(m_indexNo, at);
        if (cureNo > 0 && (!sel || sel->CureNo != cureNo)) {
            if (m_selected->rowOf(cureNo) >= 0)
                selectRow(DBGrid_snuSel, m_selected->rowOf(cureNo));
        }
    }
    // Fetched anew, because the row may have changed just above.
    if (const sleepview::SleepRow *now = currentSelectedFile()) {
        const int r = currentRow(DBGrid_snore);
        if (r < 0 || m_files->rows()[r].CureNo != now->CureNo)
            selectRow(DBGrid_snore, m_files->rowOf(now->CureNo));
    }
}

void SleepPage::markCurrentFile()
{
    if (m_indexNo <= 0 || m_series.data.ss_bodyA.isEmpty())
        return;
    if (const sleepview::SleepRow *sel = currentSelectedFile())
        m_charts->MoveSleepMarkers(sel->StartTi, sel->EndTi);
}

// The markers are set again because their place on the screen depends on the window. The event
// list button goes with the old results, and print and export are allowed just while the window
// meets the panel's span limit.
void SleepPage::windowChanged(bool withinSpan)
{
    SBtn_snuGrid->hide();
    SBtn_snorePrt->setEnabled(withinSpan);
    SBtn_exportSnu->setEnabled(withinSpan);
    markCurrentFile();
    ClearSleepResults();
}

void SleepPage::ShowSleepAt(TDateTime t) { m_charts->ShowSleepAt(t); }

void SleepPage::MoveSleepCursor(TDateTime t) { m_charts->MoveSleepCursor(t); }

// ---- the load -----------------------------------------------------------------

void SleepPage::LoadSleepCharts()
{
    // The selection is read afresh, so the length check and the file references rest on the
    // database's present state. Clearing follows it, for the same reason as in LoadSleepList.
    LoadSleepSelection();
    ClearSleepView();
    if (m_selected->rowCount() == 0)
        return;
    // The limit is 1.0 in TDateTime units, one day, which matches the 24 hours in the message. It
    // is checked before anything is locked, so this exit has nothing to undo.
    if (sleepview::selectionTooLong(m_sel.SleepSelStart, m_sel.SleepSelEnd, 1.0)) {
        m_messages.show(m_g.texts.chartScale + QStringLiteral("  (  > 24 ") + m_g.texts.str_hour
                            + QStringLiteral("  ) "),
                        m_g.texts.sysWarn, platform::IMessages::Icon::Information);
        return;
    }
    std::vector<sleepview::SleepFileRef> refs;
    for (const sleepview::SleepRow &r : m_selected->rows())
        refs.push_back({r.CureNo, recordFilePath(m_g.paths.dataDir, m_indexNo, r.TFileName), r.Snuffle});

    // From here on the page is locked: drawing, the other pages and the selected list are off and
    // the charts are hidden. Each exit below has to release what was locked, or leave it to the
    // timer.
    SBtn_snuDraw->setEnabled(false);
    if (setPageControlEnabled)
        setPageControlEnabled(false);
    DBGrid_snuSel->setEnabled(false);
    m_charts->chartPanel()->hide();
    m_charts->showProgress(m_sel.SleepSelCount);
    m_charts->setBusy(charts::TagBusy);
    sleepview::LoadOptions options;
    options.SleepSelStart = m_sel.SleepSelStart;
    options.SleepSelEnd = m_sel.SleepSelEnd;
    options.appDir = m_g.paths.appDir;
    options.FormatDate = m_g.para.FormatDate;
    // Called during the load as files are finished; the progress bar's maximum is the number of
    // selected files, so one step stands for one file.
    options.fileDone = [this](int) { m_charts->stepProgress(); };
    sleepview::LoadOutcome outcome;
    {
        // The block ends the wait cursor before a message box can open.
        WaitCursor wait;
        outcome = sleepview::LoadSleepCharts(refs, options, m_series);
    }
    // Whatever the outcome, the page comes back usable.
    if (setPageControlEnabled)
        setPageControlEnabled(true);
    DBGrid_snore->show();
    m_charts->setBusy(charts::TagIdle);
    m_charts->chartPanel()->show();
    if (outcome.status != sleepview::LoadStatus::Loaded) {
        DBGrid_snuSel->setEnabled(true);
        m_charts->hideProgress();
        // Drops whatever part of the series was already filled and enables the draw button again.
        // Overlap and file error have their own messages; another status ends without one.
        ClearSleepView();
        if (outcome.status == sleepview::LoadStatus::Overlap)
            m_messages.show(reviewText(m_g, QStringLiteral("snuOverlap")), m_g.texts.sysWarn,
                            platform::IMessages::Icon::Information);
        else if (outcome.status == sleepview::LoadStatus::FileError)
            m_messages.show(m_g.texts.fileErr + QStringLiteral("\n") + QDir::toNativeSeparators(outcome.file),
                            m_g.texts.sysWarn, platform::IMessages::Icon::Warning);
        return;
    }
    // The pyramids must follow the new points before the charts are used. The draw button, the
    // selected list and the progress panel stay as they are for the load until the timer has run.
    m_charts->dataChanged();
    Timer_snuCht->start();
}

void SleepPage::Timer_snuChtTimer()
{
    Timer_snuCht->stop();
    WaitCursor wait;
    // The window has to be set up before the cursor and the markers are placed in it.
    m_charts->CBox_snoreChange();
    selectRow(DBGrid_snuSel, m_selected->rowCount() - 1);
    DBGrid_snuSel->setEnabled(true);
    if (const sleepview::SleepRow *sel = currentSelectedFile()) {
        // The cursor on the last selected file, counted from the selection's start.
        m_charts->ShowSleepAt(sel->StartTi);
        m_charts->MoveSleepMarkers(sel->StartTi, sel->EndTi);
    }
    m_charts->hideProgress();
    SBtn_snuDraw->setEnabled(true);
    Sbtn_snuRefresh->show();
    // Enabled without a look at the window; SBtn_snorePrtClick tests the span itself before it
    // analyses.
    SBtn_snorePrt->setEnabled(true);
    SBtn_exportSnu->setEnabled(true);
}

// ---- analysis and report --------------------------------------------------------

bool SleepPage::canAnalyse() const
{
    return !m_series.data.ss_bodyA.isEmpty() && m_indexNo > 0 && m_selected->rowCount() > 0;
}

// Analyses the loaded data and spreads the result over charts, labels and the owner's callback.
// AnalysisFlag is true for a report, which also fills m_report, and false for a plain refresh.
void SleepPage::RunSleepViewAnalysis(bool AnalysisFlag)
{
    // The marks of the last run go first, so an early return leaves none behind.
    for (charts::SampleSeries *s :
         {&m_series.ss_HYP, &m_series.ss_APN, &m_series.ss_snoreEA, &m_series.ss_snuSeA, &m_series.ss_snuPeA})
        s->clear();
    m_run = {};
    setSummary({});
    if (m_indexNo <= 0 || m_selected->rowCount() == 0) {
        // The event tables never keep rows of an earlier window.
        QString error;
        m_tables.replaceSnuEvents({}, &error);
        m_tables.replaceSnoreEvents({}, &error);
        if (m_indexNo > 0)
            SBtn_snuGrid->show();
        return;
    }
    SBtn_snuGrid->show();
    m_charts->chartPanel()->hide();
    m_charts->showProgress(10);
    {
        WaitCursor wait;
        // The context carries the patient and the event tables into the analysis, so a run is tied
        // to the patient set at this moment.
        const analysis::AnalysisContext ctx =
            analysis::analysisContext(m_g, analysis::PatientRef{m_indexNo, m_caseId, m_name}, &m_tables);
        m_run = analysis::runSleepViewAnalyses(m_series.data, AnalysisFlag, ctx, m_reportOk);
    }
    m_series.ss_snoreEA = m_run.sleep.ss_snoreEA;
    m_series.ss_HYP = m_run.sleep.ss_HYP;
    m_series.ss_APN = m_run.sleep.ss_APN;
    // These events come as times alone, so each gets the same fixed height in its chart.
    for (MsTime t : m_run.spo2.seMarks)
        m_series.ss_snuSeA.addPoint(t, 2.5);
    for (MsTime t : m_run.spo2.peMarks)
        m_series.ss_snuPeA.addPoint(t, 2.5);
    m_charts->chartPanel()->show();
    // Must come after the copied series and the added marks, as the pyramids are built from the
    // points present now.
    m_charts->dataChanged();
    m_charts->hideProgress();
    setSummary(sleepview::sleepSummaryTexts(m_run));
    if (AnalysisFlag)
        m_report = sleepview::fillSleepReport(m_run, m_g.para.FormatDate, reviewText(m_g, QStringLiteral("lblDays")),
                                              QLocale().decimalPoint().at(0));
    if (analysisDone)
        analysisDone(m_run);
    // Shown last, when the charts are back and the progress panel is gone. The results that did
    // arrive are already on the page.
    if (!m_run.error.isEmpty())
        m_messages.show(m_run.error, m_g.texts.sysWarn, platform::IMessages::Icon::Warning);
}

void SleepPage::Sbtn_snuRefreshClick()
{
    if (!canAnalyse())
        return;
    // A refresh works on at most one day of window; a wider one gets a message and keeps the
    // earlier results.
    if (!m_charts->window().withinSpan(1.0)) {
        m_messages.show(m_g.texts.scale_snuSel, m_g.texts.sysWarn, platform::IMessages::Icon::Information);
        return;
    }
    if (closeEventList)
        closeEventList();
    RunSleepViewAnalysis(false);
}

// Draws from the series and the window as they are now, so the caller has to finish the analysis
// first.
QImage SleepPage::reportPicture()
{
    return sleepview::renderSleepReportPicture(m_series, m_charts->windowStart(), m_charts->windowEnd(),
                                               {m_g.para.spo2color, m_g.para.prcolor});
}

void SleepPage::SBtn_snorePrtClick()
{
    // The printer is settled before the analysis, so a user without one does not wait for it. If
    // no printer service is set, the check is skipped.
    if (m_printers) {
        QString printer;
        core::GetDefaultPrinterName(*m_printers, m_messages, m_g.texts, printer);
        if (printer.isEmpty())
            return;
    }
    if (!canAnalyse())
        return;
    if (closeEventList)
        closeEventList();
    if (!m_charts->window().withinSpan(1.0)) {
        m_messages.show(m_g.texts.scale_snuSel, m_g.texts.sysWarn, platform::IMessages::Icon::Information);
        return;
    }
    // The true flag fills m_report, which is handed over below; the picture is then made from the
    // series this run has refilled.
    RunSleepViewAnalysis(true);
    const QImage picture = reportPicture();
    if (reportRequested)
        reportRequested(m_report, picture);
}

void SleepPage::SBtn_snuGridClick()
{
    // The event list opens just for a loaded recording with a patient and selected files; the
    // owner of the callback shows and hides it.
    if (canAnalyse() && toggleEventList)
        toggleEventList();
}

void SleepPage::SBtn_exportSnuClick()
{
    if (exportClicked)
        exportClicked();
}

void SleepPage::SBtn_SnoreDMClick()
{
    if (m_indexNo > 0 && !m_patientListEmpty && dataManagement)
        dataManagement();
}

} // namespace tl::review

#include "moc_sleeppage.cpp"
