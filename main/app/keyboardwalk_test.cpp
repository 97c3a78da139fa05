// The program's windows as created at start-up, worked with the keyboard
// alone: the main window's tiles, the patient register, the review window's
// pages and chart cursor. In English, German (another date order) and both
// Chinese scripts.
#include "programwindows.h"

#include "core/database/tdm.h"
#include "core/settings/language.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "screenpictures.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/fakevolumes.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace tl;
namespace td = tl::review::testdata;

namespace {

QWidget *focus() { return QApplication::focusWidget(); }

// Tab until the control of that name has the focus (at most a window's worth).
bool tabTo(const char *name)
{
    QStringList path;
    for (int i = 0; i < 80; ++i) {
        if (focus() && focus()->objectName() == QLatin1String(name))
            return true;
        path << (focus() ? focus()->objectName() : QStringLiteral("(none)"));
        QTest::keyClick(focus(), Qt::Key_Tab);
    }
    ADD_FAILURE() << "Tab never reached " << name << " by " << path.join(QLatin1Char(' ')).toStdString();
    return false;
}

void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(focus(), k, m); }

// With TL_SCREENSHOT_DIR set, a picture of the window as the keys left it.
void picture(QWidget *w, const QString &name)
{
    if (const QByteArray folder = qgetenv("TL_SCREENSHOT_DIR"); !folder.isEmpty())
        tl::testing::savePicture(w, QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Gives the window the keyboard, as a window manager would on a desktop
// (offscreen, or Xvfb without a window manager, nobody else does).
bool activate(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Presses a key that opens a modal window, and works in it from its own loop.
void inModal(Qt::Key opener, const std::function<void(QDialog &)> &work)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(activate(dialog)); // the window manager's part
        ran = true;
        work(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the keys did not close " << dialog->objectName().toStdString();
            dialog->close();
        }
    });
    QWidget *window = QApplication::activeWindow();
    key(opener);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(activate(window)); // back to the opener, as on a desktop
}

struct Walk {
    int language;
    const char *typedBirth;
};

void PrintTo(const Walk &w, std::ostream *os) { *os << "language " << w.language << ", birth " << w.typedBirth; }

class KeyboardWalk : public ::testing::TestWithParam<Walk>
{
};

} // namespace

TEST_P(KeyboardWalk, MainWindowRegisterAndReviewByKeysAlone)
{
    QTemporaryDir dir;
    core::AppGlobals g;
    tl::testing::setUpLanguage(g, dir.path(), QStringLiteral(TL_SHIPPED_LAN_DIR), GetParam().language);
    ASSERT_EQ(g.LanguageIndex, GetParam().language);
    platform::FakeSystemLanguage system;
    platform::FakePeers peers;
    platform::FakeMessages messages;
    platform::FakeScreen screen;
    platform::FakeDocumentOpener documents;
    platform::FakeProcesses processes;
    platform::FakeVolumes volumes;
    platform::FakeFileDialogs files;
    app::ProgramWindows windows({g, peers, messages, screen, system, documents, processes, volumes, files});
    windows.create();
    ASSERT_TRUE(windows.databaseReady());
    db::Database &db = windows.dataModule()->absDB_main;
    td::addPatient(db, 1, QStringLiteral("C-100"), QStringLiteral("Ann"));
    td::addRecord(db, g.paths.dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 9600));

    QWidget *main = windows.mainWindow();
    main->show();
    ASSERT_TRUE(activate(main));
    ASSERT_EQ(focus()->objectName(), QStringLiteral("SBtn_Patient"));
    const QString lang = QString::fromLatin1(GetParam().language == 2   ? "en"
                                             : GetParam().language == 6 ? "de"
                                             : GetParam().language == 1 ? "cn"
                                                                        : "tw");
    picture(main, QStringLiteral("walk_main_") + lang);

    // The register: New, a patient typed field by field with Enter, saved.
    inModal(Qt::Key_Return, [&](QDialog &reg) {
        EXPECT_EQ(reg.objectName(), QStringLiteral("Form_Patient"));
        ASSERT_TRUE(tabTo("SBtnAdd"));
        key(Qt::Key_Space);
        EXPECT_EQ(focus()->objectName(), QStringLiteral("edtID"));
        QTest::keyClicks(focus(), QStringLiteral("k-7"));
        key(Qt::Key_Return);
        QTest::keyClicks(focus(), QStringLiteral("Kay"));
        key(Qt::Key_Return);
        EXPECT_EQ(focus()->objectName(), QStringLiteral("cboSex"));
        key(Qt::Key_Return);
        EXPECT_EQ(focus()->objectName(), QStringLiteral("dtpBirth"));
        QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus(), QLatin1String(GetParam().typedBirth));
        key(Qt::Key_Return);
        picture(&reg, QStringLiteral("walk_register_") + lang);
        ASSERT_TRUE(tabTo("SBtnOk"));
        key(Qt::Key_Space); // both questions: Yes
        key(Qt::Key_Escape);
    });
    EXPECT_EQ(db.scalar(QStringLiteral("select Name from Patient_Table where CaseID='K-7'")).toString(),
              QStringLiteral("Kay"));
    const double birthday =
        db.scalar(QStringLiteral("select Birthday from Patient_Table where CaseID='K-7'")).toDouble();
    EXPECT_EQ(toQDateTime(birthday).date(), QDate(1958, 3, 14));

    // The review: from the Patients tile to the Review tile, page 1, the
    // trend drawn, its cursor moved.
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Right);
    EXPECT_EQ(focus()->objectName(), QStringLiteral("SBtn_Review"));
    inModal(Qt::Key_Space, [&](QDialog &review) {
        EXPECT_EQ(review.objectName(), QStringLiteral("Form_Review"));
        auto *pages = review.findChild<QTabWidget *>(QStringLiteral("Page_record"));
        ASSERT_TRUE(tabTo("DBGrid1"));
        key(Qt::Key_Home); // Ann, who has a record
        key(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 1);
        ASSERT_TRUE(tabTo("SBtn_Spo2ADraw"));
        key(Qt::Key_Space);
        ASSERT_TRUE(tabTo("Chart1"));
        auto *time = review.findChild<QLabel *>(QStringLiteral("lblDateSpo2Val"));
        key(Qt::Key_Home);
        const QString first = time->text();
        for (int i = 0; i < 20; ++i)
            key(Qt::Key_Right);
        EXPECT_NE(time->text(), first);
        picture(&review, QStringLiteral("walk_review_") + lang);
        key(Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 0);
        key(Qt::Key_Escape);
    });
    // The two save questions were the only boxes.
    ASSERT_EQ(messages.count(), 2) << messages.last().text.toStdString();
    EXPECT_EQ(messages.shown[0].text, g.texts.infoConfirm);
    EXPECT_EQ(messages.shown[1].text, g.texts.infoConfirm2);
    main->hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyboardWalk,
                         ::testing::Values(Walk{2, "1958/03/14"}, Walk{6, "14.03.1958"}, Walk{1, "1958-3-14"},
                                           Walk{3, "19580314"}),
                         [](const auto &p) {
                             return std::string(p.param.language == 2   ? "English"
                                                : p.param.language == 6 ? "German"
                                                : p.param.language == 1 ? "Chinese"
                                                                        : "TraditionalChinese");
                         });
