/*
 * Drives the Bluetooth connection window through its real widgets, with fakes in place of the
 * message boxes, the other programs, the serial port and the clock. The tests play the wireless
 * worker by writing its files into a temporary program folder, then advance the virtual scheduler
 * until the window has read them. Results are read back from the grid, the buttons, the fakes'
 * records and the files the window writes. The window runs modally, so test steps run inside its
 * event loop through the fixture's exec, which also closes the window if a test leaves it open.
 */
#include "live/btconn/ui/form_btconn.h"

#include "core/database/testsupport.h"
#include "core/settings/globals.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/fakeporttester.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "windowchecks.h"
#include "shippedlan.h"

using namespace tl;
namespace wf = tl::workerfiles;

namespace {

const QString kAddrA = QStringLiteral("(00:11:22:33:44:55)");
const QString kAddrB = QStringLiteral("(66:77:88:99:AA:BB)");

// Builds the window in the order it needs: database, folders, language file and the worker's name
// file first, then the window, then its database and callbacks. The default is language 2 with
// English.ini; index and file name must belong together.
struct BtConnFixture {
    explicit BtConnFixture(int language = 2, const char *lanFile = "English.ini")
    {
        EXPECT_EQ(dm.dm->DataModuleCreate(), core::TDM::Result::Ready);
        g.paths = AppPaths::forAppDir(app.path());
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = language;
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/") + QLatin1String(lanFile),
                    g.paths.lanDir + QLatin1Char('/') + QLatin1String(lanFile));
        g.texts.btConnCloseAsk = QStringLiteral("Close the connection window?");
        g.texts.wStopConnect = QStringLiteral("Stop the connection?");
        g.texts.sysInfo = QStringLiteral("Information");
        // The comma-separated names become the rows of ListV_dev: TZ-93E is row 0 and TZ-87E row
        // 1, which the tests rely on when they address a row.
        EXPECT_TRUE(wf::writeBtdDevName(path(wf::kBtdOxi), QStringLiteral("TZ-93E, TZ-87E")));
        live::ConnHuntEnv hunt;
        hunt.scheduler = &scheduler;
        hunt.port = &pipe.a();
        // With no ports listed, the window's own hunt has nothing to find, so the grid rows come
        // from the worker files a test writes.
        hunt.listPorts = [] { return QList<platform::SerialPortEntry>{}; };
        hunt.tester = &tester;
        form = std::make_unique<live::TfrmBT_n>(g, live::TfrmBT_n::Services{messages, peers, processes, hunt});
        form->setDatabase(dm.dm->absDB_main);
        // Reads the device file at the moment of the call, so the entry also proves that the
        // window wrote its choice before opening the next one.
        form->showPatientChoice = [this] {
            opened << QStringLiteral("patient:") + wf::readDevice(path(wf::kDev)).device;
        };
        form->showDownloadSelect = [this] {
            opened << QStringLiteral("select:") + QString::number(wf::readDevice(path(wf::kDev)).com);
        };
    }
    QString path(QLatin1StringView name) const { return g.paths.appDir + QLatin1Char('/') + name; }

    // Runs the steps while the window is modal and returns once it has closed. A failed ASSERT in
    // the steps leaves only their lambda, so the closing below still happens.
    void exec(const std::function<void()> &steps)
    {
        // Queued before form->exec(), which blocks; the zero timer fires as soon as the dialog's
        // event loop runs.
        QTimer::singleShot(0, form.get(), [this, steps] {
            form->activateWindow();
            QApplication::setActiveWindow(form.get());
            // The key clicks and hasFocus checks need an active window, as no widget has focus in
            // an inactive one.
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
            steps();
            if (form->isVisible()) {
                // The answer must be queued before reject(), which asks for confirmation; without
                // a Yes the window would stay open and exec() would not return.
                messages.answers.enqueue(platform::IMessages::Answer::Yes);
                form->reject();
            }
        });
        form->exec();
    }
    QString gridCell(int row, int column) const
    {
        return form->DBGrid_LsBT->model()->index(row, column).data().toString();
    }

    // Members are destroyed in reverse order, so the form goes before the fakes, scheduler,
    // settings and database it refers to. The scheduler must also stand above the tester built
    // from it.
    core::testing::DmFixture dm;
    QTemporaryDir app;
    core::AppGlobals g;
    platform::VirtualScheduler scheduler;
    platform::MemoryPipe pipe;
    platform::FakePortTester tester{scheduler};
    platform::FakeMessages messages;
    platform::FakePeers peers;
    platform::FakeProcesses processes;
    std::unique_ptr<live::TfrmBT_n> form;
    QStringList opened;
};

TEST(FormBTConn, TheWorkersDevicesAppearAndReceiveHandsTheChosenOneToThePatientChoice)
{
    BtConnFixture f;
    f.exec([&] {
        EXPECT_EQ(f.form->windowTitle(), QStringLiteral("BT Wireless Device"));
        EXPECT_EQ(f.form->ListV_dev->rowCount(), 2);
        EXPECT_EQ(f.form->ListV_dev->item(1, 2)->text(), QStringLiteral("TZ-87E"));
        EXPECT_TRUE(f.form->Sbtn_StopScan->isVisible()) << "showing the window starts a scan";
        EXPECT_TRUE(QFileInfo::exists(f.path(wf::kBtd)));

        // The worker reports one device discovered and one open on COM5.
        wf::writeScanList(f.path(wf::kScanDev),
                          {{QStringLiteral("TZ-93E"), kAddrA}, {QStringLiteral("TZ-87E"), kAddrB}});
        wf::writeOpenSlot(f.path(wf::kOpenDev), 1, {QStringLiteral("TZ-87E"), 5, kAddrB});
        // Virtual time, so nothing really waits; the window picks up the two files only as the
        // scheduler moves on.
        f.scheduler.advance(5000);
        ASSERT_EQ(f.form->DBGrid_LsBT->model()->rowCount(), 2);
        EXPECT_EQ(f.gridCell(0, 0), QStringLiteral("TZ-93E"));
        EXPECT_EQ(f.gridCell(0, 4), QString());
        EXPECT_EQ(f.gridCell(1, 4), QStringLiteral("5"));
        EXPECT_EQ(f.form->DBGrid_LsBT->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Port"));

        // The upload only for the ported TZ-87E row.
        QTest::keyClick(f.form->DBGrid_LsBT, Qt::Key_Down);
        // Down moves from row 0, which has no port, to row 1 on COM5, and the button follows the
        // current row at once, without advancing the scheduler.
        EXPECT_TRUE(f.form->SBtn_upload->isEnabled());
        QTest::keyClick(f.form->DBGrid_LsBT, Qt::Key_Up);
        EXPECT_FALSE(f.form->SBtn_upload->isEnabled());

        // Receive on TZ-93E: the worker is asked to connect it, the patient choice opens.
        QTest::keyClick(f.form->DBGrid_LsBT, Qt::Key_Tab);
        EXPECT_TRUE(f.form->SBtn_receive->hasFocus());
        QTest::keyClick(f.form->SBtn_receive, Qt::Key_Space);
        f.scheduler.advance(250);
        EXPECT_EQ(f.opened, QStringList{QStringLiteral("patient:TZ-93E")});
        EXPECT_EQ(wf::readAddrSelection(f.path(wf::kAddrSel)).address, kAddrA);
        EXPECT_TRUE(wf::readStopFlag(f.path(wf::kStop)));
    });
    // Closing deleted dev.ini.
    EXPECT_FALSE(QFileInfo::exists(f.path(wf::kDev)));
}

TEST(FormBTConn, EscapeAsksFirstAndCloseAllAsksBeforeRemovingTheClassicDevices)
{
    BtConnFixture f;
    // Marks the worker as running under its window title; the close requests sent to it are
    // counted at the end.
    f.peers.setRunning(live::kWirelessWorkerTitle, true);
    f.exec([&] {
        wf::writeScanList(f.path(wf::kScanDev), {{QStringLiteral("TZ-93E"), kAddrA}});
        f.scheduler.advance(5000);
        EXPECT_EQ(f.form->DBGrid_LsBT->model()->rowCount(), 1);

        // Answers are queued before the click, because the question is asked and answered within
        // it.
        f.messages.answers.enqueue(platform::IMessages::Answer::No);
        f.form->Sbtn_CloseBtAll->click();
        EXPECT_EQ(f.form->DBGrid_LsBT->model()->rowCount(), 1);
        EXPECT_EQ(f.messages.last().text, QStringLiteral("Stop the connection?"));
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        f.form->Sbtn_CloseBtAll->click();
        EXPECT_EQ(f.form->DBGrid_LsBT->model()->rowCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(f.path(wf::kScanDev)));

        f.messages.answers.enqueue(platform::IMessages::Answer::No);
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
        EXPECT_TRUE(f.form->isVisible());
        EXPECT_EQ(f.messages.last().text, QStringLiteral("Close the connection window?"));
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
        // Closed here already, so exec skips its own reject() and adds no close request to the
        // final count.
        EXPECT_FALSE(f.form->isVisible());
    });
    // The worker was asked to close at show, twice by Close all and twice at close.
    EXPECT_EQ(f.peers.closesSent.size(), 5);
}

// A search over the ports that finds no device says so and what to check;
// the next search takes the notice away.
TEST(FormBTConn, ASearchThatFindsNothingSaysWhatToCheck)
{
    BtConnFixture f;
    f.exec([&] {
        auto *notice = f.form->findChild<QLabel *>(QStringLiteral("lblNothingFound"));
        ASSERT_TRUE(notice);
        EXPECT_FALSE(notice->isVisible());
        // Long enough for the search to run out with no worker file and no port; Scan being
        // visible again shows that it ended.
        f.scheduler.advance(60'000);
        EXPECT_TRUE(f.form->Sbtn_Scan->isVisible());
        EXPECT_EQ(f.form->DBGrid_LsBT->model()->rowCount(), 0);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().startsWith(QStringLiteral("No device was found. Check that the oximeter is "
                                                             "switched on and within reach")));
        // A new search hides the notice within the click, before any virtual time passes.
        f.form->Sbtn_Scan->click();
        EXPECT_FALSE(notice->isVisible());
    });
}

TEST(FormBTConn, TickedNamesAloneAreAcceptedInGerman)
{
    BtConnFixture f(6, "German.ini");
    f.exec([&] {
        EXPECT_EQ(f.form->windowTitle(), QStringLiteral("Drahtlose Geräte"));
        EXPECT_EQ(f.form->Sbtn_StopScan->text(), QStringLiteral("Anhalten"));
        f.form->ListV_dev->setFocus();
        // Column 0 holds the check box and column 2 the name, so Space here ticks TZ-87E.
        f.form->ListV_dev->setCurrentCell(1, 0);
        QTest::keyClick(f.form->ListV_dev, Qt::Key_Space);
        EXPECT_EQ(f.form->ListV_dev->item(1, 0)->checkState(), Qt::Checked);
        wf::writeScanList(f.path(wf::kScanDev),
                          {{QStringLiteral("TZ-93E"), kAddrA}, {QStringLiteral("TZ-87E"), kAddrB}});
        f.scheduler.advance(5000);
        // Both devices were reported, but only the ticked name gets a row; the same filter is
        // written to the worker's file, checked below.
        ASSERT_EQ(f.form->DBGrid_LsBT->model()->rowCount(), 1);
        EXPECT_EQ(f.gridCell(0, 0), QStringLiteral("TZ-87E"));
        EXPECT_EQ(wf::readBtd(f.path(wf::kBtd)).devName, QStringLiteral("TZ-87E"));
    });
}

// In all seven languages: every text whole and translated, every control
// reached by Tab once round, the grid first.
TEST(FormBTConn, EveryTextFitsIsTranslatedAndTabReachesEveryControlInSevenLanguages)
{
    // Kept outside the loop so that each language's check is given the same object.
    tl::testing::ShownTexts english;
    for (const auto &c : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(c.file);
        BtConnFixture f(c.index, c.file);
        tl::testing::setUpLanguage(f.g, f.app.path(), tl::testing::shippedLanDir(), c.index);
        f.exec([&] {
            wf::writeScanList(f.path(wf::kScanDev),
                              {{QStringLiteral("TZ-93E"), kAddrA}, {QStringLiteral("TZ-87E"), kAddrB}});
            wf::writeOpenSlot(f.path(wf::kOpenDev), 1, {QStringLiteral("TZ-87E"), 5, kAddrB});
            f.scheduler.advance(5000);
            ASSERT_EQ(f.form->DBGrid_LsBT->model()->rowCount(), 2);
            EXPECT_EQ(tl::testing::textCheck(f.form.get(), c, english, {"TZ-93E", "TZ-87E", kAddrA, kAddrB}), "");
            // Pictures are saved only when the variable is set; German.ini gives
            // btconn_German.png.
            if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
                tl::testing::savePicture(
                    f.form.get(),
                    QString::fromLocal8Bit(dir)
                        + QStringLiteral("/btconn_%1.png").arg(QString::fromLatin1(c.file).section('.', 0, 0)));
            ASSERT_TRUE(f.form->DBGrid_LsBT->hasFocus());
            // Tab skips disabled buttons: on row 0, without a port, SBtn_upload would be missing
            // from the cycle. Sbtn_StopScan stands in the list rather than Sbtn_Scan because the
            // search is still running.
            QTest::keyClick(f.form->DBGrid_LsBT, Qt::Key_Down); // the TZ-87E on its port: Upload too
            EXPECT_EQ(tl::testing::tabCycle(),
                      (QStringList{"DBGrid_LsBT", "SBtn_receive", "SBtn_upload", "SBtn_exit", "Sbtn_StopScan",
                                   "SBtn_refresh", "Sbtn_CloseBtAll", "ListV_dev", "chkSelectAll"}));
        });
    }
}

} // namespace
