/*
 * Drives the sleep screener window against a simulated device on a fake HID bus, checking what the
 * user sees and what the device ends up holding. A Fixture shows the form, starts its search and
 * waits for the session; the tests then act on widgets found by object name. Two kinds of time are
 * involved: the search delay and the erase countdown follow the virtual scheduler, while the
 * session's answers need a real wait for its signals.
 */
#include "device/hidsetup/ui/form_hid.h"

#include "core/settings/globals.h"

#include "sleepscreenersim.h"
#include "shippedlan.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/virtualscheduler.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::hidsetup;

namespace {

struct Fixture {
    explicit Fixture(bool withDevice = true, sim::SleepScreenerSim::Fault fault = sim::SleepScreenerSim::Fault::None)
    {
        g.paths = AppPaths::forAppDir(app.path());
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = 2;
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"), g.paths.lanDir + "/English.ini");
        g.MainTitle = QStringLiteral("Tessaloom");
        g.texts.lblDelDev = QStringLiteral("Erase?");
        g.texts.lblDelOk = QStringLiteral("Erased.");
        g.texts.comErr = QStringLiteral("Communication error.");
        g.para.FormatDate = QStringLiteral("yyyy-MM-dd");
        if (withDevice) {
            // The simulator is on the bus with its fault set before the form exists, so the first
            // search and read already meet it.
            device = std::make_unique<sim::SleepScreenerSim>(hid.add(kSleepScreenerVendorId, 0x71));
            device->fault = fault;
        }
        form = std::make_unique<TForm_Hid>(g, hid, scheduler, messages);
        form->showSelect = [this] { ++selects; };
        form->show();
        scheduler.advance(1000); // the search starts a second after showing
        settle();
    }

    // Each wait ends at a state change or after 2 s, then the state is looked at again: 50 x 2 s =
    // 100 s at most. A session still Busy after that is left for the caller's checks to notice.
    void settle()
    {
        QSignalSpy changed(&form->session(), &SleepScreenerSession::stateChanged);
        for (int i = 0; i < 50 && form->session().state() == SleepScreenerSession::State::Busy; ++i)
            changed.wait(2000);
    }

    // Null when no child has both this type and this object name; the tests use the result
    // unchecked, so a widget renamed in the form must be renamed here.
    template <class W> W *child(const char *name) { return form->findChild<W *>(QLatin1String(name)); }

    // Members are destroyed in reverse order: the form goes first, while the device and all it was
    // built with still exist, and the temporary folder goes last.
    QTemporaryDir app;
    core::AppGlobals g;
    platform::FakeHidReports hid;
    platform::VirtualScheduler scheduler;
    platform::FakeMessages messages;
    std::unique_ptr<sim::SleepScreenerSim> device;
    std::unique_ptr<TForm_Hid> form;
    int selects = 0;
};

TEST(FormHid, ShowsTheDeviceAndCorrectsTheLimitsBeforeSending)
{
    Fixture f;
    EXPECT_TRUE(f.child<QWidget>("Panel_info")->isVisible());
    EXPECT_EQ(f.child<QLineEdit>("edtUserId")->text(), QStringLiteral("WARD 3"));
    EXPECT_EQ(f.child<QLineEdit>("edtDevTime")->text(), QStringLiteral("2026-12-17 04:30:05"));
    EXPECT_EQ(f.child<QLineEdit>("Edit_PrHigh")->text(), QStringLiteral("120"));
    EXPECT_TRUE(f.child<QLabel>("SBar_Dev0")->text().contains(QStringLiteral("KV-71 : SN0042")));
    EXPECT_FALSE(f.child<QPushButton>("SBtn_Search")->isEnabled());
    EXPECT_EQ(f.child<QPushButton>("SBtn_Search")->text(), QStringLiteral("Search"));

    f.child<QLineEdit>("Edit_Spo2Low")->clear();
    f.child<QLineEdit>("Edit_PrHigh")->setText(QStringLiteral("250"));
    // setText() bypasses a line edit's validator, so the letter is sent as a key press, the way
    // real typing arrives.
    QTest::keyClicks(f.child<QLineEdit>("Edit_PrLow"), QStringLiteral("x"));
    EXPECT_EQ(f.child<QLineEdit>("Edit_PrLow")->text(), QStringLiteral("50")); // no letters
    f.child<QPushButton>("SBtn_setAlert")->click();
    // Checked before settle(): the click itself corrects the fields, empty to 85 and 250 to 240,
    // without waiting for the device.
    EXPECT_EQ(f.child<QLineEdit>("Edit_Spo2Low")->text(), QStringLiteral("85"));
    EXPECT_EQ(f.child<QLineEdit>("Edit_PrHigh")->text(), QStringLiteral("240"));
    f.settle();
    EXPECT_EQ(f.device->items[2], 85);
    EXPECT_EQ(f.device->items[4], 240);

    f.child<QLineEdit>("edtUserId")->clear();
    f.child<QPushButton>("SBtn_setUserId")->click();
    f.settle();
    // An emptied user id reaches the device as one space, not as no bytes.
    EXPECT_EQ(f.device->userId, QByteArray(" "));
}

TEST(FormHid, NothingFoundOffersSearchAgain)
{
    Fixture f(false);
    f.scheduler.advance(2000);
    EXPECT_FALSE(f.child<QWidget>("Panel_info")->isVisible());
    EXPECT_TRUE(f.child<QPushButton>("SBtn_Search")->isEnabled());
    EXPECT_EQ(f.child<QLabel>("lblState")->text(), QStringLiteral("No sleep screener found."));
}

// A silent device: one message for the whole information read.
TEST(FormHid, SilentDeviceGivesOneMessage)
{
    Fixture f(true, sim::SleepScreenerSim::Fault::Silence);
    // Lets events still queued run first, so that a second message would be counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(f.messages.shown.size(), 1);
    EXPECT_EQ(f.messages.shown[0].text, QStringLiteral("Communication error."));
    EXPECT_TRUE(f.child<QLineEdit>("edtUserId")->text().isEmpty());
}

TEST(FormHid, EraseAnsweredAndUnanswered)
{
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        Fixture f;
        f.device->answerErase = answered;
        QSemaphore requested;
        f.device->onErase = [&] { requested.release(); };
        // Queued ahead because the question is asked and answered inside click(); the checks after
        // it already see the erase under way.
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        f.child<QPushButton>("SBtn_DelRec")->click();
        EXPECT_TRUE(f.child<QLabel>("lblDelProc")->isVisible());
        EXPECT_FALSE(f.child<QPushButton>("SBtn_Search")->isEnabled());
        if (answered) {
            QSignalSpy done(&f.form->session(), &SleepScreenerSession::eraseFinished);
            ASSERT_TRUE(done.wait(5000));
            EXPECT_TRUE(f.child<QWidget>("Panel_info")->isVisible());
            EXPECT_EQ(f.messages.shown.constLast().text, QStringLiteral("Erased."));
        } else {
            // A wait in real time: the virtual clock must not move before the erase request has
            // reached the device.
            ASSERT_TRUE(requested.tryAcquire(1, 5000)); // the worker is waiting now
            f.scheduler.advance(10'000);
            // The countdown spans 50 s: after 10 s it shows 50 - 10 = 40, and the next 40 s bring
            // it to its end, where the label goes and Search is offered again.
            EXPECT_EQ(f.child<QLabel>("lblDelProc")->text(), QStringLiteral("00:00:40"));
            f.scheduler.advance(40'000);
            EXPECT_FALSE(f.child<QLabel>("lblDelProc")->isVisible());
            EXPECT_TRUE(f.child<QPushButton>("SBtn_Search")->isEnabled());
        }
    }
}

TEST(FormHid, DiskModeClosesAndOpensTheSelection)
{
    Fixture f;
    QSignalSpy disk(&f.form->session(), &SleepScreenerSession::diskMode);
    f.child<QPushButton>("SBtn_Upload")->click();
    ASSERT_TRUE(disk.wait(5000));
    EXPECT_EQ(f.selects, 1);
    EXPECT_FALSE(f.form->isVisible());
}

} // namespace

namespace {

// Keyboard only: type a limit, Tab to Set, Enter; Esc closes the window and
// with it the device.
TEST(FormHid, KeyboardOnly)
{
    Fixture f;
    // focusWidget() is null unless a window of the application is active, and Tab needs a focus to
    // move.
    QApplication::setActiveWindow(f.form.get());
    auto *prHigh = f.child<QLineEdit>("Edit_PrHigh");
    prHigh->setFocus();
    // Typing then replaces the 120 shown; without the selection the digits would be added to it.
    prHigh->selectAll();
    QTest::keyClicks(prHigh, QStringLiteral("250"));
    QTest::keyClick(prHigh, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.child<QPushButton>("SBtn_setAlert"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(prHigh->text(), QStringLiteral("240"));
    f.settle();
    EXPECT_EQ(f.device->items[4], 240);
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_FALSE(f.hid.devices.constLast()->open);
}

} // namespace
