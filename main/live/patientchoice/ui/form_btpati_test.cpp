/*
 * Runs the patient choice window as a modal dialog over a test database and drives it with
 * simulated keys, clicks and wheel turns. A test builds a BtPatiFixture, adds patients, writes a
 * device to dev.ini where one matters, and hands its steps to exec(), which runs them inside the
 * dialog's own event loop. What the window opens is recorded as texts in opened; what it keeps for
 * receiving is read from the globals g that both share. Patients are numbered from 1 in the order
 * they are added, and the expected index numbers rest on that.
 */
#include "live/patientchoice/ui/form_btpati.h"

#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "core/settings/globals.h"

#include <tl/workerfiles.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "windowchecks.h"
#include "shippedlan.h"
#include "wheel.h"

using namespace tl;

namespace {

// Members are destroyed in reverse order, so form goes before g and the database it refers to;
// keep it declared after them. The language number and the file belong together: 2 with
// English.ini, 6 with German.ini.
struct BtPatiFixture {
    explicit BtPatiFixture(int language = 2, const char *lanFile = "English.ini")
    {
        EXPECT_EQ(dm.dm->DataModuleCreate(), core::TDM::Result::Ready);
        g.paths = AppPaths::forAppDir(app.path());
        // QFile::copy creates no folders, so the language folder has to exist before the copy
        // below.
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = language;
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/") + QLatin1String(lanFile),
                    g.paths.lanDir + QLatin1Char('/') + QLatin1String(lanFile));
        form = std::make_unique<live::TForm_BTPati>(g, dm.dm->absDB_main);
        form->showLiveWindow = [this] { opened << QStringLiteral("live"); };
        form->showSimpleDisplay = [this] { opened << QStringLiteral("simple"); };
        // Records the patient number at the moment of the call, so "register:1" means the register
        // was opened for patient 1 and "register:0" for none.
        form->showPatientRegister = [this] {
            opened << QStringLiteral("register:") + QString::number(g.SelPatientIndexNo);
        };
    }

    // Both heights are stored, 170 and 67, so that a test can tell from the cell which unit is
    // shown.
    void add(const QString &caseId, const QString &name)
    {
        db::PatientRepository(dm.dm->absDB_main)
            .addPatient({{QStringLiteral("CaseID"), caseId},
                         {QStringLiteral("Name"), name},
                         {QStringLiteral("Height"), 170},
                         {QStringLiteral("Height_in"), 67}});
    }
    // ASSERT_TRUE needs a function that returns void, and its failure leaves only this helper: the
    // calling test goes on.
    void device(const char *name, int com)
    {
        ASSERT_TRUE(workerfiles::writeDevice(g.paths.app(QStringLiteral("/dev.ini")),
                                             {QString::fromUtf8(name), com, QStringLiteral("(00:11:22:33:44:55)")}));
    }
    // Shows the window modally, as the connection window does, and runs the keys.
    void exec(const std::function<void()> &keys)
    {
        // Has to be queued before form->exec(), which blocks until the dialog closes; the zero
        // timer fires once the dialog's event loop runs. The window is made active first because
        // hasFocus() is true only in the active window.
        QTimer::singleShot(0, form.get(), [this, keys] {
            form->activateWindow();
            QApplication::setActiveWindow(form.get());
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
            keys();
            // Keys that received or escaped have already closed the window. Otherwise it is closed
            // here, or exec() would never return; this also holds after a failed ASSERT in keys,
            // which leaves only that lambda.
            if (form->isVisible())
                form->reject();
        });
        form->exec();
    }
    QString cell(int row, int column) const { return form->DBGrid_Pati->model()->index(row, column).data().toString(); }

    core::testing::DmFixture dm;
    QTemporaryDir app;
    core::AppGlobals g;
    std::unique_ptr<live::TForm_BTPati> form;
    QStringList opened;
};

// The window starts on the newest patient, C-2, and Up moves to Ada. The kept number must
// therefore be 1 and not 2, which shows that the row current at Return counts, not the one at the
// start.
TEST(FormBTPati, EnterReceivesForTheNewestPatientAndOpensTheLiveWindow)
{
    BtPatiFixture f;
    f.add(QStringLiteral("C-1"), QStringLiteral("Ada"));
    f.add(QStringLiteral("C-2"), QStringLiteral("Émilie du Châtelet"));
    f.device("TZ-93E", 4);
    f.exec([&] {
        EXPECT_EQ(f.form->windowTitle(), QStringLiteral("Choose the patient"));
        EXPECT_EQ(f.form->DBGrid_Pati->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
        EXPECT_EQ(f.form->lblCaseID->text(), QStringLiteral("C-2"));
        EXPECT_TRUE(f.form->DBGrid_Pati->hasFocus());
        QTest::keyClick(f.form->DBGrid_Pati, Qt::Key_Up); // Ada
        EXPECT_EQ(f.form->lblCaseID->text(), QStringLiteral("C-1"));
        QTest::keyClick(f.form->DBGrid_Pati, Qt::Key_Return);
    });
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("live")});
    EXPECT_EQ(f.form->result(), QDialog::Accepted);
    EXPECT_EQ(f.g.RxPatientIndexNo, 1);
    EXPECT_EQ(f.g.RxPatientName, QStringLiteral("Ada"));
    EXPECT_EQ(f.g.RxPatientCaseID, QStringLiteral("C-1"));
    EXPECT_EQ(f.g.BTName, QStringLiteral("TZ-93E"));
    EXPECT_EQ(f.g.BTComm, 4);
}

// The device name alone decides the display here: the same kind of patient with "TZ-93E" opens the
// live window. Receiving goes through the button this time, reached by Tab and pressed with Space.
TEST(FormBTPati, TheSimpleDeviceGoesToTheSimpleDisplayAndEscapeClosesWithoutReceiving)
{
    BtPatiFixture f;
    f.add(QStringLiteral("C-1"), QStringLiteral("Ada"));
    f.device("quenlart wireless", 6);
    f.exec([&] {
        QTest::keyClick(f.form->DBGrid_Pati, Qt::Key_Tab);
        EXPECT_TRUE(f.form->BitBtn_Rec->hasFocus());
        QTest::keyClick(f.form->BitBtn_Rec, Qt::Key_Space);
    });
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("simple")});

    // The same window is shown a second time, so the traces of the first run are wiped. 9 is the
    // number of no patient, so the 0 expected after Escape can only have been written by the
    // window.
    f.opened.clear();
    f.g.RxPatientIndexNo = 0;
    f.g.SelPatientIndexNo = 9;
    f.exec([&] { QTest::keyClick(f.form.get(), Qt::Key_Escape); });
    EXPECT_TRUE(f.opened.isEmpty());
    EXPECT_EQ(f.form->result(), QDialog::Rejected);
    EXPECT_EQ(f.g.RxPatientIndexNo, 0);
    EXPECT_EQ(f.g.SelPatientIndexNo, 0);
}

// A first start: no patient yet. The window says that a patient is added in
// the register, and Enter opens it; the patient added there is listed and
// can be received for at once.
TEST(FormBTPati, WithoutPatientsItSaysWhereOneIsAddedAndEnterOpensTheRegister)
{
    BtPatiFixture f;
    // Stands in for the register: it notes the selected number before adding, then refreshes the
    // list as the real register does on closing. The number is 0 because no row was current.
    f.form->showPatientRegister = [&] {
        f.opened << QStringLiteral("register:") + QString::number(f.g.SelPatientIndexNo);
        f.add(QStringLiteral("C-1"), QStringLiteral("Ada"));
        f.form->RefreshPatientGrid();
    };
    f.device("TZ-93E", 4);
    f.exec([&] {
        EXPECT_FALSE(f.form->BitBtn_Rec->isEnabled());
        EXPECT_TRUE(f.form->lblNoPatient->isVisible());
        EXPECT_TRUE(f.form->lblNoPatient->text().contains(QLatin1String("patient register")))
            << f.form->lblNoPatient->text().toStdString();
        // With no row to act on, the focus starts on the register button instead of the grid,
        // which is what lets a plain Enter open the register.
        EXPECT_TRUE(f.form->BitBtn_file->hasFocus());
        QTest::keyClick(f.form->BitBtn_file, Qt::Key_Return);
        EXPECT_FALSE(f.form->lblNoPatient->isVisible());
        EXPECT_TRUE(f.form->BitBtn_Rec->isEnabled());
        EXPECT_EQ(f.form->lblCaseID->text(), QStringLiteral("C-1"));
        QTest::keyClick(f.form->DBGrid_Pati, Qt::Key_Return);
    });
    EXPECT_EQ(f.opened, (QStringList{QStringLiteral("register:0"), QStringLiteral("live")}));
    EXPECT_EQ(f.g.RxPatientName, QStringLiteral("Ada"));
}

// The numbers are Zoé 1, Ada 2 and Marie 3. Sorting by name moves Marie from row 2 to row 1, so a
// window that kept the row instead of the patient would end on Zoé.
TEST(FormBTPati, TitleClicksSortAndKeepThePatientAndOnlyACellDoubleClickOpensTheRegister)
{
    BtPatiFixture f;
    f.add(QStringLiteral("C-3"), QStringLiteral("Zoé"));
    f.add(QStringLiteral("C-1"), QStringLiteral("Ada"));
    f.add(QStringLiteral("C-2"), QStringLiteral("Marie"));
    f.exec([&] {
        QHeaderView *header = f.form->DBGrid_Pati->horizontalHeader();
        // Header and grid are scroll areas whose viewport receives the mouse, so points are in
        // viewport coordinates and the events are sent there.
        const QPoint nameTitle(header->sectionViewportPosition(1) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameTitle);
        EXPECT_EQ(f.cell(0, 1), QStringLiteral("Ada"));
        EXPECT_EQ(f.cell(2, 1), QStringLiteral("Zoé"));
        EXPECT_EQ(f.form->currentIndexNo(), 3); // Marie stays the current patient
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameTitle);
        EXPECT_EQ(f.cell(0, 1), QStringLiteral("Zoé"));
        // A double click on a title opens nothing.
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, nameTitle);
        EXPECT_TRUE(f.opened.isEmpty());
        // On a patient it opens the register for that patient.
        QTableView *grid = f.form->DBGrid_Pati;
        // Row 0 has to hold Zoé still, after the double click on the title; she was added first,
        // hence the expected "register:1".
        const QPoint zoe = grid->visualRect(grid->model()->index(0, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, zoe);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, zoe);
        EXPECT_EQ(f.opened, QStringList{QStringLiteral("register:1")});
        // The register closed on a new patient: the list shows it.
        f.add(QStringLiteral("C-4"), QStringLiteral("Ève"));
        // The refresh comes first: locate(4) can only find the fourth patient once the list has
        // been read again.
        f.form->RefreshPatientGrid();
        f.form->locate(4);
        EXPECT_EQ(f.form->lblCaseID->text(), QStringLiteral("C-4"));
    });
}

// One wheel notch, one patient, never past the first or the last.
TEST(FormBTPati, TheWheelMovesOnePatient)
{
    BtPatiFixture f;
    const char *names[] = {"Ada", "Marie", "Zoé"}; // C-1 to C-3
    for (int i = 0; i < 3; ++i)
        f.add(QStringLiteral("C-%1").arg(i + 1), QString::fromUtf8(names[i]));
    f.exec([&] {
        using tl::testing::WheelTurn;
        // The first and fourth turns push against an end and must leave the patient unchanged; the
        // last one shows that the wheel still works after that.
        const struct {
            WheelTurn turn;
            const char *caseId;
        } turns[] = {{WheelTurn::TowardsUser, "C-3"}, // the newest is current at the start, the last row
                     {WheelTurn::AwayFromUser, "C-2"},
                     {WheelTurn::AwayFromUser, "C-1"},
                     {WheelTurn::AwayFromUser, "C-1"},
                     {WheelTurn::TowardsUser, "C-2"}};
        for (const auto &t : turns) {
            tl::testing::turnWheel(f.form->DBGrid_Pati->viewport(), t.turn);
            EXPECT_EQ(f.form->lblCaseID->text(), QLatin1String(t.caseId));
        }
    });
}

TEST(FormBTPati, UnitsAndLanguageFollowTheSettings)
{
    BtPatiFixture f(6, "German.ini");
    // Set after the window was built but before it is shown, so the window must not settle the
    // unit in its constructor. Column 6 then shows Height_in, 67 and not 170.
    f.g.para.paraunit = true;
    f.add(QStringLiteral("C-1"), QStringLiteral("Jürgen"));
    f.exec([&] {
        EXPECT_EQ(f.form->windowTitle(), QStringLiteral("Patienten wählen"));
        EXPECT_EQ(f.form->BitBtn_Rec->text(), QStringLiteral("Drahtlos empfangen"));
        QTableView *grid = f.form->DBGrid_Pati;
        EXPECT_TRUE(grid->isColumnHidden(2));
        EXPECT_TRUE(grid->isColumnHidden(5));
        EXPECT_FALSE(grid->isColumnHidden(6));
        EXPECT_EQ(f.cell(0, 6), QStringLiteral("67"));
    });
}

// In all seven languages: every text whole and translated, and every control
// reached by Tab once round, the grid first.
TEST(FormBTPati, EveryTextFitsIsTranslatedAndTabReachesEveryControlInSevenLanguages)
{
    // Kept across the languages and handed to each textCheck() call. There are two because the
    // empty window shows a hint that the filled one does not.
    tl::testing::ShownTexts english, englishEmpty;
    for (const auto &c : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(c.file);
        // A new fixture for each language gives an empty register again, which the hint needs.
        BtPatiFixture f(c.index, c.file);
        tl::testing::setUpLanguage(f.g, f.app.path(), tl::testing::shippedLanDir(), c.index);
        // A first start's hint is whole and translated too.
        f.exec([&] {
            ASSERT_TRUE(f.form->lblNoPatient->isVisible());
            EXPECT_EQ(tl::testing::textCheck(f.form.get(), c, englishEmpty), "");
            // Pictures are saved only when the variable is set. The file name takes the part
            // before the first dot: English.ini gives btpati_empty_English.png.
            if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
                tl::testing::savePicture(
                    f.form.get(),
                    QString::fromLocal8Bit(dir)
                        + QStringLiteral("/btpati_empty_%1.png").arg(QString::fromLatin1(c.file).section('.', 0, 0)));
        });
        // Added between two showings of one window, so the second showing must read the patients
        // again.
        f.add(QStringLiteral("C-1"), QStringLiteral("Ada"));
        f.exec([&] {
            EXPECT_EQ(tl::testing::textCheck(f.form.get(), c, english), "");
            if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
                tl::testing::savePicture(
                    f.form.get(),
                    QString::fromLocal8Bit(dir)
                        + QStringLiteral("/btpati_%1.png").arg(QString::fromLatin1(c.file).section('.', 0, 0)));
            // tabCycle() is expected to list the grid first, so the focus has to be there before
            // it starts.
            ASSERT_TRUE(f.form->DBGrid_Pati->hasFocus());
            EXPECT_EQ(tl::testing::tabCycle(),
                      (QStringList{"DBGrid_Pati", "BitBtn_Rec", "BitBtn_file", "BitBtn_quit"}));
        });
    }
}

} // namespace
