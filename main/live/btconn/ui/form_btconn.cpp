/*
 * Shows the wireless devices found so far, runs the port hunt that finds more, and hands the
 * selected one over to receiving or downloading. BtDeviceList keeps the data, ConnHunt searches
 * the ports and reports back through hooks, and WirelessListModel holds a copy of the rows that
 * reloadGrid() renews after a change. setDatabase() has to run before the window is shown, because
 * without a list no scan starts. showEvent() starts a scan and the refresh timer; shutDown() stops
 * both and closes the worker. Actions that need a port stop the hunt first, since it may hold that
 * port open.
 */
#include "live/btconn/ui/form_btconn.h"

#include "core/database/database.h"
#include "core/settings/globals.h"
#include "core/texts/ui/widgettextsink.h"
#include "core/texts/wirelesstexts.h"

#include <tl/dateformat.h>
#include <tl/fileops.h>
#include <tl/platform/messages.h>
#include <tl/platform/peers.h>

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl::live {
namespace {

constexpr int kRefreshMs = 5000;
// The wait between a click on Receive and the hand-over in SBtn_receiveClick().
constexpr int kReceivePauseMs = 200;
// Above this many lines log() empties the memo before adding the next.
constexpr int kMemoLimit = 1500;

} // namespace

// The accepted rows of the device list, as the grid shows them.
class WirelessListModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces all rows at once. The reset invalidates the view's current index and selection,
    // which is why reloadGrid() notes the row number beforehand and selects it again afterwards.
    void setRows(QList<db::WirelessListRow> rows, const QString &dateFormat)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_dateFormat = dateFormat;
        endResetModel();
    }
    const QList<db::WirelessListRow> &rows() const { return m_rows; }

    // A flat table: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const db::WirelessListRow &r = m_rows.at(index.row());
        switch (index.column()) {
        case 0:
            return r.devName;
        case 1:
            return r.address;
        case 2:
            // A time of zero or less shows as blank. The pattern is in formatDateTime's notation,
            // not Qt's, where the mm of yyyy-mm-dd would mean minutes.
            return r.endTi > 0 ? formatDateTime(m_dateFormat + QStringLiteral(" HH:MM:SS"), r.endTi) : QString();
        case 3:
            // Two questions in one: whether the flag is known, then its value. An unknown flag
            // stays blank and does not read as False.
            return r.sppF ? QVariant(*r.sppF ? QStringLiteral("True") : QStringLiteral("False")) : QVariant(QString());
        case 4:
            return r.portN ? QVariant(*r.portN) : QVariant(QString());
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return m_titles[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The base class refuses new titles, so they are stored here and the view is told to repaint.
    // Both the edit and the display role are taken; a column outside 0 to 4 or a vertical header
    // returns false.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= 5
            || (role != Qt::EditRole && role != Qt::DisplayRole))
            return false;
        m_titles[section] = value.toString();
        emit headerDataChanged(orientation, section, section);
        return true;
    }

private:
    QList<db::WirelessListRow> m_rows;
    QString m_dateFormat = QStringLiteral("yyyy-mm-dd");
    // Shown until setHeaderData() replaces them; the order must match the columns in data().
    QString m_titles[5] = {QStringLiteral("DevName"), QStringLiteral("Address0"), QStringLiteral("EndTi"),
                           QStringLiteral("SppF"), QStringLiteral("PortN")};
};

// Builds the widgets, connects them, then creates the timer, the step queue and finally the hunt,
// whose hooks use the widgets and the model. services has been moved from by the time the body
// runs, so only m_services may be used here.
TfrmBT_n::TfrmBT_n(core::AppGlobals &g, Services services, QWidget *parent)
    : QDialog(parent), m_g(g), m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmBT_n"));
    setWindowTitle(QStringLiteral("BT Wireless Device"));
    resize(900, 520);

    gbox_Dev = new QGroupBox(this);
    gbox_Dev->setObjectName(QStringLiteral("gbox_Dev"));
    ListV_dev = new QTableWidget(0, 3, gbox_Dev);
    ListV_dev->setObjectName(QStringLiteral("ListV_dev"));
    ListV_dev->verticalHeader()->hide();
    ListV_dev->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListV_dev->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of stepping through its cells, which the tab order set below
    // relies on.
    ListV_dev->setTabKeyNavigation(false);
    ListV_dev->horizontalHeader()->setStretchLastSection(true);
    // Header items exist from the start, so the language file's titles land.
    ListV_dev->setHorizontalHeaderLabels({QStringLiteral("Use"), QStringLiteral("No."), QStringLiteral("Device")});
    chkSelectAll = new QCheckBox(gbox_Dev);
    chkSelectAll->setObjectName(QStringLiteral("chkSelectAll"));
    auto *devLayout = new QVBoxLayout(gbox_Dev);
    devLayout->addWidget(ListV_dev, 1);
    devLayout->addWidget(chkSelectAll);

    m_model = new WirelessListModel(this);
    DBGrid_LsBT = new QTableView(this);
    DBGrid_LsBT->setObjectName(QStringLiteral("DBGrid_LsBT"));
    DBGrid_LsBT->setModel(m_model);
    DBGrid_LsBT->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_LsBT->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_LsBT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_LsBT->setTabKeyNavigation(false);
    DBGrid_LsBT->verticalHeader()->hide();
    DBGrid_LsBT->horizontalHeader()->setSectionsMovable(false);
    DBGrid_LsBT->setWordWrap(false);

    auto button = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        // Buttons in a QDialog are auto-default, so Enter in the window could otherwise press one
        // of them.
        b->setAutoDefault(false);
        return b;
    };
    Sbtn_Scan = button("Sbtn_Scan", "Scan");
    Sbtn_StopScan = button("Sbtn_StopScan", "Stop");
    SBtn_refresh = button("SBtn_refresh", "Refresh");
    SBtn_receive = button("SBtn_receive", "Receive");
    SBtn_receive->setMinimumWidth(120);
    SBtn_upload = button("SBtn_upload", "Download");
    Sbtn_CloseBtAll = button("Sbtn_CloseBtAll", "×");
    SBtn_exit = button("SBtn_exit", "Close");
    // Scan and Stop take turns: each path that starts or ends a hunt shows one and hides the
    // other.
    Sbtn_StopScan->hide();

    // Never shown, but its text is in use: Sbtn_ScanClick() passes it to the hunt as the progress
    // caption.
    lblScan = new QLabel(QStringLiteral("Searching"), this);
    lblScan->setObjectName(QStringLiteral("lblScan"));
    lblScan->hide();
    lblStartCnt = new QLabel(this);
    lblStartCnt->setObjectName(QStringLiteral("lblStartCnt"));
    // Said when a search ends with the list still empty.
    lblNothingFound = new QLabel(this);
    lblNothingFound->setObjectName(QStringLiteral("lblNothingFound"));
    lblNothingFound->setWordWrap(true);
    lblNothingFound->setStyleSheet(QStringLiteral("color: #a00000"));
    lblNothingFound->hide();
    lblID = new QLabel(this);
    lblID->setObjectName(QStringLiteral("lblID"));
    lblID->hide();
    lblVer = new QLabel(this);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    lblVer->hide();
    cboCom = new QComboBox(this);
    cboCom->setObjectName(QStringLiteral("cboCom"));
    cboCom->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Sbtn_Scan);
    buttons->addWidget(Sbtn_StopScan);
    buttons->addWidget(SBtn_refresh);
    buttons->addWidget(Sbtn_CloseBtAll);
    buttons->addWidget(lblStartCnt, 1);
    buttons->addWidget(SBtn_receive);
    buttons->addWidget(SBtn_upload);
    buttons->addWidget(SBtn_exit);
    auto *top = new QHBoxLayout;
    top->addWidget(gbox_Dev, 1);
    top->addWidget(DBGrid_LsBT, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(lblNothingFound);
    layout->addLayout(buttons);

    // Each call puts the second widget after the first, so the pairs have to form one chain in
    // this order. A new control belongs between two links of it.
    setTabOrder(DBGrid_LsBT, SBtn_receive);
    setTabOrder(SBtn_receive, SBtn_upload);
    setTabOrder(SBtn_upload, SBtn_exit);
    setTabOrder(SBtn_exit, Sbtn_Scan);
    setTabOrder(Sbtn_Scan, Sbtn_StopScan);
    setTabOrder(Sbtn_StopScan, SBtn_refresh);
    setTabOrder(SBtn_refresh, Sbtn_CloseBtAll);
    setTabOrder(Sbtn_CloseBtAll, ListV_dev);
    setTabOrder(ListV_dev, chkSelectAll);

    connect(Sbtn_Scan, &QPushButton::clicked, this, [this] { Sbtn_ScanClick(); });
    connect(Sbtn_StopScan, &QPushButton::clicked, this, [this] { Sbtn_StopScanClick(); });
    connect(SBtn_refresh, &QPushButton::clicked, this, [this] { SBtn_refreshClick(); });
    connect(SBtn_receive, &QPushButton::clicked, this, [this] { SBtn_receiveClick(); });
    connect(SBtn_upload, &QPushButton::clicked, this, [this] { SBtn_uploadClick(); });
    connect(Sbtn_CloseBtAll, &QPushButton::clicked, this, [this] { Sbtn_CloseBtAllClick(); });
    // close() passes through closeEvent(), so this button also asks first and shuts the hunt down.
    connect(SBtn_exit, &QPushButton::clicked, this, [this] { close(); });
    // Each changed box raises itemChanged, and the handler below passes the tick on to the list.
    // fillNameList() must have put an item in column 0 of each row.
    connect(chkSelectAll, &QCheckBox::toggled, this, [this](bool on) {
        for (int r = 0; r < ListV_dev->rowCount(); ++r)
            ListV_dev->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    // Any cell can raise this signal, but only column 0 carries a tick. The row number is the
    // index into the names as offered.
    connect(ListV_dev, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_list && item->column() == 0)
            m_list->setTicked(item->row(), item->checkState() == Qt::Checked);
    });
    // Goes through the same handler as the button, so a double click is ignored while Receive is
    // disabled.
    connect(DBGrid_LsBT, &QTableView::doubleClicked, this, [this] { SBtn_receiveClick(); });
    // The selection model exists only once setModel() has run, and another setModel() would
    // replace it and lose this connection.
    connect(DBGrid_LsBT->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateUploadState(); });

    // Created idle: showEvent() starts it and shutDown() stops it.
    m_refresh = m_services.hunt.scheduler->createTimer([this] { refreshTimer(); });
    m_refresh->setInterval(kRefreshMs);
    m_steps = std::make_unique<platform::StepQueue>(*m_services.hunt.scheduler);

    ConnHuntHooks hooks;
    // m_list is null until setDatabase(), so the hooks that need it test it at the time of the
    // call.
    hooks.acceptedNames = [this] { return m_list ? m_list->acceptedNames() : QStringList(); };
    hooks.findOpenDevice = [this](int port) { return m_list ? m_list->findOpenDevice(port) : std::nullopt; };
    hooks.recordDevice = [this](const QString &name, const QString &address, int port) {
        // A report that arrives while another is being stored is dropped, not queued, so the list
        // and the grid are never updated from within their own update.
        if (!m_list || m_rowUpdateBusy)
            return;
        m_rowUpdateBusy = true;
        m_list->updateBtDeviceRow(name, address, port);
        reloadGrid();
        m_rowUpdateBusy = false;
    };
    hooks.addAdapterDevice = [this](const QString &name, const QString &address, int port) {
        // The grid is reloaded only for a device that was really added; the result goes back to
        // the hunt.
        if (!m_list || !m_list->addAdapterDevice(name, address, port))
            return false;
        reloadGrid();
        return true;
    };
    hooks.log = [this](const QString &line) { log(line); };
    // Runs when a pass ends by itself. A stop by hand does not come through here, so the button
    // handlers switch Scan and Stop themselves.
    hooks.huntEnded = [this] {
        Sbtn_Scan->show();
        Sbtn_StopScan->hide();
        lblNothingFound->setVisible(m_model->rowCount() == 0);
    };
    hooks.startText = [this](const QString &text) { lblStartCnt->setText(text); };
    hooks.identified = [this](const QString &ver, const QString &id) {
        lblVer->setText(ver);
        lblID->setText(id);
    };
    hooks.receiveEnabled = [this] { SBtn_receive->setEnabled(true); };
    hooks.portsListed = [this](const QStringList &pairs) {
        cboCom->clear();
        cboCom->addItems(pairs);
    };
    m_hunt = std::make_unique<ConnHunt>(m_services.hunt, std::move(hooks));
}

TfrmBT_n::~TfrmBT_n() = default;

// Until this has run, Scan, Refresh, Receive, Download and the close-all button do nothing.
void TfrmBT_n::setDatabase(db::Database &db)
{
    m_list = std::make_unique<BtDeviceList>(
        db, BtDeviceListEnv{m_g.paths.appDir, &m_services.peers, &m_services.processes, {}});
}

void TfrmBT_n::log(const QString &line)
{
    // Checked before adding, so the line that finds the memo too full becomes the first of the
    // emptied one: with 1501 lines present, the next clears them and stands alone.
    if (Memo1->blockCount() > kMemoLimit)
        Memo1->clear();
    Memo1->appendPlainText(line);
}

void TfrmBT_n::fillNameList()
{
    // Filling the table must not reach the itemChanged handler, which would treat it as the user's
    // ticks.
    const QSignalBlocker block(ListV_dev);
    ListV_dev->setRowCount(0);
    if (!m_list)
        return;
    m_list->loadDeviceNameList();
    const QStringList names = m_list->offeredNames();
    ListV_dev->setRowCount(int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state, so it is set even though
        // it is unticked.
        check->setCheckState(Qt::Unchecked);
        ListV_dev->setItem(i, 0, check);
        ListV_dev->setItem(i, 1, new QTableWidgetItem(QString::number(i + 1)));
        ListV_dev->setItem(i, 2, new QTableWidgetItem(names[i]));
    }
    ListV_dev->resizeColumnsToContents();
    // The list is filled before the window shows, when the contents alone
    // size the columns: a title is never cut or squeezed against its edges
    // either (the short Chinese titles).
    constexpr int kTitleRoom = 8;
    // The wider of contents and title plus room wins: contents of 30 and a title of 45 give 53,
    // contents of 90 stay 90.
    for (int c = 0; c < ListV_dev->columnCount(); ++c)
        ListV_dev->setColumnWidth(
            c, std::max(ListV_dev->columnWidth(c), ListV_dev->horizontalHeader()->sectionSizeHint(c) + kTitleRoom));
}

// Brings the window to a fresh state on showing: an old worker is closed, texts are loaded,
// columns are sized, stale message files are removed, and only then does a scan start.
void TfrmBT_n::showEvent(QShowEvent *event)
{
    // Lets shutDown() do its full work again for this showing.
    m_shutDownDone = false;
    m_closing = false;
    workerfiles::BtMessageFiles files(m_g.paths.appDir);
    if (m_services.peers.isRunning(kWirelessWorkerTitle)) {
        files.remove(workerfiles::kDev);
        m_services.peers.sendClose(kWirelessWorkerTitle);
    }
    core::WidgetTextSink sink(this);
    // Has to come before the columns are measured, since the widths below depend on the titles. If
    // the button has no width yet, the reference width is used.
    core::LoadBTConnTexts(m_g, sink,
                          SBtn_receive->width() > 0 ? SBtn_receive->width() : core::kBtConnReferenceDesignWidth);
    // The close-all button says what it does (the language file gives its hint).
    if (!Sbtn_CloseBtAll->toolTip().isEmpty())
        Sbtn_CloseBtAll->setText(Sbtn_CloseBtAll->toolTip());
    // No title is cut: a column is at least as wide as its title.
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGrid_LsBT->setColumnWidth(
            c, std::max(DBGrid_LsBT->columnWidth(c), DBGrid_LsBT->horizontalHeader()->sectionSizeHint(c)));
    fillNameList();
    // The accepted names show their three columns whole in every language:
    // the list is at least as wide as its columns' titles and names.
    QHeaderView *names = ListV_dev->horizontalHeader();
    // A stretched last column reports the width it fills, not the width it needs, so stretching is
    // off while the columns are measured.
    names->setStretchLastSection(false);
    // Starts with what surrounds the columns: with a frame of 1, a scroll bar of 16 and columns of
    // 53, 40 and 120 the list needs 2 + 16 + 213 = 231.
    int namesWidth = 2 * ListV_dev->frameWidth() + ListV_dev->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < ListV_dev->columnCount(); ++c) {
        // The width from fillNameList() includes room for the title. Fitting to the contents may
        // shrink the column, and the larger of the two is put back.
        const int width = names->sectionSize(c);
        ListV_dev->resizeColumnToContents(c);
        ListV_dev->setColumnWidth(c, std::max(width, names->sectionSize(c)));
        namesWidth += names->sectionSize(c);
    }
    names->setStretchLastSection(true);
    ListV_dev->setMinimumWidth(namesWidth);
    Sbtn_StopScan->hide();
    Sbtn_Scan->show();
    Memo1->clear();
    for (QLatin1StringView name : {workerfiles::kDev, workerfiles::kAddrErr, workerfiles::kAddrSel})
        files.remove(name);
    // Without the kBtdOxi file, kBtd is left as it is.
    if (files.exists(workerfiles::kBtdOxi))
        copyOver(files.path(workerfiles::kBtdOxi), files.path(workerfiles::kBtd));
    reloadGrid();
    QDialog::showEvent(event);
    // Showing the window scans just as the button does, after the old message files are gone.
    Sbtn_ScanClick();
    m_refresh->start();
    DBGrid_LsBT->setFocus();
}

// Reads the selected rows from the database again and puts the view back as it was: column widths
// only grow, and the current row is kept by its number, not by its device.
void TfrmBT_n::reloadGrid()
{
    // Read before setRows(), whose reset clears the current index.
    const int row = DBGrid_LsBT->currentIndex().row();
    m_model->setRows(m_list ? db::WirelessListRepository(m_list->database()).selectedRows()
                            : QList<db::WirelessListRow>{},
                     m_g.para.FormatDate);
    // The address and the time of a row fit their columns.
    for (int column : {1, 2}) {
        // Fitting could narrow the column, so the old width is the minimum and the columns do not
        // jump from one refresh to the next.
        const int width = DBGrid_LsBT->columnWidth(column);
        DBGrid_LsBT->resizeColumnToContents(column);
        DBGrid_LsBT->setColumnWidth(column, std::max(width, DBGrid_LsBT->columnWidth(column)));
    }
    if (m_model->rowCount() > 0) {
        // With no current row, -1 becomes 0; row 5 of a list now 3 long becomes 2. The count is
        // above zero here, so the upper bound is never -1.
        const int keep = qBound(0, row, m_model->rowCount() - 1);
        DBGrid_LsBT->selectRow(keep);
        DBGrid_LsBT->setCurrentIndex(m_model->index(keep, 0));
    }
    // Called directly because a model reset does not raise currentRowChanged, and an empty list
    // selects nothing.
    updateUploadState();
}

// Returns a copy, so the caller's row survives a later reloadGrid(). No selection gives row -1 and
// therefore no value.
std::optional<db::WirelessListRow> TfrmBT_n::currentRow() const
{
    const int row = DBGrid_LsBT->currentIndex().row();
    if (row < 0 || row >= m_model->rows().size())
        return std::nullopt;
    return m_model->rows().at(row);
}

void TfrmBT_n::updateUploadState() { SBtn_upload->setEnabled(BtDeviceList::uploadAllowed(currentRow())); }

// The grid is reset only when the list reports a change, so an idle window is not rebuilt every
// five seconds.
void TfrmBT_n::refreshTimer()
{
    if (m_list && m_list->refreshWirelessList())
        reloadGrid();
}

// Started by the button and by showEvent(). The labels are cleared before scan(), because the hunt
// writes to them through its hooks from then on.
void TfrmBT_n::Sbtn_ScanClick()
{
    if (!m_list)
        return;
    m_list->scanStarted();
    Sbtn_Scan->hide();
    Sbtn_StopScan->show();
    lblNothingFound->hide();
    Memo1->clear();
    log(QStringLiteral("Sbtn_ScanClick at ")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    reloadGrid();
    for (QLabel *l : {lblStartCnt, lblID, lblVer})
        l->clear();
    m_hunt->scan(lblScan->text());
}

// The label is cleared after the hunt has stopped, so no progress text can follow.
void TfrmBT_n::Sbtn_StopScanClick()
{
    if (m_list)
        m_list->setStopped(true);
    m_hunt->stopPortHunt();
    Sbtn_Scan->show();
    Sbtn_StopScan->hide();
    lblStartCnt->clear();
}

void TfrmBT_n::SBtn_refreshClick()
{
    if (m_list) {
        m_list->refreshWirelessList();
        reloadGrid();
    }
}

// The hand-over happens kReceivePauseMs later as a scheduled step, which shutDown() can still
// cancel. Receive is disabled at once, so a second click or a double click on the grid cannot
// queue another.
void TfrmBT_n::SBtn_receiveClick()
{
    if (!m_list || !SBtn_receive->isEnabled())
        return;
    SBtn_receive->setEnabled(false);
    m_list->refreshWirelessList();
    reloadGrid();
    m_steps->then(kReceivePauseMs, [this] {
        // The list stays marked as stopped from here until the patient choice has returned.
        m_list->setStopped(true);
        // Closes the hunt's port before receive() is given the device.
        m_hunt->stopPortHunt();
        // The row is read now, not at the click, so a selection changed during the pause counts.
        m_list->receive(currentRow());
        Sbtn_Scan->show();
        Sbtn_StopScan->hide();
        if (showPatientChoice)
            showPatientChoice();
        SBtn_receive->setEnabled(true);
        m_list->setStopped(false);
        reloadGrid();
    });
}

void TfrmBT_n::SBtn_uploadClick()
{
    if (!m_list)
        return;
    // A copy taken at the click, so the check and the upload below concern the same device even if
    // the grid changes in between.
    const auto row = currentRow();
    // If the row is not allowed, the button rightly stays disabled; otherwise reloadGrid() at the
    // end sets it again for the current row.
    SBtn_upload->setEnabled(false);
    if (!BtDeviceList::uploadAllowed(row))
        return;
    // The port has to be free before upload() starts.
    m_hunt->stopPortHunt();
    m_list->setStopped(true);
    m_list->upload(row);
    lblStartCnt->clear();
    if (showDownloadSelect)
        showDownloadSelect();
    // Cleared only after the download selection has returned, so the list counts as stopped
    // throughout.
    m_list->setStopped(false);
    Sbtn_Scan->show();
    Sbtn_StopScan->hide();
    reloadGrid();
}

void TfrmBT_n::Sbtn_CloseBtAllClick()
{
    // Without a list the question is not even asked, and a no leaves everything running.
    if (!m_list || !m_services.messages.askYesNo(m_g.texts.wStopConnect, m_g.texts.sysInfo))
        return;
    // Disabled until closeAll() and the reload are done, so the action cannot be started twice.
    Sbtn_CloseBtAll->setEnabled(false);
    m_hunt->stopPortHunt();
    m_list->closeAll();
    reloadGrid();
    Sbtn_Scan->show();
    Sbtn_StopScan->hide();
    Sbtn_CloseBtAll->setEnabled(true);
}

// True means the window may close; reject() and closeEvent() both depend on it.
bool TfrmBT_n::askToClose() { return m_services.messages.askYesNo(m_g.texts.btConnCloseAsk, windowTitle()); }

// May be called repeatedly: the list is marked as stopped each time, the rest runs once per
// showing until showEvent() resets the flag.
void TfrmBT_n::shutDown()
{
    if (m_list)
        m_list->setStopped(true);
    if (m_shutDownDone)
        return;
    m_shutDownDone = true;
    Memo1->clear();
    m_hunt->stopPortHunt();
    // Drops a Receive still waiting out its pause, which would otherwise hand a device over after
    // the window has closed.
    m_steps->cancel();
    m_refresh->stop();
    workerfiles::BtMessageFiles files(m_g.paths.appDir);
    files.remove(workerfiles::kDev);
    if (m_services.peers.isRunning(kWirelessWorkerTitle)) {
        files.remove(workerfiles::kDev);
        m_services.peers.sendClose(kWirelessWorkerTitle);
        m_services.peers.sendClose(kWirelessWorkerTitle);
    }
}

// QDialog calls this for Escape. Without a yes nothing is stopped and the window stays open.
void TfrmBT_n::reject()
{
    if (!askToClose())
        return;
    shutDown();
    QDialog::reject();
}

void TfrmBT_n::closeEvent(QCloseEvent *event)
{
    if (!askToClose()) {
        // An ignored close event keeps the window open, with the hunt and the refresh timer still
        // running.
        event->ignore();
        return;
    }
    shutDown();
    QDialog::closeEvent(event);
}

} // namespace tl::live
