/*
 * Shows the download lists as tables over item models and keeps their boxes in step with
 * m_selection. A changed box goes through m_guard into m_selection, which works out what follows,
 * and syncChecks() then writes the result back to the boxes. m_syncing marks the panel's own
 * writes so that they aren't taken for clicks. Rows come in through showRows() or appendRecord(),
 * with clear() before a new listing. Models, m_selection and m_untickable share plain row numbers,
 * so the rows must keep the order in which they were added.
 */
#include "device/download/ui/downloadlistspanel.h"

#include "device/downloadmodes/linkmode.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::downloadui {

using downloadlists::kContinuous;
using downloadlists::kSpo2Spot;
using downloadlists::kTemperature;
using downloadlists::kTypeCount;

namespace {

// Returns the widget with its own type, so it can be created, named and stored in one expression.
// The names matter at run time: copyMenuTexts() finds the menu actions by them.
template <typename W> W *namedAs(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Columns of the lists: the first holds the tick and the entry's number.
constexpr int kListColumns[kTypeCount] = {7, 7, 6};

QTableView *listView(QWidget *parent, const char *name, QStandardItemModel *model)
{
    auto *view = namedAs(new QTableView(parent), name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // This stops text editing only; a click on a tick box still changes its state. The model
    // belongs to the panel, not to the view.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the table for the next control instead of walking from cell to cell.
    view->setTabKeyNavigation(false);
    return view;
}

QStandardItem *tickItem(const QString &text)
{
    // The item is set up before it belongs to a model, so none of these calls emits itemChanged.
    auto *item = new QStandardItem(text);
    item->setCheckable(true);
    item->setEditable(false);
    item->setCheckState(Qt::Unchecked);
    return item;
}

QStandardItem *textItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

void appendRow(QStandardItemModel *model, const QStringList &row)
{
    // value(0) gives an empty text when the row has no texts, so even then a tick cell is made. A
    // row of 7 texts becomes one tick cell and 6 plain ones.
    QList<QStandardItem *> items{tickItem(row.value(0))};
    for (int c = 1; c < row.size(); ++c)
        items << textItem(row[c]);
    model->appendRow(items);
}

} // namespace

DownloadListsPanel::DownloadListsPanel(Guard guard, QWidget *parent) : QWidget(parent), m_guard(std::move(guard))
{
    setObjectName(QStringLiteral("Panel_rec2"));
    build();
}

// Creates each widget and model and connects them. The member pointers are null until this has
// run, so views() and the public methods depend on it.
void DownloadListsPanel::build()
{
    auto *left = new QVBoxLayout(this);
    left->setContentsMargins(0, 0, 0, 0);
    GBox_idList = namedAs(new QGroupBox(this), "GBox_idList");
    auto *idBox = new QVBoxLayout(GBox_idList);
    chkIdAll = namedAs(new QCheckBox(GBox_idList), "chkIdAll");
    idBox->addWidget(chkIdAll);
    m_ids = new QStandardItemModel(0, 5, this);
    ListViewId = listView(GBox_idList, "ListViewId", m_ids);
    ListViewId->setMinimumHeight(130);
    idBox->addWidget(ListViewId);
    left->addWidget(GBox_idList, 1);

    GBox_recList = namedAs(new QGroupBox(this), "GBox_recList");
    auto *recBox = new QVBoxLayout(GBox_recList);
    chkRecAll = namedAs(new QCheckBox(GBox_recList), "chkRecAll");
    recBox->addWidget(chkRecAll);
    m_types = new QStandardItemModel(0, 5, this);
    ListView2 = listView(GBox_recList, "ListView2", m_types);
    ListView2->setMaximumHeight(110);
    recBox->addWidget(ListView2);
    pageCtrl_Record = namedAs(new QTabWidget(GBox_recList), "pageCtrl_Record");
    // These arrays let one loop build the three pages. Their order has to match kContinuous,
    // kSpo2Spot and kTemperature, because the same number serves as list index, tab index and type
    // in m_selection.
    QCheckBox **checks[kTypeCount] = {&chkSpo2Cont, &chkSpo2, &chkTemp};
    QWidget **pages[kTypeCount] = {&tabSpo2Cont, &tabSpo2, &tabTemp};
    QTableView **lists[kTypeCount] = {&ListView1, &ListViewSpo2, &ListViewTemp};
    const char *pageNames[kTypeCount] = {"tabSpo2Cont", "tabSpo2", "tabTemp"};
    const char *checkNames[kTypeCount] = {"chkSpo2Cont", "chkSpo2", "chkTemp"};
    const char *viewNames[kTypeCount] = {"ListView1", "ListViewSpo2", "ListViewTemp"};
    for (int t = 0; t < kTypeCount; ++t) {
        QWidget *page = namedAs(new QWidget(pageCtrl_Record), pageNames[t]);
        auto *box = new QVBoxLayout(page);
        *checks[t] = namedAs(new QCheckBox(page), checkNames[t]);
        m_lists[size_t(t)] = new QStandardItemModel(0, kListColumns[t], this);
        *lists[t] = listView(page, viewNames[t], m_lists[size_t(t)]);
        box->addWidget(*checks[t]);
        box->addWidget(*lists[t], 1);
        // The tab starts without a title, so typeTitle() returns an empty text until one is set on
        // pageCtrl_Record.
        pageCtrl_Record->addTab(page, QString());
        *pages[t] = page;
        // clicked comes from the user and not from setChecked(), so clear() can reset these boxes
        // without running a handler.
        connect(*checks[t], &QCheckBox::clicked, this, [this, t] { m_guard([this, t] { chkTypeClick(t); }); });
        connect(m_lists[size_t(t)], &QStandardItemModel::itemChanged, this, [this, t](QStandardItem *item) {
            // itemChanged comes for any column, such as the count that syncChecks() writes in the
            // type list, but only column 0 carries a tick.
            if (m_syncing || item->column() != 0)
                return;
            // The inner function holds references to locals of this handler, so m_guard has to run
            // it before returning and must not keep it for later.
            m_guard([&] {
                const bool ticked =
                    item->checkState() == Qt::Checked && !(t == kContinuous && m_untickable.contains(item->row()));
                // An untickable row is passed on as unticked whatever its box says, and
                // listChanged() then sets the box back to match.
                m_selection.tickEntry(t, item->row(), ticked);
                listChanged(t);
            });
        });
    }
    recBox->addWidget(pageCtrl_Record, 1);
    left->addWidget(GBox_recList, 3);
    Panel_noData = namedAs(new QLabel(this), "Panel_noData");
    Panel_noData->setAlignment(Qt::AlignCenter);
    Panel_noData->setFrameShape(QFrame::Panel);
    Panel_noData->hide();
    left->addWidget(Panel_noData);

    connect(chkRecAll, &QCheckBox::clicked, this, [this] { m_guard([this] { chkRecAllClick(); }); });
    connect(chkIdAll, &QCheckBox::clicked, this, [this] { m_guard([this] { chkIdAllClick(); }); });
    connect(m_ids, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (m_syncing || item->column() != 0)
            return;
        m_guard([&] {
            m_selection.tickId(item->row(), item->checkState() == Qt::Checked);
            idsChanged();
        });
    });
    connect(m_types, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (m_syncing || item->column() != 0)
            return;
        // Ticking a type can change many entries at once, so the counts are taken again for each
        // type before the boxes are written.
        m_guard([&] {
            m_selection.tickTypeRow(item->row(), item->checkState() == Qt::Checked);
            for (int t = 0; t < kTypeCount; ++t)
                m_selection.recountSelected(t);
            syncChecks();
        });
    });
    for (QTableView *view : views())
        view->installEventFilter(this);
    // The pop-up menus tick or untick the highlighted rows.
    auto popUp = [this](QTableView *view, const char *tickName, const char *untickName) {
        // With this policy the view offers its own actions as the pop-up menu. The actions have no
        // text yet; copyMenuTexts() takes the texts of the last two lists from the first entry
        // list.
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto *tick = namedAs(new QAction(view), tickName);
        auto *untick = namedAs(new QAction(view), untickName);
        view->addAction(tick);
        view->addAction(untick);
        // The view is captured by value because the action fires long after popUp's parameter is
        // gone.
        connect(tick, &QAction::triggered, this, [this, view] { m_guard([=, this] { tickHighlighted(view, true); }); });
        connect(untick, &QAction::triggered, this,
                [this, view] { m_guard([=, this] { tickHighlighted(view, false); }); });
    };
    // The type list, ListView2, gets no menu. The endings _2 and _3 must stay as copyMenuTexts()
    // spells them.
    popUp(ListViewId, "mnuIdSelect", "mnuIdUnselect");
    popUp(ListView1, "N_Select", "N_Unselect");
    popUp(ListViewSpo2, "N_Select_2", "N_Unselect_2");
    popUp(ListViewTemp, "N_Select_3", "N_Unselect_3");
}

QList<QTableView *> DownloadListsPanel::views() const
{
    return {ListViewId, ListView2, ListView1, ListViewSpo2, ListViewTemp};
}

void DownloadListsPanel::clear()
{
    const QSignalBlocker b1(m_ids), b2(m_types);
    m_ids->removeRows(0, m_ids->rowCount());
    m_types->removeRows(0, m_types->rowCount());
    for (QStandardItemModel *m : m_lists) {
        const QSignalBlocker b(m);
        m->removeRows(0, m->rowCount());
    }
    // The selection is emptied along with the models, since its ticks are kept by row number and
    // would otherwise apply to the next listing's rows.
    m_selection.reset({}, false);
    // These are row numbers too: if row 3 stayed in the set, row 3 of the next record list could
    // not be ticked, even with a valid start time.
    m_untickable.clear();
    m_idOrder.clear();
    for (int t = 0; t < kTypeCount; ++t)
        m_selection.setEntries(t, {});
    // A new file's lists start at their tick column.
    for (QTableView *view : views()) {
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
    }
    for (QCheckBox *box : {chkIdAll, chkRecAll, chkSpo2Cont, chkSpo2, chkTemp})
        box->setChecked(false);
}

void DownloadListsPanel::resetLayout()
{
    // Straight after clear() the count is 0 and the box is disabled; showRows() and
    // setLocked(false) work it out again.
    chkSpo2Cont->setEnabled(recordCount() > 0);
    showContinuousColumns(false, false);
    GBox_idList->hide();
    ListView2->hide();
    // The first tab is made current before the others are hidden, so the page in view isn't one
    // that is about to vanish.
    pageCtrl_Record->setCurrentIndex(0);
    pageCtrl_Record->setTabVisible(kSpo2Spot, false);
    pageCtrl_Record->setTabVisible(kTemperature, false);
    Panel_noData->hide();
}

// Adds to what the models hold, so clear() has to come first; m_selection is given the new entries
// alone, and its row numbers would no longer fit the models.
void DownloadListsPanel::showRows(const downloadmodes::ListingRows &rows)
{
    m_idOrder = rows.idOrder;
    m_selection.reset(rows.idOrder, rows.multiDevice);
    // The entries reach m_selection only after the rows are in, so any itemChanged during the
    // filling has to be ignored.
    m_syncing = true;
    for (int t = 0; t < kTypeCount; ++t)
        for (const QStringList &row : rows.entries[size_t(t)])
            appendRow(m_lists[size_t(t)], row);
    for (const QStringList &row : rows.devices)
        appendRow(m_ids, row);
    for (const QStringList &row : rows.types)
        appendRow(m_types, row);
    m_syncing = false;
    for (int t = 0; t < kTypeCount; ++t)
        m_selection.setEntries(t, rows.entryIds[size_t(t)]);
    const bool multi = rows.multiDevice;
    GBox_idList->setVisible(multi);
    ListView2->setVisible(multi);
    showContinuousColumns(rows.sleepScreener, multi);
    pageCtrl_Record->setTabVisible(kSpo2Spot, multi && !rows.sleepScreener);
    pageCtrl_Record->setTabVisible(kTemperature, multi && !rows.sleepScreener);
    chkSpo2Cont->setEnabled(!rows.entries[kContinuous].isEmpty());
    for (int t = 0; t < kTypeCount; ++t)
        m_lists[size_t(t)]->setHorizontalHeaderItem(0, nullptr);
    Panel_noData->setVisible(rows.empty());
}

// Each new record hands m_selection a complete new entry list, so the ticks are gathered before
// and put back after. With rows 0 to 4 listed and 1 and 3 ticked, the new record becomes row 5,
// six entries are set, and rows 1 and 3 are ticked again.
void DownloadListsPanel::appendRecord(const download::RecordListRow &row)
{
    QStandardItemModel *list = m_lists[kContinuous];
    QList<int> ticked;
    for (int r = 0; r < list->rowCount(); ++r)
        if (m_selection.entryTicked(kContinuous, r))
            ticked << r;
    m_syncing = true;
    QStandardItem *tick = tickItem(QString::number(row.recordNo));
    if (!row.dateValid) {
        tick->setCheckable(false);
        // Clearing the flag alone would leave a state value behind, and a table draws a box for
        // any item that has one.
        tick->setData(QVariant(), Qt::CheckStateRole);
        // The row count before the append is the new row's number, so this must stay ahead of
        // appendRow().
        m_untickable.insert(list->rowCount());
    }
    QList<QStandardItem *> items{tick};
    // The first text is skipped below because the tick cell already holds recordNo, which
    // tickedRecordNumbers() later reads back from there.
    const QStringList texts = downloadmodes::LinkModeController::listRow(row);
    for (int c = 1; c < texts.size(); ++c)
        items << textItem(texts[c]);
    list->appendRow(items);
    m_syncing = false;
    m_selection.setEntries(kContinuous, QStringList(list->rowCount(), QString()));
    for (int r : std::as_const(ticked))
        m_selection.tickEntry(kContinuous, r, true);
    if (!ticked.isEmpty())
        listChanged(kContinuous);
}

// Unlike showRows(), this leaves the spot-check and temperature tabs as they are.
void DownloadListsPanel::showMultiDevice(bool sleepScreener)
{
    GBox_idList->show();
    ListView2->show();
    showContinuousColumns(sleepScreener, true);
}

void DownloadListsPanel::recountAll()
{
    // m_selection is brought up to date first and the boxes last, because syncChecks() mostly
    // copies what it finds there.
    m_selection.syncIdSelection();
    for (int t = 0; t < kTypeCount; ++t)
        m_selection.recountSelected(t);
    syncChecks();
}

void DownloadListsPanel::setLocked(bool locked)
{
    // Disabling the views also stops Space and the pop-up menus, since eventFilter() and
    // tickHighlighted() both test isEnabled().
    for (QWidget *w : std::initializer_list<QWidget *>{ListViewId, ListView2, ListView1, ListViewSpo2, ListViewTemp,
                                                       chkIdAll, chkRecAll, chkSpo2Cont, chkSpo2, chkTemp})
        w->setEnabled(!locked);
    // The loop has just enabled this box along with the rest; with no records listed it has to go
    // off again.
    if (!locked)
        chkSpo2Cont->setEnabled(recordCount() > 0);
}

void fitColumns(QTableView *view)
{
    // Without wrapping, a long text is measured on one line and not as a narrow block.
    view->setWordWrap(false);
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        // A hidden column reports width 0, so there is no earlier width to keep.
        if (view->isColumnHidden(c))
            continue;
        const int before = view->columnWidth(c);
        view->resizeColumnToContents(c);
        // Columns grow but never shrink here: one 100 wide whose contents need 60 goes back to
        // 100, while one that needs 140 stays at 140.
        if (view->columnWidth(c) < before)
            view->setColumnWidth(c, before);
    }
}

void DownloadListsPanel::fit()
{
    for (QTableView *view : views())
        fitColumns(view);
}

void DownloadListsPanel::copyMenuTexts()
{
    for (const char *suffix : {"_2", "_3"}) {
        for (const char *name : {"N_Select", "N_Unselect"}) {
            auto *from = findChild<QAction *>(QLatin1String(name));
            // For the ending _2 this looks up N_Select_2 and N_Unselect_2, the names given in
            // build(). A name that isn't found is passed over.
            auto *to = findChild<QAction *>(QLatin1String(name) + QLatin1String(suffix));
            if (from && to)
                to->setText(from->text());
        }
    }
}

int DownloadListsPanel::recordCount() const { return m_lists[kContinuous]->rowCount(); }

bool DownloadListsPanel::spotTabsShown() const { return pageCtrl_Record->isTabVisible(kSpo2Spot); }

QString DownloadListsPanel::typeTitle(int type) const { return pageCtrl_Record->tabText(type); }

// The numbers are read back from the text in column 0, so that cell must hold nothing but the
// record number. Untickable rows are left out even if m_selection has them ticked.
QList<int> DownloadListsPanel::tickedRecordNumbers() const
{
    QList<int> numbers;
    const QStandardItemModel *m = m_lists[kContinuous];
    for (int r = 0; r < m->rowCount(); ++r)
        if (m_selection.entryTicked(kContinuous, r) && !m_untickable.contains(r))
            numbers << m->item(r, 0)->text().toInt();
    return numbers;
}

// Gives one value for each row, untickable ones included, so a position in the result is a row
// number.
QList<bool> DownloadListsPanel::recordTicks() const
{
    QList<bool> ticks;
    for (int r = 0; r < recordCount(); ++r)
        ticks << m_selection.entryTicked(kContinuous, r);
    return ticks;
}

// A column that holds nothing for the entries at hand is not shown: the
// mode for sleep recordings, the snore mark for the others, the device for
// a single device.
void DownloadListsPanel::showContinuousColumns(bool sleepScreener, bool multiDevice)
{
    using namespace downloadmodes;
    ListView1->setColumnHidden(kMode, sleepScreener);
    ListView1->setColumnHidden(kData, !sleepScreener);
    ListView1->setColumnHidden(kDevice, !multiDevice);
}

// Changes only the box; the itemChanged handler then updates m_selection, as it does after a
// click. A box already in that state emits nothing, and a row out of range is ignored, but type
// must be a valid list index.
void DownloadListsPanel::tickRow(int type, int row, bool ticked)
{
    if (QStandardItem *item = m_lists[size_t(type)]->item(row, 0))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void DownloadListsPanel::tickId(int row, bool ticked)
{
    if (QStandardItem *item = m_ids->item(row, 0))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Called after m_selection has the new entry ticks: it lets m_selection draw the consequences,
// then shows them.
void DownloadListsPanel::listChanged(int type)
{
    m_selection.entryTicksChanged(type);
    syncChecks();
}

void DownloadListsPanel::idsChanged()
{
    m_selection.deviceTicksChanged();
    syncChecks();
}

// The boxes and counts as the selection says.
void DownloadListsPanel::syncChecks()
{
    // Each setCheckState() below can emit itemChanged, whose handler would end up here again. The
    // flag must be cleared on the way out, because the boxes ignore clicks while it is set.
    m_syncing = true;
    for (int t = 0; t < kTypeCount; ++t) {
        QStandardItemModel *m = m_lists[size_t(t)];
        for (int r = 0; r < m->rowCount(); ++r) {
            // Ticking a whole list can reach untickable rows as well. If rows 0 to 2 are ticked
            // and row 1 is in the set, row 1 is unticked in m_selection before its box is written.
            if (t == kContinuous && m_untickable.contains(r) && m_selection.entryTicked(t, r))
                m_selection.tickEntry(t, r, false);
            m->item(r, 0)->setCheckState(m_selection.entryTicked(t, r) ? Qt::Checked : Qt::Unchecked);
        }
        // Row t of the type list stands for type t, and column 3 shows its number of ticked
        // entries. The row test matters because item() returns null past the end.
        if (m_selection.hasTypeRows() && t < m_types->rowCount()) {
            m_types->item(t, 0)->setCheckState(m_selection.typeRowTicked(t) ? Qt::Checked : Qt::Unchecked);
            m_types->item(t, 3)->setText(QString::number(m_selection.selectedCount(t)));
        }
    }
    for (int r = 0; r < m_ids->rowCount(); ++r)
        m_ids->item(r, 0)->setCheckState(m_selection.idTicked(r) ? Qt::Checked : Qt::Unchecked);
    m_syncing = false;
}

void DownloadListsPanel::chkTypeClick(int type)
{
    QCheckBox *box = type == kContinuous ? chkSpo2Cont : type == kSpo2Spot ? chkSpo2 : chkTemp;
    // The box already has its new state when clicked arrives, so isChecked() is what the user
    // asked for.
    m_selection.tickAllEntries(type, box->isChecked());
    listChanged(type);
}

void DownloadListsPanel::chkRecAllClick()
{
    const bool on = chkRecAll->isChecked();
    for (int t = 0; t < kTypeCount; ++t) {
        // With type rows the tick goes through the type's row; without them it is set on the
        // entries directly. Either way the count is taken again before the boxes are written.
        if (m_selection.hasTypeRows())
            m_selection.tickTypeRow(t, on);
        else
            m_selection.tickAllEntries(t, on);
        m_selection.recountSelected(t);
    }
    syncChecks();
}

void DownloadListsPanel::chkIdAllClick()
{
    m_selection.tickAllIds(chkIdAll->isChecked());
    idsChanged();
}

void DownloadListsPanel::tickHighlighted(QTableView *view, bool ticked)
{
    auto *model = qobject_cast<QStandardItemModel *>(view->model());
    if (!model || !view->isEnabled())
        return;
    // selectedRows() returns its own list, so the handlers that run on each change don't disturb
    // the loop. m_syncing stays off on purpose, as those handlers carry the ticks into
    // m_selection.
    for (const QModelIndex &index : view->selectionModel()->selectedRows()) {
        if (QStandardItem *item = model->item(index.row(), 0); item && item->isCheckable())
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// Space ticks the current row of a list, whatever column the cursor is in.
bool DownloadListsPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QTableView *>(watched);
    // Space with Ctrl or Shift is left to the table's own handling.
    if (view && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        auto *model = qobject_cast<QStandardItemModel *>(view->model());
        const int row = view->currentIndex().row();
        // The row is -1 when the list has no current cell, and the key is then passed on.
        if (model && row >= 0 && view->isEnabled()) {
            if (QStandardItem *item = model->item(row, 0); item && item->isCheckable() && item->isEnabled())
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            // The key is used up even when the row can't be ticked; otherwise the table would act
            // on the same Space again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::downloadui
