// The server's window by keyboard on the scripted backend: list the devices
// with "Scan", pick one and open its port by "Port Open", close the window.
#include "form_bt.h"

#include "tl/platform/fakebluetooth.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workers/tavroskserver.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl::workers;
using namespace tl::platform;

// The window is worked with key presses only, so the test also covers the focus order and the way
// from the list to the buttons.
TEST(Form_BT, listsOpensAndClosesByKeyboard)
{
    QTemporaryDir dir;
    {
        // The inner block closes the file, so its content is written out before the server reads
        // it.
        QFile btd(dir.path() + "/BTD.ini");
        ASSERT_TRUE(btd.open(QIODevice::WriteOnly));
        btd.write("[BDT]\r\nDevName=NAME\r\n");
    }
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    for (const char *name : {"PHONE", "NAME:9"}) {
        FakeBtDevice d;
        // Numbered by the devices already in the list: PHONE gets the address ending in 01, NAME:9
        // the one ending in 02.
        d.address = QStringLiteral("(00:11:22:33:44:0%1)").arg(scenario.devices.size() + 1);
        d.name = QString::fromLatin1(name);
        d.paired = true;
        d.com = 45;
        scenario.devices << d;
    }
    scenario.discoveryMs = 8000;
    FakeBluetooth bt(scheduler, scenario);
    TavroskEnvironment env{scheduler, bt, [](int) { return PortTest::Opened; }};
    TavroskServer server(dir.path(), env);
    TavroskTexts texts;
    // Built before the server starts, so that its connections are in place for the first signals.
    TForm_BT form(server, texts, QStringLiteral("Wireless Device_4"));
    QString error;
    ASSERT_TRUE(server.start(&error));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Wireless Device_4"));

    auto *grid = form.findChild<QTableView *>(QStringLiteral("DBGrid_bt"));
    auto *scan = form.findChild<QPushButton *>(QStringLiteral("btnScan"));
    ASSERT_TRUE(grid && scan);
    scan->setFocus();
    QTest::keyClick(scan, Qt::Key_Space);
    // Exactly the length of the discovery, after which both devices must be in the list, whether
    // their names are accepted or not.
    scheduler.advance(8000);
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(1, 2).data().toString(), QStringLiteral("NAME:9"));
    // Searches the joined calls, so an "unpair (" would be found as well; a scan may cause
    // neither.
    EXPECT_FALSE(bt.calls().join(' ').contains("pair ("));

    // To the list, down to the second device, then Tab along to "Port Open".
    grid->setFocus();
    // Two presses end on the second row whether or not the first one finds a current row, because
    // that row is the last.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    // Six buttons follow the list and "Port Open" is the last, so six Tabs must do; the limit ends
    // the loop if the focus goes astray.
    for (int i = 0; i < 6 && QApplication::focusWidget()->objectName() != QLatin1String("btnPortOpen"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("btnPortOpen"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(bt.calls().contains(QStringLiteral("openPort (00:11:22:33:44:02)")));
    // Half a second for the opening and three seconds until the report.
    scheduler.advance(3500);
    EXPECT_TRUE(QFile::exists(dir.path() + "/dev.ini"));
    EXPECT_EQ(form.statusText(),
              QStringLiteral("Device Name : NAME:9 , Address : (00:11:22:33:44:02) ,  port created : COM 45"));

    // Closing the window is enough: closeEvent() makes the server exit, which removes dev.ini.
    form.close();
    EXPECT_TRUE(server.exited());
    EXPECT_FALSE(QFile::exists(dir.path() + "/dev.ini"));
}
