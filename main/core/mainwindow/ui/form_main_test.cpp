/*
 * Checks the home screen's button wiring, texts, layout, close sequence and keyboard focus, and
 * the about box on a nearly full disk. The fixture gives each test its own temporary program
 * folder, globals and fakes, so nothing carries over from one test to the next. Most tests build
 * the window, hand it links whose lambdas count or record the calls, and then call a handler
 * directly or send clicks and keys. What the program would have told or asked the user is read
 * back from the messages fake. Links have to be set before the action under test, because a
 * missing link leads to a message instead of a call.
 */
#include "core/mainwindow/ui/form_about.h"
#include "core/mainwindow/ui/form_main.h"
#include "core/mainwindow/ui/clicklabel.h"
#include "core/settings/globals.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakevolumes.h"
#include "shippedlan.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tl::core;
using namespace tl::platform;

namespace {

struct MainWindowTest : ::testing::Test {
    QTemporaryDir dir;
    AppGlobals g;
    FakeMessages messages;
    FakePeers peers;
    FakeDocumentOpener documents;
    FakeProcesses processes;

    void SetUp() override
    {
        g.paths = tl::AppPaths::forAppDir(dir.path());
        // QFile::copy does not create folders, so without this the language file would not arrive
        // and the German texts checked below would be missing.
        QDir().mkpath(g.paths.lanDir);
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/German.ini"),
                    g.paths.lan(QStringLiteral("/German.ini")));
        // This index goes with the German.ini copied above; the two have to change together.
        g.LanguageIndex = 6;
        g.MainTitle = QStringLiteral("Tessaloom");
    }
    // Hands out references to the fixture's fakes, which outlive the window because each test
    // holds it as a local variable.
    MainWindowServices services() { return {messages, peers, documents, processes}; }
};

} // namespace

TEST_F(MainWindowTest, ShowAppliesTheTextsAndLabelsActLikeTheirButtons)
{
    TForm_Main w(g, services());
    int patient = 0;
    // Optional, so that a hint that was never set can be told apart from one that was set to
    // false.
    std::optional<bool> hint;
    MainWindowLinks links;
    links.showPatient = [&] { ++patient; };
    links.setPatientPickerHint = [&](bool on) { hint = on; };
    w.setLinks(links);
    g.SelPatientIndexNo = 9;
    w.FormShow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tessaloom ( V6.1.0.0 )"));
    EXPECT_EQ(w.labels[0]->text(), QStringLiteral("Patienten"));
    EXPECT_EQ(w.buttons[0]->toolTip(), QStringLiteral("Patienten"));
    EXPECT_EQ(w.labels[5]->text(), QStringLiteral("HID Download"));
    EXPECT_EQ(w.mnu_about->text(), QStringLiteral("Über"));
    EXPECT_FALSE(w.mnu_update->isEnabled()); // no updater in the folder
    EXPECT_FALSE(w.mnu_USBdrv->isEnabled()); // no driver installer
    EXPECT_TRUE(QFileInfo(g.paths.tempDir()).isDir());

    // Set to 9 again, so that the 0 expected below must come from the click and not from FormShow.
    g.SelPatientIndexNo = 9;
    emit w.labels[0]->clicked();
    EXPECT_EQ(patient, 1);
    EXPECT_EQ(g.SelPatientIndexNo, 0);
    EXPECT_EQ(hint, std::optional<bool>(false));
    // The label's click made the count 1 and the button's own click makes it 2, which shows that
    // both lead to the same handler.
    w.buttons[0]->click();
    EXPECT_EQ(patient, 2);
    // Buttons whose windows are not there yet say so, and do nothing else.
    g.texts.notInBuild = QStringLiteral("notInBuild");
    for (auto *b : w.buttons) {
        if (b->objectName() != QStringLiteral("SBtn_Exit") && b->objectName() != QStringLiteral("SBtn_Help"))
            b->click();
    }
    // The loop also clicks the patient button, the one with a link, so its count goes from 2 to 3
    // while the unlinked ones only add messages.
    EXPECT_EQ(patient, 3);
    EXPECT_GT(messages.count(), 0);
    for (const auto &shown : messages.shown)
        EXPECT_EQ(shown.text, QStringLiteral("notInBuild"));
}

TEST_F(MainWindowTest, AButtonWithoutItsWindowSaysSo)
{
    TForm_Main w(g, services());
    w.FormShow();
    // Set after FormShow, so that the texts applied there cannot replace it.
    g.texts.notInBuild = QStringLiteral("not in this build");
    // Counting from here keeps messages shown during FormShow out of the comparison.
    const int before = messages.count();
    w.SBtn_ReviewClick(); // no review window linked
    ASSERT_EQ(messages.count(), before + 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("not in this build"));
    w.SBtn_HidSetupClick();
    EXPECT_EQ(messages.count(), before + 2);
}

TEST_F(MainWindowTest, ResizeLaysTheButtonsOut)
{
    TForm_Main w(g, services());
    // The window is never shown, so the panel gets its size directly and the handler is called by
    // hand.
    w.Panel_m->resize(1045, 606);
    w.FormResize();
    EXPECT_EQ(w.buttons[0]->pos(), QPoint(7, 95));
    // The last button is four columns right of the first: 835 - 7 = 828 pixels, or 207 a column.
    EXPECT_EQ(w.buttons[9]->pos(), QPoint(835, 350));
    // The label shares its button's left edge and starts at 350 + 160 - 43 = 467, which is 117
    // pixels below the button's top.
    EXPECT_EQ(w.labels[9]->pos(), QPoint(835, 350 + 160 - 43));
}

TEST_F(MainWindowTest, CloseAsksFirst)
{
    TForm_Main w(g, services());
    int closed = 0;
    MainWindowLinks links;
    links.closeDatabase = [&] { ++closed; };
    w.setLinks(links);
    // Only one answer is queued: the first close takes the No and must leave the database open,
    // and the second runs on the fake's own answer, which lets it through.
    messages.answers.enqueue(IMessages::Answer::No);
    EXPECT_FALSE(w.FormCloseQuery());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(w.FormCloseQuery());
    EXPECT_EQ(closed, 1);
}

TEST_F(MainWindowTest, AnAgreedUpdateEndsWithoutTheExitQuestion)
{
    TForm_Main w(g, services());
    int closed = 0;
    MainWindowLinks links;
    links.closeDatabase = [&] { ++closed; };
    w.setLinks(links);
    w.show();
    w.endWithoutExitQuestion();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.shown.isEmpty());
    // UpdateHandshake::answered() runs its closeDatabase hook before terminate, so closing here as
    // well would do it twice.
    EXPECT_EQ(closed, 0) << "the update path closed the database itself";
}

TEST_F(MainWindowTest, AboutBoxWithTooLittleSpace)
{
    FakeVolumes volumes;
    volumes.setSpace(g.paths.appDir, 1000LL * 1024 * 1024, 100LL * 1024 * 1024);
    g.AppVersion = QStringLiteral("6.1.0.0");
    TForm_About about(g, volumes);
    about.FormShow();
    EXPECT_EQ(about.Lbl_Num->text(), QStringLiteral("0M"));
    EXPECT_EQ(about.Gg_void->progress(), 0);
    // The dialog itself is never shown, so isVisible() would be false either way; isHidden() tells
    // whether the label was hidden explicitly.
    EXPECT_FALSE(about.Lab_Warning->isHidden());
    EXPECT_EQ(about.lblVersion1->text(), QStringLiteral("V6"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Über Tessaloom"));
}

TEST_F(MainWindowTest, TilesAreAFocusChainThatEnterAndSpaceOpen)
{
    TForm_Main w(g, services());
    QStringList opened;
    MainWindowLinks links;
    links.showPatient = [&] { opened << QStringLiteral("patient"); };
    links.showDownload = [&] { opened << QStringLiteral("download"); };
    links.showReview = [&] { opened << QStringLiteral("review"); };
    links.showEventSet = [&] { opened << QStringLiteral("eventset"); };
    w.setLinks(links);
    w.resize(1045, 606);
    w.show();
    // QApplication::focusWidget() is null while no window of the program is active, so the steps
    // must wait for activation.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.buttons[0]); // the first tile has the focus at start
    struct Step {
        Qt::Key key;
        size_t focus;       // the tile with the focus after the key
        const char *opened; // what the key opened, if anything
    } steps[] = {
        {Qt::Key_Return, 0, "patient"}, {Qt::Key_Tab, 1, nullptr},      {Qt::Key_Space, 1, "download"},
        {Qt::Key_Down, 6, nullptr},     {Qt::Key_Enter, 6, "eventset"}, {Qt::Key_Up, 1, nullptr},
        {Qt::Key_Right, 2, nullptr},    {Qt::Key_Tab, 3, nullptr},      {Qt::Key_Tab, 4, nullptr},
        {Qt::Key_Space, 4, "review"},   {Qt::Key_Tab, 5, nullptr},      {Qt::Key_Left, 4, nullptr},
    };
    // The steps build on each other, each starting at the tile where the last one ended. Down and
    // Up move by a row of five, from 1 to 6 and back, while Tab and Left also cross the row's end,
    // from 4 to 5 and back.
    for (const Step &s : steps) {
        opened.clear();
        QTest::keyClick(QApplication::focusWidget(), s.key);
        EXPECT_EQ(QApplication::focusWidget(), w.buttons[s.focus]) << s.key;
        // Comparing the whole list also catches a key that opens its window twice, or a move that
        // opens something.
        EXPECT_EQ(opened, s.opened ? QStringList{QLatin1String(s.opened)} : QStringList{}) << s.key;
    }
    // The tile with the focus looks different from the others.
    const QImage focused = w.buttons[4]->grab().toImage();
    const QImage other = w.buttons[3]->grab().toImage();
    // The last step, Left, ended on tile 4, so tile 3 is the one without focus. The pixel compared
    // lies at the left edge, at half height.
    EXPECT_NE(focused.pixel(1, focused.height() / 2), other.pixel(1, other.height() / 2));
}
