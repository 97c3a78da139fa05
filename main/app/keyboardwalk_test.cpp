// The program's windows as created at start-up, worked with the keyboard
// alone: the main window's tiles, the patient register, the review window's
// pages and chart cursor, the device selection and the download window on a
// device volume. In English, German (another date order) and both Chinese
// scripts.
#include "desktopfakes.h"
#include "programwindows.h"

#include "core/database/tdm.h"
#include "core/settings/language.h"
#include "live/bedassign/ui/form_btinfo.h"
#include "live/records/keptrecord.h"
#include "datafilegen.h"
#include "storage/records/recordpaths.h"
#include "storage/records/spo2record.h"
#include "device/select/volumematch.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "screenpictures.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/fakevolumes.h"
#include "keyboardwalk.h"
#include "shippedlan.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace tl;
namespace td = tl::review::testdata;

using tl::testing::activate;
using tl::testing::focus;
using tl::testing::inModal;
using tl::testing::key;
using tl::testing::picture;
using tl::testing::tabTo;
using tl::testing::whenModal;

namespace {

// The program's windows over fakes of the desktop, in one language, with
// their database ready.
struct Program : app::testing::DesktopFakes {
    // The initialiser of language does the language set-up as a side effect. It has to happen
    // there and not in the body, because windows is a member too and is built before the body
    // runs.
    explicit Program(int languageIndex) : language(setUp(g, dir, languageIndex))
    {
        // The fake volumes are handed over before create(), so they are in place while the windows
        // are being created.
        windows.useRemovableVolumes(removable);
        windows.create();
    }
    // Returns the index it was given, so that the call can stand as a member's initialiser.
    static int setUp(core::AppGlobals &globals, const QTemporaryDir &folder, int index)
    {
        tl::testing::setUpLanguage(globals, folder.path(), tl::testing::shippedLanDir(), index);
        return index;
    }

    // The order of these members is the order of construction: the folder and the globals must
    // exist when language is initialised, and the globals must be filled by then, since windows
    // takes its services from them. The fakes are in the base class and so exist before all of
    // these and outlive them.
    QTemporaryDir dir;
    core::AppGlobals g;
    int language;
    app::ProgramWindows windows{services(g)};
};

// One run of the walk: the language index and the birth date as a user of that language types it.
// The forms differ, such as 14.03.1958 and 19580314, but all of them mean 14 March 1958, which is
// what the test looks for in the database.
struct Walk {
    int language;
    const char *typedBirth;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a failed
// case; without it the struct would be printed as raw bytes.
void PrintTo(const Walk &w, std::ostream *os) { *os << "language " << w.language << ", birth " << w.typedBirth; }

// Adds nothing of its own; it ties the parameter type to the suite's name. Each case builds its
// own Program in the test body.
class KeyboardWalk : public ::testing::TestWithParam<Walk>
{
};

} // namespace

// One long session whose stages build on each other: the register creates Kay, the review shows
// Ann's record, and the download stores a recording for Kay. The focus carries over as well, so a
// key added or removed in one stage moves the starting point of the next.
TEST_P(KeyboardWalk, MainWindowRegisterReviewAndDownloadByKeysAlone)
{
    Program p(GetParam().language);
    // Confirms that the set-up really took the language asked for; otherwise the four cases could
    // all run in one language.
    ASSERT_EQ(p.g.LanguageIndex, GetParam().language);
    ASSERT_TRUE(p.windows.databaseReady());
    core::AppGlobals &g = p.g;
    app::ProgramWindows &windows = p.windows;
    platform::FakeMessages &messages = p.messages;
    platform::FakeRemovableVolumes &removable = p.removable;
    db::Database &db = windows.dataModule()->absDB_main;
    // Ann and her record go straight into the database, so the review has a trend to draw. Kay is
    // the one patient entered by keys.
    td::addPatient(db, 1, QStringLiteral("C-100"), QStringLiteral("Ann"));
    td::addRecord(db, g.paths.dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 9600));

    QWidget *main = windows.mainWindow();
    main->show();
    ASSERT_TRUE(activate(main));
    // The arrow steps further down are counted from this tile, so the walk stops here if the focus
    // starts elsewhere.
    ASSERT_EQ(focus()->objectName(), QStringLiteral("SBtn_Patient"));
    // The suffix of the picture names. Index 3 is the one that falls through to tw.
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
        // Typed in lower case, while the queries below look the patient up as K-7.
        QTest::keyClicks(focus(), QStringLiteral("k-7"));
        // Enter moves on to the next field instead of saving: from edtID to the name, then to
        // cboSex, then to dtpBirth. The focus checks in between pin that order.
        key(Qt::Key_Return);
        QTest::keyClicks(focus(), QStringLiteral("Kay"));
        key(Qt::Key_Return);
        EXPECT_EQ(focus()->objectName(), QStringLiteral("cboSex"));
        key(Qt::Key_Return);
        EXPECT_EQ(focus()->objectName(), QStringLiteral("dtpBirth"));
        // Selects what the date field already shows, so that the typed date replaces it and is not
        // mixed into it.
        QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus(), QLatin1String(GetParam().typedBirth));
        key(Qt::Key_Return);
        picture(&reg, QStringLiteral("walk_register_") + lang);
        ASSERT_TRUE(tabTo("SBtnOk"));
        key(Qt::Key_Space); // both questions: Yes
        // The patient is saved by now, so Esc must close the register without asking. A question
        // here would make four boxes in the count at the end of the test, not three.
        key(Qt::Key_Escape);
    });
    EXPECT_EQ(db.scalar(QStringLiteral("select Name from Patient_Table where CaseID='K-7'")).toString(),
              QStringLiteral("Kay"));
    const double birthday =
        db.scalar(QStringLiteral("select Birthday from Patient_Table where CaseID='K-7'")).toDouble();
    // The birthday is stored as a number and turned back into a date for the comparison. Day-first
    // and year-first typing must both arrive as the same day, so a swapped day and month would
    // show here.
    EXPECT_EQ(toQDateTime(birthday).date(), QDate(1958, 3, 14));

    // The review: from the Patients tile to the Review tile, page 1, the
    // trend drawn, its cursor moved.
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Right);
    // Four steps right of Patients. Download is the first of those steps, which is why three steps
    // left lead back to it later.
    EXPECT_EQ(focus()->objectName(), QStringLiteral("SBtn_Review"));
    inModal(Qt::Key_Space, [&](QDialog &review) {
        EXPECT_EQ(review.objectName(), QStringLiteral("Form_Review"));
        auto *pages = review.findChild<QTabWidget *>(QStringLiteral("Page_record"));
        ASSERT_TRUE(tabTo("DBGrid1"));
        key(Qt::Key_Home); // Ann, who has a record
        // Moves from the patient list to the page at index 1, where the trend of the patient
        // chosen in the list is drawn.
        key(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 1);
        ASSERT_TRUE(tabTo("SBtn_Spo2ADraw"));
        key(Qt::Key_Space);
        ASSERT_TRUE(tabTo("Chart1"));
        auto *time = review.findChild<QLabel *>(QStringLiteral("lblDateSpo2Val"));
        key(Qt::Key_Home);
        // The time shown at the start of the trend is the reference; the cursor has moved once the
        // label shows another.
        const QString first = time->text();
        for (int i = 0; i < 20; ++i)
            key(Qt::Key_Right);
        EXPECT_NE(time->text(), first);
        picture(&review, QStringLiteral("walk_review_") + lang);
        key(Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 0);
        key(Qt::Key_Escape);
    });

    // The download: an oximeter's volume with three recordings is plugged
    // in; the selection finds it and opens the download window, where the
    // second recording is ticked with Space and stored for Kay.
    QList<sim::OximeterDatRecord> recorded = sim::sampleOximeterRecords(3, 90, 11);
    // The second recording gets a start and a length of its own, so the checks at the end can tell
    // that this one was stored and not a neighbour. Both series are resized to 150, because they
    // describe the same samples.
    recorded[1].date = sim::SimDate{2026, 2, 7, 23, 41, 9};
    recorded[1].spo2.resize(150, 97);
    recorded[1].pr.resize(150, 64);
    const QString root = removable.addVolume(QStringLiteral("Oximeter"));
    {
        // The inner block closes the file before the search starts, so all its bytes are on the
        // volume when they are read. The name is the first of the data file names that the
        // selection itself uses.
        QFile dat(root + QLatin1Char('/') + select::dataFileNames().first());
        ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
        dat.write(sim::makeOximeterDat(recorded, datafiles::kOximeterRing.first).bytes);
    }
    for (int i = 0; i < 3; ++i) // Review → Download
        key(Qt::Key_Left);
    EXPECT_EQ(focus()->objectName(), QStringLiteral("SBtn_Download"));
    bool downloaded = false;
    inModal(Qt::Key_Return, [&](QDialog &selection) {
        EXPECT_EQ(selection.objectName(), QStringLiteral("Form_Select"));
        // The handler for the download window is set up before Enter starts the search, because
        // that window opens on top of the selection while the search is running.
        whenModal(&selection, QStringLiteral("Form_download"), [&](QDialog &download) {
            auto *records = download.findChild<QTableView *>(QStringLiteral("ListView1"));
            auto *patients = download.findChild<QTableView *>(QStringLiteral("DBGrid_Pati"));
            auto *arrow = download.findChild<QWidget *>(QStringLiteral("Btn_Arrow"));
            ASSERT_TRUE(records && patients && arrow);
            // The list fills after the window has opened. Ticking and storing make sense once all
            // three recordings are listed and the arrow button is enabled, so the walk waits for
            // both.
            ASSERT_TRUE(QTest::qWaitFor([&] { return records->model()->rowCount() == 3 && arrow->isEnabled(); }));
            ASSERT_TRUE(tabTo("ListView1"));
            // Ctrl+Home goes to the first row, Down to the second, and Space ticks it. The other
            // two recordings keep the state they came with.
            key(Qt::Key_Home, Qt::ControlModifier);
            key(Qt::Key_Down);
            key(Qt::Key_Space);
            ASSERT_TRUE(tabTo("DBGrid_Pati"));
            key(Qt::Key_Home, Qt::ControlModifier);
            const QAbstractItemModel *grid = patients->model();
            // Steps down with the keyboard until the name column of the current row reads Kay. The
            // row count bounds the loop, so a missing Kay ends it and does not hang the test; the
            // stored row is then missing or wrong and the checks below fail.
            for (int i = 0; i < grid->rowCount(); ++i) {
                if (grid->index(patients->currentIndex().row(), 1).data().toString() == QLatin1String("Kay"))
                    break;
                key(Qt::Key_Down);
            }
            picture(&download, QStringLiteral("walk_download_") + lang);
            ASSERT_TRUE(tabTo("Btn_Arrow"));
            key(Qt::Key_Return);
            downloaded = true;
            key(Qt::Key_Escape);
        });
        key(Qt::Key_Return); // Start: the automatic search
        // Waiting keeps the event loop running, so the search can find the volume and the download
        // window can be worked. It returns as soon as the flag is set, or gives up after 20
        // seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return downloaded; }, 20000));
    });
    // An ASSERT inside a callback leaves that callback alone and not the test. The flag is set at
    // the end of the download steps, so this is where the test stops if any of them was cut short.
    ASSERT_TRUE(downloaded);

    // What Kay has now: the second recording, its start and its samples.
    const int kay = db.scalar(QStringLiteral("select IndexNo from Patient_Table where CaseID='K-7'")).toInt();
    // Kay's number was given by the program when she was saved, so it is looked up and not
    // assumed. The row names the sample file, which is read back below.
    QSqlQuery stored =
        db.run(QStringLiteral("select Name, Start, TFileName from CureInfo_Table where IndexNo=:n"), {{"n", kay}});
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("Kay"));
    // The start set for the second recording, 7 February 2026 at 23:41:09, must come through to
    // the second.
    EXPECT_EQ(toQDateTime(stored.value(1).toDouble()), QDateTime(QDate(2026, 2, 7), QTime(23, 41, 9)));
    records::TSpO2RecordFile back;
    ASSERT_TRUE(
        records::readSpO2Record(records::recordFilePath(g.paths.dataDir, kay, stored.value(2).toString()), back));
    EXPECT_EQ(back.Datacnt, 150);
    // A second row would mean that an unticked recording was stored too.
    EXPECT_FALSE(stored.next());

    // The two save questions and the download's completion were the only
    // boxes.
    ASSERT_EQ(messages.count(), 3) << messages.last().text.toStdString();
    EXPECT_EQ(messages.shown[0].text, g.texts.infoConfirm);
    EXPECT_EQ(messages.shown[1].text, g.texts.infoConfirm2);
    EXPECT_TRUE(messages.shown[2].text.contains(QLatin1String("Kay"))) << messages.shown[2].text.toStdString();
    main->hide();
}

// Each language comes with another way of typing the date: slashes, day first with dots, no
// leading zero in the month, and digits alone.
INSTANTIATE_TEST_SUITE_P(Languages, KeyboardWalk,
                         ::testing::Values(Walk{2, "1958/03/14"}, Walk{6, "14.03.1958"}, Walk{1, "1958-3-14"},
                                           Walk{3, "19580314"}),
                         [](const auto &p) {
                             // These become part of the test names, which must be unique and made
                             // of letters, digits and underscores. The two Chinese scripts
                             // therefore need different names.
                             return std::string(p.param.language == 2   ? "English"
                                                : p.param.language == 6 ? "German"
                                                : p.param.language == 1 ? "Chinese"
                                                                        : "TraditionalChinese");
                         });

// The bed list's patient button opens the register; the patient it closes
// on is the one Save binds to the bed.
TEST(KeyboardWalkBedList, TheRegisterClosingOverTheBedListFillsItsPatient)
{
    Program p(2);
    ASSERT_TRUE(p.windows.databaseReady());
    app::ProgramWindows &windows = p.windows;
    db::Database &db = windows.dataModule()->absDB_main;
    td::addPatient(db, 1, QStringLiteral("C-100"), QStringLiteral("Ann"));
    // The bed starts with IndexNo 0 and no name. If it ends with 1 and Ann, those values came from
    // the Save in the list.
    db.exec(QStringLiteral("insert into BT_tmp (BedN, DevName, ConnectF, IndexNo) values (1, 'TZ-93E', 1, 0)"));

    QWidget *main = windows.mainWindow();
    main->show();
    ASSERT_TRUE(activate(main));
    live::TForm_BtInfo *list = windows.bedList();
    ASSERT_NE(list, nullptr);
    // showForBed() does not return until the list has closed, so the keys are queued beforehand.
    // The zero timer fires once the list's own event loop runs.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(activate(list));
        ASSERT_TRUE(tabTo("SBtn_User"));
        inModal(Qt::Key_Space, [&](QDialog &reg) {
            EXPECT_EQ(reg.objectName(), QStringLiteral("Form_Patient"));
            // Nothing is picked by hand: Ann is the one patient there, so she is the one the
            // register closes on.
            key(Qt::Key_Escape);
        });
        // The fields are checked before Save is pressed. This separates a register that hands
        // nothing back from a Save that does not write.
        EXPECT_EQ(list->findChild<QLineEdit *>(QStringLiteral("edtID"))->text(), QStringLiteral("C-100"));
        EXPECT_EQ(list->findChild<QLineEdit *>(QStringLiteral("edtName"))->text(), QStringLiteral("Ann"));
        ASSERT_TRUE(tabTo("SBtnSave"));
        key(Qt::Key_Space);
        key(Qt::Key_Escape);
    });
    list->showForBed(1, 4);
    EXPECT_FALSE(list->isVisible());
    // IndexNo 1 is the number Ann was added with, so the bed now points at her row in the patient
    // table.
    EXPECT_EQ(db.scalar(QStringLiteral("select IndexNo from BT_tmp where BedN=1")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select Name from BT_tmp where BedN=1")).toString(), QStringLiteral("Ann"));
    main->hide();
}

// The multi-bed button opens the monitor; from the first bed's frame its
// list of patients opens, the typed note goes to the print preview, and Esc
// asks to close and closes the monitor in its stages.
TEST(KeyboardWalkMonitor, BedListAndNotePrintFromTheMultiBedButton)
{
    Program p(2);
    ASSERT_TRUE(p.windows.databaseReady());
    app::ProgramWindows &windows = p.windows;

    QWidget *main = windows.mainWindow();
    main->show();
    ASSERT_TRUE(activate(main));
    ASSERT_TRUE(tabTo("SBtn_mWireless"));
    // Both flags start false and are set inside the nested dialogs, so a dialog that does not
    // open, or the wrong one, fails the checks after the monitor has closed.
    bool listShown = false;
    bool previewShown = false;
    inModal(Qt::Key_Space, [&](QDialog &monitor) {
        EXPECT_EQ(monitor.objectName(), QStringLiteral("Form_recAll"));
        // The beds open once the show's stages have run.
        auto *bedList = monitor.findChild<QPushButton *>(QStringLiteral("SBtn_List"));
        // The wait allows for stages that take real time; tabbing to the button sooner would find
        // it disabled or hidden.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bedList->isEnabled() && bedList->isVisible(); }, 20000));
        ASSERT_TRUE(tabTo("SBtn_List"));
        inModal(Qt::Key_Space, [&](QDialog &list) {
            listShown = list.objectName() == QStringLiteral("Form_BtInfo");
            key(Qt::Key_Escape);
        });
        ASSERT_TRUE(tabTo("Memo_note"));
        QTest::keyClicks(focus(), QStringLiteral("Lit 3 : d"));
        // These three go in as key events that carry text, with no key code of their own. The memo
        // inserts the text of the event, so the test depends on neither a keyboard layout nor an
        // input method.
        for (const QString &typed : {QStringLiteral("é"), QStringLiteral("床"), QStringLiteral("位")}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QApplication::sendEvent(focus(), &press);
        }
        // Typed letters, a blank, a colon and the three characters sent as events must stand in
        // the note in the order they were entered. None may have been taken as a shortcut on the
        // way.
        EXPECT_EQ(qobject_cast<QPlainTextEdit *>(focus())->toPlainText(), QStringLiteral("Lit 3 : dé床位"));
        ASSERT_TRUE(tabTo("SBtn_PrtNote"));
        inModal(Qt::Key_Space, [&](QDialog &preview) {
            previewShown = preview.objectName() == QStringLiteral("PreviewWin");
            key(Qt::Key_Escape);
        });
        key(Qt::Key_Escape); // the close question, answered Yes
        // The monitor is still closing when the key press returns, so the test waits for it to
        // disappear before it leaves the callback.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !monitor.isVisible(); }, 20000));
    });
    EXPECT_TRUE(listShown);
    EXPECT_TRUE(previewShown);
    main->hide();
}

namespace {

// The rows of the English manual's keyboard table: where, and the keys.
QList<QPair<QString, QString>> manualKeyboardTable()
{
    // An unreadable manual gives an empty list, which the caller turns into a failure by asking
    // for at least ten rows.
    QFile f(tl::testing::shippedLanDir() + QStringLiteral("/manual/manual_en.html"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Takes the first two cells of a row when neither holds any markup, for example Everywhere and
    // Space. A header row built from th cells does not match. Entities are not decoded, so the
    // text is compared as it stands in the page.
    static const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td><td class=\"key\">([^<]*)</td>"));
    QList<QPair<QString, QString>> rows;
    for (const auto &m : row.globalMatch(QString::fromUtf8(f.readAll())))
        rows.append({m.captured(1), m.captured(2)});
    return rows;
}

} // namespace

// The manual's keyboard table, row by row, against what the windows do with
// those keys: each row's keys are pressed in its window and do what the row
// says. A row this test has no check for fails, so a key the manual names
// is one a window has.
TEST(KeyboardTable, EveryRowOfTheManualIsWhatTheWindowsDo)
{
    Program p(2);
    ASSERT_TRUE(p.windows.databaseReady());
    app::ProgramWindows &windows = p.windows;
    platform::FakeMessages &messages = p.messages;
    db::Database &db = windows.dataModule()->absDB_main;
    td::addPatient(db, 1, QStringLiteral("C-100"), QStringLiteral("Ann"));
    // With Bob there are exactly two patients, so the list check can expect row 1 after Down or
    // PgDn and row 0 after Up or PgUp.
    td::addPatient(db, 2, QStringLiteral("C-200"), QStringLiteral("Bob"));
    td::addRecord(db, p.g.paths.dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 9600));
    QWidget *main = windows.mainWindow();
    main->show();
    ASSERT_TRUE(activate(main));

    // Puts the focus straight on a tile, so a check starts from a known place whatever the one
    // before it left behind.
    const auto tile = [&](const char *name) {
        auto *button = main->findChild<QWidget *>(QLatin1String(name));
        button->setFocus(Qt::TabFocusReason);
        return button;
    };
    // Opens the register from its tile and runs the work inside it. The work must close the
    // register itself, as the checks below do with Esc; the same holds for inReview.
    const auto inRegister = [&](const std::function<void(QDialog &)> &work) {
        tile("SBtn_Patient");
        inModal(Qt::Key_Return, work);
    };
    // Leaves the register in a new entry with the focus on edtID. Its ASSERTs end this helper and
    // not the check that called it.
    const auto newPatient = [&] {
        ASSERT_TRUE(tabTo("SBtnAdd"));
        key(Qt::Key_Space);
        ASSERT_EQ(focus()->objectName(), QStringLiteral("edtID"));
    };
    const auto inReview = [&](const std::function<void(QDialog &)> &work) {
        tile("SBtn_Review");
        inModal(Qt::Key_Space, work);
    };
    const auto pageOf = [](QDialog &review) {
        return review.findChild<QTabWidget *>(QStringLiteral("Page_record"))->currentIndex();
    };
    // Ann's trend drawn on the continuous page, the chart with the focus.
    const auto onChart = [&](const std::function<void(QDialog &, QLabel * time)> &work) {
        // The order matters: the patient is chosen first, then the page, then the trend is drawn,
        // and only then does the chart get the focus. The work must leave the review open, because
        // the Esc that closes it is pressed here.
        inReview([&](QDialog &review) {
            ASSERT_TRUE(tabTo("DBGrid1"));
            key(Qt::Key_Home);
            key(Qt::Key_Tab, Qt::ControlModifier);
            ASSERT_TRUE(tabTo("SBtn_Spo2ADraw"));
            key(Qt::Key_Space);
            ASSERT_TRUE(tabTo("Chart1"));
            work(review, review.findChild<QLabel *>(QStringLiteral("lblDateSpo2Val")));
            key(Qt::Key_Escape);
        });
    };

    // The key is the text of the first two cells of a manual row, joined by a bar. It must match
    // to the letter, so rewording a row in the manual means changing its key here. The loop at the
    // end goes by the manual's rows, so an entry whose row is gone is simply not run.
    const std::map<QString, std::function<void()>> checks{
        {"Everywhere|Tab, Shift+Tab",
         [&] {
             inRegister([&](QDialog &) {
                 newPatient();
                 key(Qt::Key_Tab);
                 EXPECT_EQ(focus()->objectName(), QStringLiteral("edtName"));
                 key(Qt::Key_Tab, Qt::ShiftModifier);
                 EXPECT_EQ(focus()->objectName(), QStringLiteral("edtID"));
                 key(Qt::Key_Escape);
             });
         }},
        {"Everywhere|Space",
         [&] {
             inRegister([&](QDialog &reg) {
                 newPatient();
                 // newPatient() pressed Space on this button. That it is now disabled shows the
                 // press did what a click does.
                 EXPECT_FALSE(reg.findChild<QPushButton *>(QStringLiteral("SBtnAdd"))->isEnabled());
                 key(Qt::Key_Escape);
             });
         }},
        {"Everywhere|Esc",
         [&] {
             inRegister([&](QDialog &reg) {
                 newPatient();
                 QTest::keyClicks(focus(), QStringLiteral("z-9"));
                 // The boxes add up over the whole test, so the check compares with the count
                 // before its own key and not with a fixed number.
                 const int before = messages.count();
                 key(Qt::Key_Escape); // asks; Enter's answer goes back to the register
                 ASSERT_EQ(messages.count(), before + 1);
                 // Cancel is the default, so a quick Enter on the box keeps what was typed.
                 EXPECT_EQ(messages.last().buttons, platform::IMessages::Buttons::YesNoCancelDefaultCancel);
                 EXPECT_TRUE(reg.isVisible());
                 // Queued after the first Esc, so that No answers the second question and not the
                 // first.
                 messages.answers.enqueue(platform::IMessages::Answer::No);
                 key(Qt::Key_Escape); // discard: the register closes
                 EXPECT_FALSE(reg.isVisible());
             });
         }},
        {"Main window|Arrow keys",
         [&] {
             tile("SBtn_Patient");
             key(Qt::Key_Right);
             EXPECT_EQ(focus()->objectName(), QStringLiteral("SBtn_Download"));
             key(Qt::Key_Down);
             EXPECT_EQ(focus()->objectName(), QStringLiteral("SBtn_EventSet"));
             // From SBtn_EventSet, Up and Left must end on Patients again, so the two keys undo
             // the Down and the Right.
             key(Qt::Key_Up);
             key(Qt::Key_Left);
             EXPECT_EQ(focus()->objectName(), QStringLiteral("SBtn_Patient"));
         }},
        {"Main window|Enter, Space",
         [&] {
             // Both keys are tried from the same tile, with the register closed in between.
             for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Space}) {
                 tile("SBtn_Patient");
                 inModal(k, [&](QDialog &reg) {
                     EXPECT_EQ(reg.objectName(), QStringLiteral("Form_Patient"));
                     key(Qt::Key_Escape);
                 });
             }
         }},
        {"Patient register|Enter",
         [&] {
             inRegister([&](QDialog &) {
                 newPatient();
                 QTest::keyClicks(focus(), QStringLiteral("q-1"));
                 const int before = messages.count();
                 key(Qt::Key_Return);
                 EXPECT_EQ(focus()->objectName(), QStringLiteral("edtName"));
                 EXPECT_EQ(messages.count(), before); // nothing saved, nothing asked
                 // The typed number is still unsaved, so Esc will ask; No discards it and lets the
                 // register close.
                 messages.answers.enqueue(platform::IMessages::Answer::No);
                 key(Qt::Key_Escape);
             });
             // The lookup runs after the register has closed, which also covers a save made on the
             // way out.
             EXPECT_TRUE(db.scalar(QStringLiteral("select Name from Patient_Table where CaseID='Q-1'")).isNull());
         }},
        {"Patient register|Alt+Down, F4",
         [&] {
             inRegister([&](QDialog &reg) {
                 newPatient();
                 ASSERT_TRUE(tabTo("dtpBirth"));
                 QWidget *date = focus();
                 const std::pair<Qt::Key, Qt::KeyboardModifiers> presses[] = {{Qt::Key_Down, Qt::AltModifier},
                                                                              {Qt::Key_F4, {}}};
                 for (const auto &[k, m] : presses) {
                     // Sent to the date field itself and not to whatever has the focus, because
                     // the open calendar takes the keyboard.
                     QTest::keyClick(date, k, m);
                     QWidget *popup = QApplication::activePopupWidget();
                     ASSERT_NE(popup, nullptr) << k;
                     EXPECT_NE(popup->findChild<QWidget *>(QStringLiteral("calendarWidget")), nullptr);
                     popup->close();
                     // Closing the calendar can leave the register without the activation or the
                     // field without the focus. Both are put back, so F4 starts from the same
                     // state as Alt+Down did.
                     ASSERT_TRUE(activate(&reg));
                     date->setFocus(Qt::OtherFocusReason);
                 }
                 key(Qt::Key_Escape);
             });
         }},
        {"Lists|Up, Down, PgUp, PgDn",
         [&] {
             inRegister([&](QDialog &reg) {
                 auto *grid = reg.findChild<QTableView *>(QStringLiteral("DBGrid_pati"));
                 ASSERT_TRUE(tabTo("DBGrid_pati"));
                 // Starts at row 0, the row the expected numbers in the table are counted from.
                 key(Qt::Key_Home, Qt::ControlModifier);
                 const std::pair<Qt::Key, int> moves[] = {{Qt::Key_Down, 1},
                                                          {Qt::Key_Up, 0},
                                                          {Qt::Key_PageDown, 1},
                                                          {Qt::Key_PageUp, 0}};
                 for (const auto &[k, row] : moves) {
                     key(k);
                     EXPECT_EQ(grid->currentIndex().row(), row) << k;
                 }
                 key(Qt::Key_Escape);
             });
         }},
        {"Review|Ctrl+Tab, Ctrl+PgDn",
         [&] {
             inReview([&](QDialog &review) {
                 for (const Qt::Key k : {Qt::Key_Tab, Qt::Key_PageDown}) {
                     const int before = pageOf(review);
                     key(k, Qt::ControlModifier);
                     // Compares the direction and not the distance, so the check holds even if a
                     // page between the two is skipped.
                     EXPECT_GT(pageOf(review), before) << k;
                 }
                 key(Qt::Key_Escape);
             });
         }},
        {"Review|Ctrl+Shift+Tab, Ctrl+PgUp",
         [&] {
             inReview([&](QDialog &review) {
                 // Two pages forward first, since each of the two presses below needs a page to go
                 // back to.
                 key(Qt::Key_PageDown, Qt::ControlModifier);
                 key(Qt::Key_PageDown, Qt::ControlModifier);
                 // Qt reports Tab with Shift held as Key_Backtab, so that is the key to send for
                 // Ctrl+Shift+Tab.
                 const std::pair<Qt::Key, Qt::KeyboardModifiers> presses[] = {
                     {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                     {Qt::Key_PageUp, Qt::ControlModifier}};
                 for (const auto &[k, m] : presses) {
                     const int before = pageOf(review);
                     key(k, m);
                     EXPECT_LT(pageOf(review), before) << k;
                 }
                 key(Qt::Key_Escape);
             });
         }},
        {"Chart with the focus|Left, Right",
         [&] {
             onChart([&](QDialog &, QLabel *time) {
                 // A column may span less than the read-out's second: twenty
                 // steps on show a later time, twenty back the first again.
                 key(Qt::Key_Home);
                 const QString first = time->text();
                 for (int i = 0; i < 20; ++i)
                     key(Qt::Key_Right);
                 EXPECT_NE(time->text(), first);
                 for (int i = 0; i < 20; ++i)
                     key(Qt::Key_Left);
                 EXPECT_EQ(time->text(), first);
             });
         }},
        {"Chart with the focus|Home, End",
         [&] {
             onChart([&](QDialog &, QLabel *time) {
                 key(Qt::Key_Home);
                 const QString first = time->text();
                 // Home has to bring back exactly the first time, so End must not have changed
                 // where the trend begins.
                 key(Qt::Key_End);
                 EXPECT_NE(time->text(), first);
                 key(Qt::Key_Home);
                 EXPECT_EQ(time->text(), first);
             });
         }},
        {"Chart with the focus|PgUp, PgDn",
         [&] {
             onChart([&](QDialog &review, QLabel *) {
                 // A window shorter than the record, so there is somewhere to scroll.
                 auto *bar = review.findChild<QScrollBar *>(QStringLiteral("TimeBar"));
                 auto *windowBox = review.findChild<QComboBox *>(QStringLiteral("Cbox_Time"));
                 ASSERT_TRUE(tabTo("Cbox_Time"));
                 key(Qt::Key_Home);
                 // A maximum of 0 means the whole record fits and there is nothing to scroll. The
                 // loop goes down the choices until the bar has a range, and tries no more of them
                 // than the box holds.
                 for (int i = 0; i < windowBox->count() && bar->maximum() == 0; ++i)
                     key(Qt::Key_Down);
                 ASSERT_GT(bar->maximum(), 0);
                 ASSERT_TRUE(tabTo("Chart1"));
                 key(Qt::Key_Home);
                 const int start = bar->value();
                 // Where the bar stands after Home decides the direction: at its end it can only
                 // go back. Starting from 0, for example, PgDn raises the value and PgUp then
                 // returns it to 0; starting from the maximum, the two keys change places.
                 key(bar->value() < bar->maximum() ? Qt::Key_PageDown : Qt::Key_PageUp);
                 EXPECT_NE(bar->value(), start);
                 key(bar->value() > start ? Qt::Key_PageUp : Qt::Key_PageDown);
                 EXPECT_EQ(bar->value(), start);
             });
         }},
        {"Download window|Space",
         [&] {
             // The volume is plugged in within this check, so the checks that run before it see no
             // device.
             const QString root = p.removable.addVolume(QStringLiteral("Oximeter"));
             {
                 QFile dat(root + QLatin1Char('/') + select::dataFileNames().first());
                 ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
                 dat.write(
                     sim::makeOximeterDat(sim::sampleOximeterRecords(2, 90, 11), datafiles::kOximeterRing.first).bytes);
             }
             bool ticked = false;
             tile("SBtn_Download");
             inModal(Qt::Key_Return, [&](QDialog &selection) {
                 whenModal(&selection, QStringLiteral("Form_download"), [&](QDialog &download) {
                     auto *records = download.findChild<QTableView *>(QStringLiteral("ListView1"));
                     ASSERT_TRUE(QTest::qWaitFor([&] { return records->model()->rowCount() == 2; }));
                     ASSERT_TRUE(tabTo("ListView1"));
                     key(Qt::Key_Home, Qt::ControlModifier);
                     const auto state = [&] { return records->model()->index(0, 0).data(Qt::CheckStateRole); };
                     // The state is compared with what it was and not with a fixed value, so the
                     // check holds whether recordings start ticked or not. The second Space must
                     // restore it.
                     const QVariant before = state();
                     key(Qt::Key_Space);
                     ticked = state() != before;
                     key(Qt::Key_Space);
                     EXPECT_EQ(state(), before);
                     key(Qt::Key_Escape);
                 });
                 key(Qt::Key_Return); // Start: the automatic search
                 EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 20000));
                 // Esc is sent only while the selection is still up; otherwise it would go to the
                 // window behind it.
                 if (selection.isVisible())
                     key(Qt::Key_Escape);
             });
             EXPECT_TRUE(ticked);
         }},
        {"Help button|Enter, then arrows",
         [&] {
             tile("SBtn_Help");
             key(Qt::Key_Return);
             // The help menu is a popup and not a dialog, so inModal() does not serve here. The
             // key press returns with the menu open, and it is found as the active popup.
             auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
             ASSERT_NE(menu, nullptr);
             EXPECT_EQ(menu->objectName(), QStringLiteral("PMnu_about"));
             // The arrows go to the menu directly. The first Down must make an entry active and
             // the second must move on to another one.
             QTest::keyClick(menu, Qt::Key_Down);
             ASSERT_NE(menu->activeAction(), nullptr);
             const QAction *first = menu->activeAction();
             QTest::keyClick(menu, Qt::Key_Down);
             EXPECT_NE(menu->activeAction(), first);
             QTest::keyClick(menu, Qt::Key_Escape);
             EXPECT_FALSE(menu->isVisible());
         }},
    };

    const auto rows = manualKeyboardTable();
    // Without this, a table that could not be read or no longer matches the pattern would give no
    // rows, and the test would pass with nothing checked.
    ASSERT_GE(rows.size(), 10);
    for (const auto &[where, keys] : rows) {
        const QString row = where + QLatin1Char('|') + keys;
        // Adds the row to any failure reported from inside its check, where the shared helpers
        // alone would not tell which row was being tried.
        SCOPED_TRACE(row.toStdString());
        const auto check = checks.find(row);
        if (check == checks.end()) {
            ADD_FAILURE() << "the manual names keys no window is checked for: " << row.toStdString();
            // Goes on with the next row, so one run reports all the rows that have no check.
            continue;
        }
        // The dialogs and popups of the row before may have taken the activation, and the keys
        // need the main window to be active again.
        ASSERT_TRUE(activate(main));
        check->second();
    }
    main->hide();
}

// A record an earlier run kept is stored at the next start, and the box that
// says so carries the program's title, as every box of the start does.
TEST(ProgramStart, AKeptRecordIsStoredAndSaidUnderTheProgramsTitle)
{
    // The fakes, the folder and the globals are shared by both starts and outlive them, so the
    // second start finds the database and the files that the first one left.
    app::testing::DesktopFakes fakes;
    QTemporaryDir dir;
    core::AppGlobals g;
    tl::testing::setUpLanguage(g, dir.path(), tl::testing::shippedLanDir(), 2);
    {
        // The inner block ends the first run before the second begins. It is there to create the
        // database and the patient that the kept record will belong to.
        app::ProgramWindows first(fakes.services(g));
        first.create();
        ASSERT_TRUE(first.databaseReady());
        td::addPatient(first.dataModule()->absDB_main, 7, QStringLiteral("C-7"), QStringLiteral("Ada"));
    }
    live::KeptRecord kept;
    // The same number as the patient added above, which links the record to Ada.
    kept.indexNo = 7;
    kept.name = QStringLiteral("Ada");
    kept.record = td::makeRecord(td::at(2024, 3, 5, 22), 120);
    QDir().mkpath(live::liveRecoveryFolder(g.paths.dataDir));
    {
        // Written as a run that was cut off would leave it: one encoded record in the recovery
        // folder. The block closes the file, so it is complete before the second start reads it.
        QFile file(live::liveRecoveryFolder(g.paths.dataDir) + QStringLiteral("/1.rec"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(live::encodeKeptRecord(kept));
    }
    // Drops whatever the first start said, so the count of one below speaks of the second start
    // alone.
    fakes.messages.shown.clear();
    app::ProgramWindows second(fakes.services(g));
    second.create();
    // The table was empty before, so one row means the record was stored, and stored once.
    ASSERT_EQ(second.dataModule()->absDB_main.scalar(QStringLiteral("select count(*) from CureInfo_Table")).toInt(), 1);
    ASSERT_EQ(fakes.messages.count(), 1);
    // The wording is English because the set-up chose language 2.
    EXPECT_TRUE(fakes.messages.last().text.contains(QLatin1String("was stored")))
        << fakes.messages.last().text.toStdString();
    // Guards the comparison below, which two empty strings would also satisfy.
    EXPECT_FALSE(g.MainTitle.isEmpty());
    EXPECT_EQ(fakes.messages.last().caption, g.MainTitle);
}
