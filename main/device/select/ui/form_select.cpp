/*
 * Lets the user reach an oximeter by a link on the ports, by a mounted volume or by a file picked
 * from a folder. SBtnOkClick() starts the work and three timers carry it: Timer1Timer() watches
 * for an answer on the link, Timer2Timer() looks for a volume or takes the picked file and keeps
 * the time limit, and Timer3Timer() finishes a found file. These paths meet in handOver(), which
 * passes m_outcome to showDownload and accepts the dialog. The port test panel is a separate route
 * whose chosen row also ends there. FormShow() resets the state for each showing and FormClose()
 * stops what still runs.
 */
#include "device/select/ui/form_select.h"

#include "core/settings/globals.h"
#include "core/texts/devicetexts.h"
#include "core/texts/ui/widgettextsink.h"
#include "core/database/ports.h"

#include <tl/dateformat.h>
#include <tl/datetime.h>
#include <tl/platform/messages.h>
#include <tl/platform/peers.h>
#include <tl/platform/processes.h>
#include <tl/platform/removablevolumes.h>
#include <tl/platform/scheduler.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tl::select {

namespace {

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

constexpr int kCountdownSeconds = 75; // 00:01:15

// Each part is padded to two digits: 75 gives 0 hours, 75 / 60 % 60 = 1 minute and 75 % 60 = 15
// seconds, so "00:01:15".
QString clockText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

} // namespace

// The services are kept as references, so they must outlive the dialog. The port test stays
// unavailable until setPortTest() is called.
TForm_Select::TForm_Select(core::AppGlobals &g, platform::IRemovableVolumes &volumes, platform::IScheduler &scheduler,
                           platform::IMessages &messages, platform::IProcesses &processes, ILinkSearch &search,
                           QWidget *parent)
    : QDialog(parent), m_g(g), m_volumes(volumes), m_messages(messages), m_processes(processes), m_search(search)
{
    setObjectName(QStringLiteral("Form_Select"));
    setModal(true);
    setMinimumWidth(440);
    m_timer1 = scheduler.createTimer([this] { Timer1Timer(); });
    m_timer1->setInterval(40);
    m_timer2 = scheduler.createTimer([this] { Timer2Timer(); });
    // With the 8 ticks of SearchTimeout this gives a search at least 16 seconds.
    m_timer2->setInterval(2000);
    m_timer3 = scheduler.createTimer([this] { Timer3Timer(); });
    m_timer3->setInterval(1000);

    auto *top = new QVBoxLayout(this);
    Label4 = named(new QLabel(this), "Label4");
    Label4->setWordWrap(true);
    top->addWidget(Label4);
    auto *boxes = new QHBoxLayout;
    ChkAuto = named(new QCheckBox(this), "ChkAuto");
    ChkAuto->setChecked(true);
    chkWireless = named(new QCheckBox(this), "chkWireless");
    boxes->addWidget(ChkAuto);
    boxes->addWidget(chkWireless);
    boxes->addStretch();
    top->addLayout(boxes);

    Panel_file = named(new QWidget(this), "Panel_file");
    auto *fileRow = new QHBoxLayout(Panel_file);
    fileRow->setContentsMargins(0, 0, 0, 0);
    m_folders = new QFileSystemModel(this);
    // Folders and drives only; the files of the chosen folder go into SListFile. Read-only keeps
    // the tree from renaming or deleting anything on the disk.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QString());
    m_folders->setReadOnly(true);
    rstDir = named(new QTreeView(Panel_file), "rstDir");
    rstDir->setModel(m_folders);
    for (int c = 1; c < m_folders->columnCount(); ++c)
        rstDir->hideColumn(c);
    rstDir->header()->hide();
    SListFile = named(new QListWidget(Panel_file), "SListFile");
    fileRow->addWidget(rstDir, 3);
    fileRow->addWidget(SListFile, 2);
    top->addWidget(Panel_file, 1);

    auto *status = new QHBoxLayout;
    Label3 = named(new QLabel(this), "Label3");
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    lblTime = named(new QLabel(this), "lblTime");
    Label1 = named(new QLabel(this), "Label1");
    status->addWidget(Label3);
    status->addWidget(ProgressBar1, 1);
    status->addWidget(lblTime);
    status->addWidget(Label1);
    top->addLayout(status);
    lblInfo = named(new QLabel(this), "lblInfo");
    // Stays hidden: its text serves as the message shown when no usable file was picked.
    lblInfo->hide();
    top->addWidget(lblInfo);

    // The port test panel, shown by the device picture's button.
    Panel_bottom = named(new QWidget(this), "Panel_bottom");
    auto *portPanel = new QVBoxLayout(Panel_bottom);
    portPanel->setContentsMargins(0, 0, 0, 0);
    DBGrid_com = named(new QTableView(Panel_bottom), "DBGrid_com");
    DBGrid_com->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_com->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_com->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_com->verticalHeader()->hide();
    m_com = new QSqlQueryModel(this);
    DBGrid_com->setModel(m_com);
    DBGrid_com->setMinimumHeight(150);
    portPanel->addWidget(DBGrid_com, 1);
    auto *portRow = new QHBoxLayout;
    edtCnt = named(new QLineEdit(Panel_bottom), "edtCnt");
    edtCnt->setValidator(new QIntValidator(0, 999, edtCnt));
    edtCnt->setText(QStringLiteral("0"));
    edtCnt->setMaximumWidth(60);
    SBtnTest = named(new QPushButton(Panel_bottom), "SBtnTest");
    SBtnSelect = named(new QPushButton(Panel_bottom), "SBtnSelect");
    SBtnSelect->setEnabled(false);
    lblState = named(new QLabel(Panel_bottom), "lblState");
    lblConnCnt = named(new QLabel(Panel_bottom), "lblConnCnt");
    lblConnCntV = named(new QLabel(Panel_bottom), "lblConnCntV");
    portRow->addWidget(edtCnt);
    portRow->addWidget(SBtnTest);
    portRow->addWidget(SBtnSelect);
    portRow->addStretch();
    portRow->addWidget(lblConnCnt);
    portRow->addWidget(lblConnCntV);
    portPanel->addLayout(portRow);
    portPanel->addWidget(lblState);
    Panel_bottom->hide();
    top->addWidget(Panel_bottom, 1);

    auto *buttons = new QHBoxLayout;
    Image1 = named(new QToolButton(this), "Image1");
    Image1->setText(QStringLiteral("TZ-87E"));
    buttons->addWidget(Image1);
    buttons->addStretch();
    SBtnOk = named(new QPushButton(this), "SBtnOk");
    SBtnOk->setDefault(true);
    SBtnCancel = named(new QPushButton(this), "SBtnCancel");
    buttons->addWidget(SBtnOk);
    buttons->addWidget(SBtnCancel);
    top->addLayout(buttons);

    connect(ChkAuto, &QCheckBox::toggled, this, [this] { ChkAutoClick(); });
    connect(SBtnOk, &QPushButton::clicked, this, [this] { SBtnOkClick(); });
    connect(SBtnCancel, &QPushButton::clicked, this, [this] { SBtnCancelClick(); });
    connect(Image1, &QToolButton::clicked, this, [this] { SBtnComTestClick(); });
    connect(SBtnTest, &QPushButton::clicked, this, [this] { SBtnTestClick(); });
    connect(SBtnSelect, &QPushButton::clicked, this, [this] { SBtnSelectClick(); });
    // A new query resets the model, and the view then loses its current row without a
    // currentRowChanged signal, so both signals are needed to keep SBtnSelect right. The selection
    // model exists only once setModel() has been called.
    connect(m_com, &QAbstractItemModel::modelReset, this, [this] { DS_comDataChange(); });
    connect(DBGrid_com->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { DS_comDataChange(); });
    SBtnTest->setEnabled(false);
    connect(rstDir, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { pickFolder(m_folders->filePath(index)); });
    // Moving through the folders with the keyboard picks them as a click does.
    connect(rstDir->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        // pickFolder() stores the folder before it moves the tree's current index, so this
        // comparison stops the signal from calling it a second time.
        if (index.isValid() && m_folders->filePath(index) != m_pickedFolder)
            pickFolder(m_folders->filePath(index));
    });
    // ChkAuto was checked before its signal was connected, so the file panel is set to match here.
    ChkAutoClick();
}

TForm_Select::~TForm_Select() = default;

QString TForm_Select::stamp() const { return formatDateTime(QStringLiteral("yyyy-mm-dd  hh:nn:ss"), now()); }

// Does nothing while no log is open. Each line is flushed at once, so what was logged stays in the
// file if the program ends abruptly.
void TForm_Select::log(const QString &line)
{
    if (m_log.isOpen()) {
        m_log.write(line.toUtf8() + '\n');
        m_log.flush();
    }
}

void TForm_Select::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; resetting then would disturb a search in progress.
    if (!event->spontaneous())
        FormShow();
}

void TForm_Select::FormShow()
{
    // FormClose() leaves this set, so without the reset a second showing could not be shut down
    // properly.
    m_closing = false;
    SBtnOk->setEnabled(true);
    if (m_log.isOpen())
        m_log.close();
    const QString temp = m_g.paths.tempDir();
    if (!QDir().mkpath(temp)) {
        m_messages.show(QStringLiteral("Create ") + temp + QStringLiteral(" fail!"), m_g.texts.sysInfo,
                        platform::IMessages::Icon::Error);
        return;
    }
    // The working folder of the sleep-screener files starts empty; a
    // respiration pass still reading it is ended first.
    if (stopRespirationPass)
        stopRespirationPass();
    QDir(temp + QStringLiteral("/KV-71")).removeRecursively();
    m_log.setFileName(nextLogFile(m_g.paths.appDir, QStringLiteral("DL")));
    m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);

    m_outcome = {};
    core::WidgetTextSink sink(this);
    core::LoadSelectTexts(m_g, sink);
    // Must follow LoadSelectTexts(), since it borrows the caption of SBtnTest.
    Image1->setToolTip(QStringLiteral("TZ-87E ") + SBtnTest->text());
    Label3->hide();
    lblTime->clear();
    Label1->clear();
    ProgressBar1->hide();
    ProgressBar1->setValue(0);
    SBtnCancel->setEnabled(true);
    ChkAuto->setEnabled(true);
    ChkAuto->setChecked(true);
    // setChecked() sends no signal when the box was already checked, so the panel is updated
    // explicitly.
    ChkAutoClick();
    // The port test starts from the ports present now.
    if (m_portEnv.db) {
        db::SerialPortRepository ports(*m_portEnv.db);
        ports.clearConnections();
        ports.fillPortTables(m_portEnv.listPorts ? m_portEnv.listPorts() : QList<int>{}, true);
        lblState->clear();
        lblConnCntV->clear();
        refreshPorts();
    }
}

void TForm_Select::ChkAutoClick()
{
    Panel_file->setVisible(!ChkAuto->isChecked());
    adjustSize();
}

void TForm_Select::pickFolder(const QString &folder)
{
    m_pickedFolder = folder;
    const QModelIndex index = m_folders->index(folder);
    if (index.isValid() && rstDir->currentIndex() != index) {
        rstDir->setCurrentIndex(index);
        rstDir->scrollTo(index);
    }
    SListFile->clear();
    // DataFileFilter: the device data files ("OXIMETER.DAT;RM-44.DAT;KV-71.DAT;").
    QStringList filter = m_g.DataFileFilter.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (filter.isEmpty())
        filter = dataFileNames();
    // With CaseSensitive a file named "oximeter.dat" does not match "OXIMETER.DAT". Subfolders are
    // not searched.
    const QStringList files = QDir(folder).entryList(filter, QDir::Files | QDir::CaseSensitive, QDir::Name);
    SListFile->addItems(files);
    if (SListFile->count() > 0)
        SListFile->setCurrentRow(0);
}

// Starts either the link search or the reading of a picked file. A picked file is not handed over
// here: Timer2Timer() takes it up after 2 seconds and Timer3Timer() finishes it a second later, so
// both kinds end through the same steps.
void TForm_Select::SBtnOkClick()
{
    m_volumeFound = false;
    const QString kv71 = m_g.paths.tempDir() + QStringLiteral("/KV-71");
    if (!QDir().mkpath(kv71)) {
        m_messages.show(QStringLiteral("Create ") + kv71 + QStringLiteral(" fail!"), m_g.texts.sysInfo,
                        platform::IMessages::Icon::Error);
        return;
    }
    SBtnOk->setEnabled(false);
    // The Bluetooth server shows a window titled "Wireless Device" while it
    // runs; it is found and closed through the peers layer.
    const QString serverTitle = QStringLiteral("Wireless Device");
    // Without a peers layer the server counts as not running, so a checked chkWireless starts it
    // and an unchecked one closes nothing.
    const bool serverRunning = m_peers && m_peers->isRunning(serverTitle);
    if (chkWireless->isChecked() && !serverRunning) {
        const QString server = prepareBluetoothServer(m_g.paths.appDir);
        if (!server.isEmpty())
            m_processes.startDetached(server, {}, m_g.paths.appDir);
    } else if (!chkWireless->isChecked() && serverRunning) {
        QFile::remove(m_g.paths.appDir + QStringLiteral("/dev.ini"));
        m_peers->sendClose(serverTitle);
    }
    log(QStringLiteral("Begin at : ") + stamp());
    m_filePicked = false;
    m_g.downDatName.clear();
    m_timeout.reset();
    if (ChkAuto->isChecked()) {
        m_search.start();
    } else {
        m_search.stop();
        const QString folder = m_pickedFolder;
        QString name;
        if (SListFile->count() > 0) {
            SListFile->setFocus();
            // currentItem() is null when no row is selected; choosing the first one makes the call
            // below valid.
            if (!SListFile->currentItem())
                SListFile->setCurrentRow(0);
            name = SListFile->currentItem()->text();
        }
        const auto picked = pickedDataFile(folder, name);
        if (!picked) {
            m_messages.show(lblInfo->text(), m_g.texts.sysInfo, platform::IMessages::Icon::Information);
            // The timers have not been started yet, so giving the button back is enough to let the
            // user choose again.
            SBtnOk->setEnabled(true);
            return;
        }
        m_outcome.volume = *picked;
        m_filePicked = true;
    }
    // "Connecting ..." only when a device is searched on the ports; a file
    // picked from a folder is only read.
    Label3->setVisible(!m_filePicked);
    ProgressBar1->show();
    ProgressBar1->setValue(0);
    m_timer1->start();
    m_timer2->start();
}

void TForm_Select::Timer1Timer()
{
    // The bar shows activity, not progress: it climbs by 10 at each tick and returns to 0 once
    // full. With the default range of 0 to 100 one round takes 11 ticks, 440 ms.
    ProgressBar1->setValue(ProgressBar1->value() >= ProgressBar1->maximum() ? 0 : ProgressBar1->value() + 10);
    if (!m_search.answered())
        return;
    Label3->hide();
    ProgressBar1->hide();
    // The timers stop before handOver(), so a later tick cannot hand over a second time.
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    handOver(false);
}

void TForm_Select::Timer2Timer()
{
    // An answer on the link is left to Timer1Timer(), which does the handing over.
    if (m_search.answered()) {
        m_timer2->stop();
        m_timer3->stop();
        return;
    }
    // The tick is counted before anything is looked for. If the eighth tick comes while the port
    // search has not finished a round, the volumes are still examined and the limit is tested
    // again 2 seconds later.
    if (!m_timeout.tick(m_search.searchRounds())) {
        if (m_filePicked) {
            fileFound(m_outcome.volume);
            return;
        }
        if (const auto volume = findDeviceVolume(m_volumes.mounted())) {
            log(QStringLiteral("downDatName = ") + volume->datName + QStringLiteral(" sf = ") + volume->root
                + volume->datName);
            fileFound(*volume);
        }
        return;
    }
    // Stopped before the message is shown, so no tick can start another search or message while it
    // is open. The log line needs the tick count, so the reset comes after it.
    stopAll();
    log(QStringLiteral("Time out at : ") + stamp() + QStringLiteral(" , search_cnt = ")
        + QString::number(m_timeout.ticks()) + QStringLiteral(" , COM_ref = ")
        + QString::number(m_search.searchRounds()));
    m_messages.show(m_g.texts.comErr, m_g.texts.sysInfo, platform::IMessages::Icon::Information);
    m_timeout.reset();
    close();
}

// Takes a picked file as well as a detected volume. Stopping m_timer2 ends the time limit, and
// m_volumeFound lets Timer3Timer() finish at its next tick. m_timer1 keeps running, so a link that
// answers within that second still wins.
void TForm_Select::fileFound(const DeviceVolume &volume)
{
    m_outcome.volume = volume;
    m_pickedFolder = volume.root;
    m_volumeFound = true;
    m_timer2->stop();
    // A stale copy in temp/ is never read for the device's file.
    QFile::remove(m_g.paths.tempDir() + QLatin1Char('/') + volume.datName);
    SBtnOk->setEnabled(false);
    ChkAuto->setEnabled(false);
    m_countdown = kCountdownSeconds;
    lblTime->setText(clockText(m_countdown));
    m_timer3->start();
}

void TForm_Select::Timer3Timer()
{
    if (m_search.answered()) {
        m_timer2->stop();
        m_timer3->stop();
        return;
    }
    m_countdown = std::max(0, m_countdown - 1);
    lblTime->setText(clockText(m_countdown));
    if (!m_volumeFound)
        return;
    lblTime->clear();
    Label1->setText(QStringLiteral("finish"));
    // Ends the port search as well, since the data will come from the file.
    stopAll();
    SBtnOk->setEnabled(true);
    log(QStringLiteral("search_cnt = ") + QString::number(m_timeout.ticks()) + QStringLiteral(" , COM_ref = ")
        + QString::number(m_search.searchRounds()) + QStringLiteral(" , ") + m_outcome.volume.root
        + QStringLiteral(" , ") + m_outcome.volume.datName + QStringLiteral(" , ")
        + formatDateTime(QStringLiteral("hh:nn:ss"), now()) + QStringLiteral(" Finished."));
    handOver(true);
}

// ------------------------------------------------------------ port test

void TForm_Select::setPortTest(PortTestEnvironment env)
{
    env.probing = [this](int port, qint32 baud) {
        // PortTestRun reports port 0 when it stops, which clears the line.
        lblState->setText(port > 0 ? QStringLiteral("COM: %1   Baud: %2").arg(port).arg(baud) : QString());
    };
    env.connectedCount = [this](int n) {
        lblConnCntV->setText(QString::number(n));
        refreshPorts();
    };
    env.finished = [this] { refreshPorts(); };
    env.log = [this](const QString &line) { log(line); };
    // The copy is taken before env is moved from; the window uses its database and port list even
    // when no test runs.
    m_portEnv = env;
    m_portTest = std::make_unique<PortTestRun>(std::move(env));
    SBtnTest->setEnabled(true);
}

// ConnInfo_tmp in port order: No., answered at, port, connected, records.
void TForm_Select::refreshPorts()
{
    if (!m_portEnv.db)
        return;
    // The query resets the view, so the row is remembered and selected again. Clamping turns -1,
    // no row, into the first one and keeps the index inside a list that has become shorter.
    const int row = DBGrid_com->currentIndex().row();
    // DS_comDataChange() and SBtnSelectClick() read columns by position: 2 is the port, 3
    // connected, 5 the rate. A change in this order has to be made there too. The rate is hidden
    // from the user but still readable.
    m_com->setQuery(QStringLiteral("select ItemNo, StartTi, ComNo, Connected, RecCount, nBaud from ConnInfo_tmp "
                                   "order by ComNo ASC"),
                    m_portEnv.db->connection());
    DBGrid_com->setColumnHidden(5, true);
    DBGrid_com->resizeColumnsToContents();
    core::WidgetTextSink sink(this);
    core::LoadSelectTexts(m_g, sink);
    if (m_com->rowCount() > 0)
        DBGrid_com->selectRow(std::clamp(row, 0, m_com->rowCount() - 1));
    DS_comDataChange();
}

// The device picture toggles the port test panel.
void TForm_Select::SBtnComTestClick()
{
    Panel_bottom->setVisible(!Panel_bottom->isVisible());
    if (Panel_bottom->isVisible())
        refreshPorts();
    adjustSize();
}

void TForm_Select::SBtnTestClick()
{
    if (!m_portTest)
        return;
    // The device search is ended first, so that it does not work on the ports while they are being
    // tested.
    stopAll();
    Label3->hide();
    ProgressBar1->hide();
    lblState->clear();
    lblConnCntV->clear();
    const int target = probeTargetFrom(edtCnt->text());
    // Shows the target really used: a typed 150 passes the validator but becomes 0, which tries
    // all ports.
    edtCnt->setText(QString::number(target));
    log(QStringLiteral("Test begin at : ") + stamp());
    m_portTest->start(target);
    refreshPorts();
}

// SBtnSelect only on a port that answered.
void TForm_Select::DS_comDataChange()
{
    const int row = DBGrid_com->currentIndex().row();
    SBtnSelect->setEnabled(row >= 0 && row < m_com->rowCount() && m_com->index(row, 3).data().toBool());
}

void TForm_Select::SBtnSelectClick()
{
    // Closes the port held by the test before startOnKnownPort is given it. stop() does not run
    // the query again, so the current row is still the chosen one.
    if (m_portTest)
        m_portTest->stop();
    lblState->clear();
    const int row = DBGrid_com->currentIndex().row();
    if (row < 0 || row >= m_com->rowCount())
        return;
    const int port = m_com->index(row, 2).data().toInt();
    const qint32 baud = m_com->index(row, 5).data().toInt();
    // Repeats the condition of the button, so a row without an answer is not used even if this is
    // called another way.
    if (port <= 0 || !m_com->index(row, 3).data().toBool())
        return;
    stopAll();
    if (startOnKnownPort)
        startOnKnownPort(port, baud);
    handOver(false);
}

// showDownload is called before accept(), while the log is still open and FormClose() has not yet
// run. accept() leads to done(), which does the closing work. In file mode the file's name also
// goes into the shared downDatName.
void TForm_Select::handOver(bool fileMode)
{
    m_outcome.fileMode = fileMode;
    if (fileMode)
        m_g.downDatName = m_outcome.volume.datName;
    if (showDownload)
        showDownload(m_outcome);
    accept();
}

// Ends the device search but leaves the port test and the log alone; FormClose() handles those.
void TForm_Select::stopAll()
{
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    m_search.stop();
}

void TForm_Select::SBtnCancelClick()
{
    close();
    m_search.stop();
}

void TForm_Select::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

// Accepting, rejecting and Esc arrive here, and closing a visible dialog passes through
// closeEvent() and then here as well.
void TForm_Select::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TForm_Select::FormClose()
{
    // Closing can call this twice, from closeEvent() and from done(); the flag makes the second
    // call do nothing until FormShow() clears it.
    if (m_closing)
        return;
    m_closing = true;
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    // Closed by Esc as by Cancel: no search outlives the window.
    m_search.stop();
    if (m_portTest)
        m_portTest->stop();
    // The log is closed last, so lines written while the work above is being stopped can still
    // reach it.
    if (m_log.isOpen())
        m_log.close();
}

} // namespace tl::select
