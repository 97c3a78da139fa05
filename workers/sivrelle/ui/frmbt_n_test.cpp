// The multi-device worker's window by keyboard on the scripted backend.
#include "frmbt_n.h"

#include "tl/platform/fakebluetooth.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workers/multiworkercore.h"

#include "testfiles.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl::workers;
using namespace tl::platform;

using tl::testing::put;

namespace {

// Tab from the focused widget until the named one has the focus.
bool tabTo(const QString &name)
{
    // The focus is tested before each key press: a widget that already has it needs no Tab, and
    // one up to 29 Tabs away is found. The limit ends the walk when the name is not in the tab
    // order.
    for (int i = 0; i < 30; ++i) {
        if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name)
            return true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return false;
}

} // namespace

// Runs one user's session through real key events, while the worker's time is virtual: its timed
// steps move on only where advance() is called.
TEST(TfrmBT_n, listsPairsAndOpensByKeyboardAndClosesTheWorker)
{
    QTemporaryDir dir;
    put(dir.path() + "/lan/btdefaults.ini", "[parameter]\r\nPrpass=9427\r\n");
    // Of the two devices below only NAME:9 fits this name; PHONE is there to be filtered out.
    put(dir.path() + "/BTD.ini", "[BDT]\r\nDevName=NAME\r\n");
    put(dir.path() + "/BTStop.ini", "");
    VirtualScheduler scheduler;
    FakeBtScenario scenario;
    for (const char *name : {"PHONE", "NAME:9"}) {
        FakeBtDevice d;
        // The size is read before the device is added, so PHONE gets the address ending in 01 and
        // NAME:9 the one ending in 02.
        d.address = QStringLiteral("(00:11:22:33:44:0%1)").arg(scenario.devices.size() + 1);
        d.name = QString::fromLatin1(name);
        d.pin = QStringLiteral("1111");
        d.com = 45;
        scenario.devices << d;
    }
    scenario.discoveryMs = 8000;
    FakeBluetooth bt(scheduler, scenario);
    // The port test always reports success, so no serial port is needed for COM 45.
    MultiWorkerEnvironment env{scheduler, bt, [](int) { return PortTest::Opened; }};
    MultiWorkerCore core(dir.path(), env);
    SivrelleTexts texts;
    // Declared after the core, so it is destroyed first and its reference to the core stays valid.
    TfrmBT_n form(core, texts, QStringLiteral("Wireless Device"));
    core.start();
    // Paused at once, so the window's own steps run alone.
    core.stopDiscovery();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *list = form.findChild<QTableView *>(QStringLiteral("lvDevices"));
    auto *pin = form.findChild<QLineEdit *>(QStringLiteral("edPIN"));
    auto *port = form.findChild<QLineEdit *>(QStringLiteral("edPort"));
    auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    ASSERT_TRUE(list && pin && port && memo);
    // The PIN comes from btdefaults.ini; the slot shown below is the one the panel begins with.
    EXPECT_EQ(pin->text(), QStringLiteral("9427"));
    EXPECT_EQ(port->text(), QStringLiteral("1"));

    // "Discover": only the accepted device is listed; "All Device" shows both.
    auto *discover = form.findChild<QPushButton *>(QStringLiteral("btnDiscover"));
    discover->setFocus();
    QTest::keyClick(discover, Qt::Key_Space);
    // Exactly the scenario's discoveryMs, so the search has just ended.
    scheduler.advance(8000);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Address"));
    // No address is cut.
    EXPECT_GE(list->columnWidth(0),
              list->fontMetrics().horizontalAdvance(list->model()->index(0, 0).data().toString()));
    ASSERT_TRUE(tabTo(QStringLiteral("chkAllDevice")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // No time has passed since the box was ticked: the second row comes from the discovery already
    // done, not from a new one.
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 1).data().toString(), QStringLiteral("NAME:9"));
    EXPECT_EQ(list->model()->index(1, 2).data().toString(), QStringLiteral("No"));

    // The PIN typed in the field pairs the device.
    ASSERT_TRUE(tabTo(QStringLiteral("edPIN")));
    // Selected first, so the typed digits replace 9427 instead of being added to it. The device
    // accepts 1111.
    pin->selectAll();
    QTest::keyClicks(pin, QStringLiteral("1111"));
    EXPECT_EQ(core.pin(), QStringLiteral("1111"));

    // Down to the second row, then "PairOpen".
    list->setFocus();
    // Rows count from 0 and there are two, so two presses end on row 1 whether or not a row was
    // current before.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(core.selectedRow(), 1);
    ASSERT_TRUE(tabTo(QStringLiteral("btnPairOpen")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Checked before time moves on: the button is locked as soon as the work begins and must be
    // free again after the 3 seconds below.
    EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("btnPairOpen"))->isEnabled());
    scheduler.advance(3000);
    EXPECT_EQ(form.statusText(), QStringLiteral("(00:11:22:33:44:02)  open 45"));
    EXPECT_EQ(list->model()->index(1, 3).data().toString(), QStringLiteral("45"));
    EXPECT_EQ(list->model()->index(1, 2).data().toString(), QStringLiteral("Yes"));
    EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("btnPairOpen"))->isEnabled());
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Com 45 PortAfterOpen ok")));

    // The log starts over once it holds more than a hundred lines.
    for (int i = 0; i < 120; ++i)
        core.discover();
    // Lines are one more than line breaks. 101 and not 100, because the panel tests the size
    // before it adds a line.
    EXPECT_LE(memo->toPlainText().count(QLatin1Char('\n')) + 1, 101);
    ASSERT_TRUE(tabTo(QStringLiteral("btnClearMemo")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(memo->toPlainText().isEmpty());

    // Goes through closeEvent(), which must end the core: its ports are closed and the device
    // paired in this session is unpaired.
    form.close();
    EXPECT_TRUE(core.exited());
    EXPECT_TRUE(bt.openPorts().isEmpty());
    EXPECT_TRUE(bt.calls().contains(QStringLiteral("unpair (00:11:22:33:44:02)")));
}
