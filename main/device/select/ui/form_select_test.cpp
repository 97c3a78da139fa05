/*
 * Drives the device selection window through its buttons, keys and timers, with fakes in place of
 * the volumes, messages, processes, link search and clock. A test starts a search, moves the
 * virtual scheduler forward and then checks what reached showDownload, which messages appeared and
 * which processes were started. SelectFixture holds the fakes and one window that is already
 * shown. The port test panel needs a database and a simulated serial port, so its test builds the
 * window by hand.
 */
#include "device/select/ui/form_select.h"

#include "core/database/testsupport.h"
#include "core/settings/globals.h"

#include "datafilegen.h"
#include "oximetermodel.h"
#include "simserialports.h"
#include "shippedlan.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/platform/fakevolumes.h>
#include <tl/platform/virtualscheduler.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::select;

namespace {

// Stands in for the serial and HID search. start() and stop() only flip a flag, so a test can see
// whether the window began and ended the search; answer and rounds are set by the test to play a
// device that replies or a finished pass over the ports.
class FakeLinkSearch final : public ILinkSearch
{
public:
    void start() override { running = true; }
    void stop() override { running = false; }
    bool answered() const override { return answer; }
    int searchRounds() const override { return rounds; }

    bool running = false;
    bool answer = false;
    int rounds = 0;
};

// The folder must exist already, since opening a file for writing creates no folders. The ASSERT
// returns from this helper only: on failure the test is marked failed but its body goes on. The
// file is closed when f goes out of scope, so the bytes are on disk on return.
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The member order matters: the window keeps references to the globals and fakes declared above
// it, and members are destroyed in reverse order, so form is gone before anything it refers to.
struct SelectFixture {
    SelectFixture()
    {
        // Paths, the language file and the message texts are set before the window is constructed.
        g.paths = AppPaths::forAppDir(app.path());
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = 2;
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"), g.paths.lanDir + "/English.ini");
        g.texts.sysInfo = QStringLiteral("Information");
        g.texts.comErr = QStringLiteral("Communication error.");
        form = std::make_unique<TForm_Select>(g, volumes, scheduler, messages, processes, search);
        // Collects each outcome where the program would open the modal download window, so the
        // tests never block and can count the hand-overs.
        form->showDownload = [this](const SelectOutcome &o) { handed.append(o); };
        form->show();
    }

    QTemporaryDir app;
    core::AppGlobals g;
    platform::FakeRemovableVolumes volumes;
    platform::VirtualScheduler scheduler;
    platform::FakeMessages messages;
    platform::FakeProcesses processes;
    FakeLinkSearch search;
    std::unique_ptr<TForm_Select> form;
    QList<SelectOutcome> handed;
};

} // namespace

TEST(FormSelect, deviceVolumeFoundOpensTheDownloadInFileMode)
{
    SelectFixture f;
    EXPECT_EQ(f.form->SBtnOk->text(), QStringLiteral("Start"));
    EXPECT_TRUE(f.form->ChkAuto->isChecked());
    EXPECT_FALSE(f.form->Panel_file->isVisible());
    const QString wrong = f.volumes.addVolume(QStringLiteral("OXIMETER")); // case variant
    putFile(wrong + "/OXIMETER.DAT", "x");
    f.form->SBtnOkClick();
    EXPECT_TRUE(f.search.running);
    // One search tick passes with only the wrong volume present. It holds OXIMETER.DAT, but its
    // label "OXIMETER" is not "Oximeter", so timer3 stays idle.
    f.scheduler.advance(2000);
    EXPECT_FALSE(f.form->timer3().isActive());
    // The device is plugged in while the search runs.
    const QString root = f.volumes.addVolume(QStringLiteral("RM-44"));
    putFile(root + "/KV-71.DAT", "x");
    // The next tick finds the new volume although its label is RM-44 and its file KV-71.DAT: a
    // label need not go with the file of the same name.
    f.scheduler.advance(2000);
    EXPECT_TRUE(f.form->timer3().isActive());
    EXPECT_EQ(f.form->lblTime->text(), QStringLiteral("00:01:15"));
    EXPECT_FALSE(f.form->SBtnOk->isEnabled());
    // The hand-over comes within one second of the find; the 75 seconds shown in lblTime are not
    // waited for.
    f.scheduler.advance(1000);
    ASSERT_EQ(f.handed.size(), 1);
    EXPECT_TRUE(f.handed[0].fileMode);
    // The fake volume's path has no trailing slash; the outcome's root has one, so a file name can
    // be appended directly.
    EXPECT_EQ(f.handed[0].volume.root, root + "/");
    EXPECT_EQ(f.handed[0].volume.datName, QStringLiteral("KV-71.DAT"));
    EXPECT_EQ(f.g.downDatName, QStringLiteral("KV-71.DAT"));
    EXPECT_FALSE(f.search.running);
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_FALSE(f.form->timer1().isActive() || f.form->timer2().isActive() || f.form->timer3().isActive());
    QFile log(f.app.path() + "/temp/DL0.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.startsWith("Begin at : "));
    EXPECT_TRUE(lines.contains("downDatName = KV-71.DAT sf = "));
    EXPECT_TRUE(lines.contains(" Finished."));
}

TEST(FormSelect, timeOutOnlyAfterEightTicksAndAFullPortPass)
{
    SelectFixture f;
    f.form->SBtnOkClick();
    // Eight ticks of 2000 ms make 16 seconds, but rounds is still 0, so the tick count alone must
    // not end the search.
    f.scheduler.advance(8 * 2000);
    EXPECT_EQ(f.messages.count(), 0); // the ports were not all tried yet
    EXPECT_TRUE(f.form->isVisible());
    // With one full pass over the ports reported, the ninth tick at 18 seconds meets both
    // conditions and gives up: one message, the window closed and nothing handed over.
    f.search.rounds = 1;
    f.scheduler.advance(2000);
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, QStringLiteral("Communication error."));
    EXPECT_EQ(f.messages.last().caption, QStringLiteral("Information"));
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_FALSE(f.search.running);
    EXPECT_TRUE(f.handed.isEmpty());
}

TEST(FormSelect, manualPickAndAnsweringDevice)
{
    SelectFixture f;
    f.form->ChkAuto->setChecked(false);
    EXPECT_TRUE(f.form->Panel_file->isVisible());
    QTemporaryDir folder;
    f.form->pickFolder(folder.path());
    f.form->SBtnOkClick();
    // The folder is still empty, so there is no file to take. The window reports it and leaves the
    // start button enabled, so another folder can be tried.
    ASSERT_EQ(f.messages.count(), 1); // no data file in the folder
    EXPECT_EQ(f.messages.last().text, QStringLiteral("The data file was not found."));
    EXPECT_TRUE(f.form->SBtnOk->isEnabled());

    putFile(folder.path() + "/OXIMETER.DAT", sim::makeOximeterDat(sim::sampleOximeterRecords(2, 10, 1)).bytes);
    putFile(folder.path() + "/notes.dat", "x");
    f.g.DataFileFilter = QStringLiteral("OXIMETER.DAT;RM-44.DAT;KV-71.DAT;");
    // Picking the same folder again fills the list anew. It now holds two files, but only
    // OXIMETER.DAT is in the filter, so notes.dat is left out.
    f.form->pickFolder(folder.path());
    ASSERT_EQ(f.form->SListFile->count(), 1);
    EXPECT_EQ(f.form->SListFile->item(0)->text(), QStringLiteral("OXIMETER.DAT"));
    f.form->SBtnOkClick();
    EXPECT_FALSE(f.form->Label3->isVisible()); // a file is read, nothing is connected
    f.scheduler.advance(3000);
    ASSERT_EQ(f.handed.size(), 1);
    EXPECT_EQ(f.handed[0].volume.root, folder.path() + "/");
    EXPECT_EQ(f.handed[0].volume.datName, QStringLiteral("OXIMETER.DAT"));

    // A device answering on a port opens the download window in link mode.
    SelectFixture g;
    // Here g is a second, independent fixture, not the globals.
    g.form->SBtnOkClick();
    EXPECT_TRUE(g.form->Label3->isVisible());
    g.search.answer = true;
    // 40 ms is far less than the 2000 ms of a volume tick, so an answering device is noticed
    // without waiting for the next look at the volumes.
    g.scheduler.advance(40);
    ASSERT_EQ(g.handed.size(), 1);
    EXPECT_FALSE(g.handed[0].fileMode);
}

TEST(FormSelect, wirelessStartsTheServerOnlyWhenItIsThere)
{
    SelectFixture f;
    f.form->chkWireless->setChecked(true);
    f.form->SBtnOkClick();
    // The box is ticked, but the server's program file is not in the application folder, so
    // nothing is started.
    EXPECT_TRUE(f.processes.calls.isEmpty());
    f.form->SBtnCancelClick();
    putFile(f.app.path() + "/Tavrosk", "program");
    f.form->show();
    f.form->chkWireless->setChecked(true);
    f.form->SBtnOkClick();
    ASSERT_EQ(f.processes.calls.size(), 1);
    // The server is started under the name Tavrosk_tmp, not from the Tavrosk file put there above.
    EXPECT_EQ(f.processes.calls[0].program, f.app.path() + "/Tavrosk_tmp");
    EXPECT_TRUE(f.processes.calls[0].detached);
}

TEST(FormSelect, keyboardEnterStartsAndEscapeClosesAndStopsEverything)
{
    SelectFixture f;
    f.form->activateWindow();
    f.form->SBtnOk->setFocus();
    // The key goes to the dialog, not to the button: QDialog answers Return by clicking its
    // default button, and an auto-default button becomes the default when it gets the focus.
    QTest::keyClick(f.form.get(), Qt::Key_Return);
    EXPECT_TRUE(f.search.running);
    EXPECT_TRUE(f.form->timer2().isActive());
    // Escape goes through QDialog::reject() to done() without a click on the cancel button, so
    // this way out has to stop the search and all three timers too.
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_FALSE(f.search.running);
    EXPECT_FALSE(f.form->timer1().isActive() || f.form->timer2().isActive() || f.form->timer3().isActive());
}

TEST(FormSelect, wirelessServerWindowIsFoundAndClosedThroughThePeers)
{
    SelectFixture f;
    platform::FakePeers peers;
    f.form->setPeers(&peers);
    putFile(f.app.path() + "/Tavrosk", "program");
    putFile(f.app.path() + "/dev.ini", "[COM]\n");

    // Already running: ticked starts no second server.
    peers.setRunning(QStringLiteral("Wireless Device"), true);
    f.form->chkWireless->setChecked(true);
    f.form->SBtnOkClick();
    // The program file exists this time, so only the running peer window keeps a second server
    // from being started.
    EXPECT_TRUE(f.processes.calls.isEmpty());
    EXPECT_TRUE(peers.closesSent.isEmpty());
    f.form->SBtnCancelClick();

    // Unticked while it runs: dev.ini goes and the window is asked to close.
    f.form->show();
    f.form->chkWireless->setChecked(false);
    f.form->SBtnOkClick();
    EXPECT_EQ(peers.closesSent, QStringList{QStringLiteral("Wireless Device")});
    EXPECT_FALSE(QFile::exists(f.app.path() + "/dev.ini"));
    EXPECT_TRUE(f.processes.calls.isEmpty());
}

TEST(FormSelect, showingEmptiesTheSleepScreenerFolderAfterEndingItsPass)
{
    SelectFixture f;
    // The fixture has already shown the window. It is closed first because show() on a visible
    // window would not count as a new showing, and the folder is emptied on showing.
    f.form->SBtnCancelClick();
    const QString kv71 = f.g.paths.tempDir() + "/KV-71";
    QDir().mkpath(kv71);
    putFile(kv71 + "/tar1.dat", "x");
    bool passRunning = true;
    bool folderThereWhenStopped = false;
    f.form->stopRespirationPass = [&] {
        // Records whether the file still exists at the moment of the call. This pins the order:
        // the pass works in that folder, so it has to end before the files are removed.
        folderThereWhenStopped = QFile::exists(kv71 + "/tar1.dat");
        passRunning = false;
    };
    f.form->show();
    EXPECT_FALSE(passRunning);
    EXPECT_TRUE(folderThereWhenStopped);
    EXPECT_FALSE(QFile::exists(kv71 + "/tar1.dat"));
}

// The port test panel: the ports probed on the window's timers, the grid
// showing which answered, and Connect only on such a port.
TEST(FormSelect, portTestPanelFindsTheAnsweringPortAndConnectsToIt)
{
    core::testing::DmFixture d;
    // The database has to be ready before the window is given absDB_main, as the grid reads its
    // rows from there.
    ASSERT_EQ(d.dm->DataModuleCreate(), core::TDM::Result::Ready);
    QDir().mkpath(d.g.paths.lanDir);
    d.g.LanguageIndex = 2;
    QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"), d.g.paths.lanDir + "/English.ini");
    platform::VirtualScheduler scheduler;
    sim::SimSerialPort port;
    sim::OximeterModel device(scheduler);
    device.records.resize(3);
    // Port 4 has a simulated device behind it and port 2 has none, so the test must tell an
    // answering port from a silent one.
    port.attach(QStringLiteral("/sim/4"), &device);
    port.attach(QStringLiteral("/sim/2"), nullptr);
    platform::FakeRemovableVolumes volumes;
    platform::FakeMessages messages;
    platform::FakeProcesses processes;
    FakeLinkSearch search;
    TForm_Select form(d.g, volumes, scheduler, messages, processes, search);
    PortTestEnvironment env;
    env.scheduler = &scheduler;
    env.db = &d.dm->absDB_main;
    env.port = &port;
    // Maps a port number to the simulated path, so port 4 becomes "/sim/4", matching the names
    // attached above.
    env.configurePort = [&](int n, qint32 baud) { port.configure(QStringLiteral("/sim/%1").arg(n), baud); };
    env.listPorts = [] { return QList<int>{2, 4}; };
    env.now = [] { return 45000.25; };
    form.setPortTest(env);
    QList<QPair<int, qint32>> known;
    form.startOnKnownPort = [&](int n, qint32 baud) { known.append({n, baud}); };
    QList<SelectOutcome> handed;
    form.showDownload = [&](const SelectOutcome &o) { handed.append(o); };
    form.show();

    const auto *grid = qobject_cast<QSqlQueryModel *>(form.DBGrid_com->model());
    // Both listed ports have a row before any test has run; on failure the query's error text is
    // printed.
    ASSERT_EQ(grid->rowCount(), 2) << grid->lastError().text().toStdString();
    EXPECT_EQ(grid->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Port"));
    EXPECT_FALSE(form.SBtnSelect->isEnabled());
    EXPECT_EQ(form.SBtnTest->text(), QStringLiteral("Test ports"));
    EXPECT_EQ(form.Image1->toolTip(), QStringLiteral("TZ-87E Test ports"));
    // Keyboard only: the picture's button, the count, the test button.
    EXPECT_EQ(form.Image1->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QTest::keyClick(form.Image1, Qt::Key_Space);
    EXPECT_TRUE(form.Panel_bottom->isVisible());
    form.edtCnt->clear();
    QTest::keyClicks(form.edtCnt, QStringLiteral("150")); // above 100: every port
    QTest::keyClick(form.SBtnTest, Qt::Key_Space);
    // The 150 typed above has been replaced by 0 once the test starts.
    EXPECT_EQ(form.edtCnt->text(), QStringLiteral("0"));
    scheduler.advance(10'000);
    EXPECT_FALSE(form.portTest()->running());
    EXPECT_EQ(form.lblConnCntV->text(), QStringLiteral("1"));
    ASSERT_EQ(grid->rowCount(), 2);
    // Row 0 is port 2, which did not answer, and row 1 is port 4, which did; column 2 holds the
    // port and column 3 whether it answered.
    EXPECT_EQ(grid->index(0, 2).data().toInt(), 2);
    EXPECT_FALSE(grid->index(0, 3).data().toBool());
    EXPECT_EQ(grid->index(1, 2).data().toInt(), 4);
    EXPECT_TRUE(grid->index(1, 3).data().toBool());
    EXPECT_EQ(grid->index(1, 4).data().toInt(), 3);

    form.DBGrid_com->selectRow(0);
    EXPECT_FALSE(form.SBtnSelect->isEnabled());
    // Calls the handler directly, past the disabled button, to show that it also refuses a port
    // that did not answer.
    form.SBtnSelectClick();
    EXPECT_TRUE(known.isEmpty());
    form.DBGrid_com->selectRow(1);
    EXPECT_TRUE(form.SBtnSelect->isEnabled());
    form.SBtnSelect->click();
    // The port and baud rate go to startOnKnownPort, and the download window is then opened in
    // link mode, not file mode.
    EXPECT_EQ(known, (QList<QPair<int, qint32>>{{4, 38400}}));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_FALSE(handed[0].fileMode);
}
