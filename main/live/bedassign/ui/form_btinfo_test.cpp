/*
 * Drives the bed list dialog through its real widgets, over a test database, with fake message
 * boxes and with callbacks that play the monitor and the patient register. A test inserts its bed
 * rows first, because the dialog reads them as it is shown, then calls show with the clicks and
 * keys to play while the dialog is modal. What was stored and which messages appeared is checked
 * after show returns, when the dialog has closed.
 */
#include "live/bedassign/ui/form_btinfo.h"

#include "core/database/patients.h"
#include "core/database/schema.h"
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "shippedlan.h"
#include "wheel.h"
#include "windowchecks.h"

#include <tl/platform/fakedesktop.h>
#include <tl/platform/fakemessages.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Builds a dialog that is ready but not yet shown. Texts are read from g at show and when a
// message is needed, so a test can still change the language or the screen after construction.
struct BtInfoFixture {
    explicit BtInfoFixture(const tl::testing::ShippedLanguage &language = {2, "English.ini"})
    {
        EXPECT_EQ(dm.dm->DataModuleCreate(), core::TDM::Result::Ready);
        g.paths = AppPaths::forAppDir(app.path());
        // QFile::copy does not create directories, so the language directory has to exist before
        // the copy.
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = language.index;
        QFile::copy(tl::testing::shippedLanDir() + QLatin1Char('/') + QLatin1String(language.file),
                    g.paths.lanDir + QLatin1Char('/') + QLatin1String(language.file));
        g.texts.userInUsed = QStringLiteral("In use");
        g.texts.userSelOk = QStringLiteral("Assigned");
        g.texts.userRemove = QStringLiteral("Remove?");
        g.texts.sysInfo = QStringLiteral("Information");
        g.texts.sysWarn = QStringLiteral("Warning");
        form = std::make_unique<live::TForm_BtInfo>(g, db(), messages);
        form->showBedPatients = [this] { ++patientReads; };
        form->displayCountChanged = [this](int n) { counts << n; };
        // The register closes on the patient the test chose.
        form->showPatientRegister = [this] {
            // The dialog stores the current bed's patient in g just before this call. The answer
            // is given at once, so the panel already holds the chosen patient when the button's
            // click returns.
            registerOpenedOn = g.SelPatientIndexNo;
            form->patientRegisterClosed(registerAnswer);
        };
        // The order matters: the tests count on Ada being patient 1 and Bea patient 2.
        for (const char *name : {"Ada", "Bea"})
            db::PatientRepository(db()).addPatient(
                {{QStringLiteral("CaseID"), QStringLiteral("C-") + QLatin1String(name)},
                 {QStringLiteral("Name"), QString::fromLatin1(name)}});
    }

    db::Database &db() { return dm.dm->absDB_main; }
    // An indexNo of 0 is a bed without a patient. Calling this twice with the same bed gives that
    // bed two rows.
    void bedRow(int bed, bool connected, int indexNo = 0)
    {
        db().exec(QStringLiteral("insert into %1 (BedN, DevName, ConnectF, IndexNo) values (:bed, 'TZ-93E', :c, :p)")
                      .arg(db::quoted(db::table::BT)),
                  {{QStringLiteral("bed"), bed}, {QStringLiteral("c"), connected}, {QStringLiteral("p"), indexNo}});
    }
    // Sorting by bed and then rowid gives rows of the same bed a fixed order, so tests can compare
    // the whole list by position.
    QList<int> patientsOfBeds()
    {
        QList<int> out;
        QSqlQuery q =
            db().run(QStringLiteral("select IndexNo from %1 order by BedN, rowid").arg(db::quoted(db::table::BT)));
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
    void show(int bed, int bedsShown, const std::function<void()> &keys)
    {
        // showForBed blocks until the dialog closes, so the keys are queued beforehand and run
        // inside its event loop. An ASSERT that fails in keys leaves only that lambda; the reject
        // below still ends the loop, and it is skipped when the keys closed the dialog themselves.
        QTimer::singleShot(0, form.get(), [this, keys] {
            form->activateWindow();
            QApplication::setActiveWindow(form.get());
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
            keys();
            if (form->isVisible())
                form->reject();
        });
        form->showForBed(bed, bedsShown);
    }
    // Goes to whichever widget has the focus, so tab order is tested as a user meets it. It needs
    // an active window and so belongs inside show's keys.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    // The form keeps references to the database, g and messages, so it is declared after them and
    // destroyed before them.
    core::testing::DmFixture dm;
    QTemporaryDir app;
    core::AppGlobals g;
    platform::FakeMessages messages;
    std::unique_ptr<live::TForm_BtInfo> form;
    int patientReads = 0;
    QList<int> counts;
    int registerAnswer = 0;
    // Starts at -1 to tell a register that never opened from one opened on a bed without a
    // patient, which gives 0.
    int registerOpenedOn = -1;
};

TEST(FormBtInfo, OpensOnTheBedAndAssignsTheRegistersPatientByKeyboard)
{
    BtInfoFixture f;
    f.bedRow(1, true);
    f.bedRow(2, false);
    f.bedRow(3, false);
    f.bedRow(3, false);
    f.registerAnswer = 2; // Bea
    f.show(3, 4, [&] {
        EXPECT_EQ(f.form->windowTitle(), QStringLiteral("Beds and patients"));
        EXPECT_EQ(f.form->DBGrid_BT->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Bed"));
        EXPECT_EQ(f.form->lblBed->text(), QStringLiteral("Bed"));
        EXPECT_EQ(f.form->lblBedV->text(), QStringLiteral("3"));
        EXPECT_EQ(f.form->cboDisplay->currentText(), QStringLiteral("4"));
        EXPECT_TRUE(f.form->DBGrid_BT->hasFocus());
        f.key(Qt::Key_Tab);
        EXPECT_TRUE(f.form->SBtn_User->hasFocus());
        f.key(Qt::Key_Space);
        EXPECT_EQ(f.registerOpenedOn, 0); // bed 3 had no patient
        EXPECT_EQ(f.form->edtName->text(), QStringLiteral("Bea"));
        EXPECT_EQ(f.form->edtID->text(), QStringLiteral("C-Bea"));
        f.key(Qt::Key_Tab);
        EXPECT_TRUE(f.form->SBtnSave->hasFocus());
        f.key(Qt::Key_Return);
        // Row 2 is the first of bed 3's two rows, after beds 1 and 2; column 10 holds the
        // patient's name.
        EXPECT_EQ(f.form->DBGrid_BT->model()->index(2, 10).data().toString(), QStringLiteral("Bea"));
        EXPECT_EQ(f.form->lblBedV->text(), QStringLiteral("3")); // the refresh keeps the row
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
        EXPECT_FALSE(f.form->isVisible());
    });
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, QStringLiteral("Assigned (2)"));
    EXPECT_EQ(f.messages.last().caption, QStringLiteral("Information"));
    // Saving goes by bed number, so both rows of bed 3 take patient 2.
    EXPECT_EQ(f.patientsOfBeds(), (QList<int>{0, 0, 2, 2}));
    // A lower bound, since each refresh of the list counts and SBtn_User also refreshes before it
    // opens the register.
    EXPECT_GE(f.patientReads, 2); // at show and after the save
}

TEST(FormBtInfo, APatientOnAnotherConnectedBedIsRefusedAndNoPatientStoresNothing)
{
    BtInfoFixture f;
    f.bedRow(1, true, 1);
    f.bedRow(2, false);
    f.registerAnswer = 1;
    f.show(2, 4, [&] {
        // Patient 1 is already on bed 1, which is connected, so the save that follows is refused
        // and bed 2 stays empty.
        f.form->SBtn_User->click();
        f.form->SBtnSave->click();
        // No patient from the register: nothing stored, nothing said.
        f.registerAnswer = 0;
        f.form->SBtn_User->click();
        EXPECT_EQ(f.form->edtID->text(), QString());
        f.form->SBtnSave->click();
    });
    // Only the refusal is counted: the later save without a patient yields an empty text, and the
    // dialog shows no box for that.
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, QStringLiteral("In use ( Bed 1 ) !"));
    EXPECT_EQ(f.patientsOfBeds(), (QList<int>{1, 0}));
}

TEST(FormBtInfo, RemoveAsksFirstAndTheDisplayBoxTellsTheMonitor)
{
    BtInfoFixture f;
    f.bedRow(1, true, 1);
    f.bedRow(2, true, 2);
    f.show(2, 4, [&] {
        f.form->SBtnDel->click(); // Enter answers No
        // The answer must be queued before the click, because the question is asked and answered
        // within it.
        f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
        f.form->SBtnDel->click();
        // The refresh after the removal reads bed 2 again and fills the panel from its emptied
        // row.
        EXPECT_EQ(f.form->edtName->text(), QString());
        f.form->cboDisplay->setFocus();
        f.key(Qt::Key_Down);
    });
    // Both are the question itself; a removal that succeeds adds no message.
    EXPECT_EQ(f.messages.count(), 2);
    EXPECT_EQ(f.messages.last().caption, QStringLiteral("Warning"));
    EXPECT_EQ(f.patientsOfBeds(), (QList<int>{1, 0}));
    // One step down from 4 chooses 6. A single entry also shows that setting the box to 4 at show
    // was not reported as a choice.
    EXPECT_EQ(f.counts, QList<int>{6});
}

TEST(FormBtInfo, ACellClickShowsWhatABedFrameChangedAndTitleClicksSort)
{
    BtInfoFixture f;
    f.bedRow(1, true);
    f.bedRow(2, true);
    f.show(1, 2, [&] {
        // Written straight to the table, behind the dialog's back, so the list keeps its old row
        // until something refreshes it.
        f.db().exec(QStringLiteral("update BT_tmp set Name='Zoé' where BedN=2"));
        f.form->setBedTableChanged();
        QTableView *grid = f.form->DBGrid_BT;
        // The press makes bed 2 the current row and the release triggers the refresh, which keeps
        // that row. That is why the panel shows bed 2's new name afterwards.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
        EXPECT_FALSE(f.form->bedTableChanged());
        EXPECT_EQ(grid->model()->index(1, 10).data().toString(), QStringLiteral("Zoé"));
        EXPECT_EQ(f.form->edtName->text(), QStringLiteral("Zoé"));
        QHeaderView *header = grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        // The list opened with bed 1 first, so one click on the bed title turns the order round
        // and bed 2 moves from row 1 to row 0. The current row is found again by its bed number,
        // not by its position.
        EXPECT_EQ(grid->model()->index(0, 0).data().toInt(), 2);
        EXPECT_EQ(f.form->lblBedV->text(), QStringLiteral("2")); // still on bed 2
    });
}

// One wheel notch, one bed; at the last bed a further notch leaves the
// patient just chosen from the register in the panel, ready to be saved.
TEST(FormBtInfo, TheWheelMovesOneBedAndStopsAtTheLast)
{
    BtInfoFixture f;
    f.bedRow(1, true);
    f.bedRow(2, false);
    f.bedRow(3, false);
    f.registerAnswer = 2; // Bea
    f.show(1, 4, [&] {
        QWidget *grid = f.form->DBGrid_BT->viewport();
        using tl::testing::WheelTurn;
        tl::testing::turnWheel(grid, WheelTurn::TowardsUser);
        EXPECT_EQ(f.form->lblBedV->text(), QStringLiteral("2"));
        tl::testing::turnWheel(grid, WheelTurn::AwayFromUser);
        EXPECT_EQ(f.form->lblBedV->text(), QStringLiteral("1"));
        tl::testing::turnWheel(grid, WheelTurn::AwayFromUser); // already the first
        EXPECT_EQ(f.form->lblBedV->text(), QStringLiteral("1"));
        tl::testing::turnWheel(grid, WheelTurn::TowardsUser);
        tl::testing::turnWheel(grid, WheelTurn::TowardsUser);
        f.form->SBtn_User->click();
        ASSERT_EQ(f.form->edtName->text(), QStringLiteral("Bea"));
        // This notch must not select bed 3 again: that would refill the panel from the stored row,
        // which has no patient, and the save below would lose Bea.
        tl::testing::turnWheel(grid, WheelTurn::TowardsUser);
        EXPECT_EQ(f.form->lblBedV->text(), QStringLiteral("3"));
        EXPECT_EQ(f.form->edtName->text(), QStringLiteral("Bea"));
        f.form->SBtnSave->click();
    });
    EXPECT_EQ(f.patientsOfBeds(), (QList<int>{0, 0, 2}));
}

// In all seven languages, on a laptop's screen 1,366 pixels wide, at the
// size the window opens, with a connected bed's whole row: the window fits
// the screen, every text and every cell is whole (the grid scrolls to the
// columns it cannot show), and none is left in English.
TEST(FormBtInfo, EveryTextAndCellFitsAndIsTranslatedInSevenLanguages)
{
    // Declared outside the loop so that the same object is handed to the check for every language.
    tl::testing::ShownTexts english;
    platform::FakeScreen laptop(QSize(1366, 768));
    for (const auto &language : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(language.file);
        BtInfoFixture f(language);
        // Has to come before show, because the window's width is worked out while it is being
        // shown.
        f.form->setScreen(&laptop);
        tl::testing::setUpLanguage(f.g, f.app.path(), tl::testing::shippedLanDir(), language.index);
        // Fills the device columns with long values so that the columns grow to a realistic width;
        // patient 1 is Ada.
        f.db().exec(QStringLiteral("insert into %1 (BedN, DevName, VerS, VerH, Address0, PortN, ProductID, SerialN, "
                                   "ConnectF, ConnectDesc, IndexNo) values (1, 'TZ-93E', '4.7.0.1', '1.0.0.0', "
                                   "'(00:11:22:33:44:55)', 12, 'TZ-93E', 'SN00429917', 1, 'Y', 1)")
                        .arg(db::quoted(db::table::BT)));
        f.bedRow(2, false);
        f.show(1, 2, [&] {
            // The dialog limits itself to 1366 - 16 = 1350 pixels, which leaves 16 for the
            // window's frame, and frameGeometry includes that frame.
            EXPECT_LE(f.form->frameGeometry().width(), laptop.value.width());
            EXPECT_TRUE(f.form->GBox_userInfo->isVisible());
            EXPECT_EQ(tl::testing::textCheck(f.form.get(), language, english,
                                             {QStringLiteral("Ada"), QStringLiteral("C-Ada")}),
                      "");
            // Pictures are saved only when the variable is set. The name drops the extension, so
            // English.ini gives btinfo_English.png.
            if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
                tl::testing::savePicture(
                    f.form.get(),
                    QString::fromLocal8Bit(dir)
                        + QStringLiteral("/btinfo_%1.png").arg(QString::fromLatin1(language.file).section('.', 0, 0)));
        });
    }
}

} // namespace
