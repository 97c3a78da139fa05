// The patient register as a user drives it: keys and clicks on the
// offscreen platform, over a real database in a temporary program folder.
#include "core/register/ui/form_patient.h"

#include "core/register/ui/typeddateedit.h"

#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "core/settings/language.h"
#include "tl/datetime.h"
#include "tl/inifile.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakesystemlanguage.h"
#include "shippedlan.h"
#include "wheel.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tl::core;
using tl::platform::IMessages;

namespace {

// These numbers are what open writes to the settings file as "lan", so they belong to the settings
// format and not just to the tests: renumbering one would start the register in another language.
enum Language { Chinese = 1, English = 2, Tw = 3, Italian = 4, Portuguese = 5, German = 6, French = 7 };

// A test first fills patients and then calls open, which builds the database, the texts and the
// window in one go. From there it drives the window with keys and clicks, and checks the widgets,
// the fake messages or the database itself. Nothing exists in form before open has run, so
// patients set later never reach the register.
class RegisterWindow : public ::testing::Test
{
protected:
    // The order of steps matters: language files and the "lan" setting first, then InitLanguage,
    // then the database, then the patients, and the window last. The ASSERTs leave just this
    // helper when they fail, not the test that called it, so a failure here shows up first and a
    // null form may follow it.
    void open(Language language)
    {
        QDir().mkpath(fx.g.paths.lanDir);
        // Empty entries of LanguageFiles name no file and are skipped. QFile::copy does not
        // overwrite, so a second open in the same test leaves the files of the first in place.
        for (const QString &file : LanguageFiles) {
            if (!file.isEmpty())
                QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/") + file,
                            fx.g.paths.lan(QLatin1Char('/') + file));
        }
        tl::IniFile(fx.g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), language);
        tl::platform::FakeSystemLanguage system;
        ASSERT_TRUE(InitLanguage(fx.g, system));
        ASSERT_EQ(fx.dm->DataModuleCreate(), TDM::Result::Ready);
        // The patients go in through a register of the test's own, before the window is made, so
        // the first list the window shows already holds them.
        reg = std::make_unique<PatientRegister>(*fx.dm);
        for (const auto &p : patients)
            add(p.id, p.name, p.birthday, p.address);
        form = std::make_unique<TForm_Patient>(fx.g, *fx.dm, fx.messages, dialogs);
        form->setOnClosed([this](int indexNo) { closedWith.append(indexNo); });
        form->show();
        // Qt reports a focus widget just for an active window, so the tests that compare
        // QApplication::focusWidget need this step.
        QApplication::setActiveWindow(form.get());
        // Messages from starting up are dropped here, so the counts in the tests cover what their
        // own keys and clicks brought up.
        fx.messages.shown.clear();
    }
    // Saves one patient as the register itself would, checks included. Each one gets sex index 2,
    // which the export test reads back in German as "Weiblich". A null birthday stands for a
    // patient without one.
    void add(const char *id, const char *name, QDate birthday = {}, const char *address = "")
    {
        PatientRecord r;
        r.caseId = QLatin1String(id);
        r.name = QString::fromUtf8(name);
        r.birthday = birthday;
        r.address = QString::fromUtf8(address);
        r.sexIdx = 2;
        r.sexName = fx.g.texts.SexNames[2];
        int n = 0;
        ASSERT_EQ(reg->saveNew(r, &n), PatientRegister::SaveResult::Saved);
    }
    // Reads straight from the database, past the form and its list. The result is null both when
    // no patient has this ID and when the column is empty, so tests that expect an empty column
    // also check another column or know the row exists. The field name is joined into the
    // statement because a column name cannot be bound; pass literals.
    QVariant stored(const char *field, const char *caseId)
    {
        return fx.dm->absDB_main.scalar(QStringLiteral("select ") + QLatin1String(field)
                                            + QStringLiteral(" from Patient_Table where CaseID=:id"),
                                        {{QStringLiteral("id"), QLatin1String(caseId)}});
    }
    // Finds the button by its object name, which therefore has to stay as it is in the form. An
    // unknown name gives null.
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(QLatin1String(name)); }
    // Column 1 of the list is the name. The row must already have been read into the list, which
    // matters for the long lists below.
    QString gridName(int row) { return form->patientList()->data(form->patientList()->index(row, 1)).toString(); }
    // Clicks the middle of the title, away from the section's edges, where a press would start
    // resizing the column. The position is in the coordinates of the header's viewport, which is
    // why the click goes there and not to the header.
    void clickTitle(int column)
    {
        QHeaderView *header = form->DBGrid_pati->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    struct Patient {
        const char *id, *name;
        QDate birthday;
        const char *address;
    };
    // The order here decides the numbers: in a fresh database the first patient gets IndexNo 1,
    // the second 2. Tests rely on this when they expect closedWith to hold 2 for the second
    // patient.
    QList<Patient> patients;
    // Declared before dialogs, reg and form because those are destroyed first this way: the form
    // keeps references to the globals, the database and the messages in here.
    tl::core::testing::DmFixture fx;
    tl::platform::FakeFileDialogs dialogs;
    std::unique_ptr<PatientRegister> reg;
    std::unique_ptr<TForm_Patient> form;
    // One entry for each time the register really closed, with the IndexNo it handed on. A closing
    // that was refused or taken back adds nothing, so its size counts the closings.
    QList<int> closedWith;
};

} // namespace

// German writes 6,5 where the database needs the number 6.5. The comma has to survive typing and
// then be turned into a decimal point on saving; read as a thousands sign or cut off, it would
// give 65 or 6.
TEST_F(RegisterWindow, DecimalCommaInAGermanWeightIsStoredAsDecimalPoint)
{
    open(German);
    QTest::mouseClick(button("SBtnAdd"), Qt::LeftButton);
    QTest::keyClicks(form->edtID, QStringLiteral("a1"));
    QTest::keyClicks(form->edtName, QStringLiteral("Anna"));
    QTest::keyClicks(form->edtHeight, QStringLiteral("65,5"));
    QTest::keyClicks(form->edtWeight, QStringLiteral("6,5"));
    EXPECT_EQ(form->edtWeight->text(), QStringLiteral("6,5")); // the comma is not swallowed
    QTest::mouseClick(button("SBtnOk"), Qt::LeftButton);       // both save questions: Yes
    EXPECT_DOUBLE_EQ(stored("Weight", "A1").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(stored("Height", "A1").toDouble(), 65.5);
}

// The BMI beside the weight is written with the system's decimal sign, as
// the printed page writes it.
TEST_F(RegisterWindow, TheBmiHasTheSystemsDecimalSign)
{
    // 65 kg at 170 cm is 65 / (1.7 * 1.7) = 22.49, shown with one decimal as 22,5 or 22.5. The
    // window's language stays German throughout, so the English case proves that the sign comes
    // from the locale and not from the language file.
    const struct {
        QLocale::Language locale;
        const char *shown;
    } cases[] = {{QLocale::German, "BMI = 22,5"}, {QLocale::French, "BMI = 22,5"}, {QLocale::English, "BMI = 22.5"}};
    // A default-constructed QLocale is the current default. That default is shared by the whole
    // process, so it is put back at the end, or later tests would run with the last locale of the
    // table.
    const QLocale before;
    open(German);
    QTest::mouseClick(button("SBtnAdd"), Qt::LeftButton);
    QTest::keyClicks(form->edtID, QStringLiteral("b1"));
    QTest::keyClicks(form->edtName, QStringLiteral("Berta"));
    QTest::keyClicks(form->edtHeight, QStringLiteral("170"));
    QTest::keyClicks(form->edtWeight, QStringLiteral("65"));
    QTest::mouseClick(button("SBtnOk"), Qt::LeftButton); // both save questions: Yes
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        // Hiding and showing again makes the form fill its panel anew; the label's text was made
        // under the former locale and would not change by itself.
        form->hide();
        form->show();
        EXPECT_EQ(form->lblBMI->text(), QLatin1String(c.shown));
    }
    QLocale::setDefault(before);
}

// The first key, "z", already matches nobody, so the list empties and the form prepares a new
// patient while the user is still typing. If that preparation took the focus to the ID field, as
// the New button does, "oe" would end up there.
TEST_F(RegisterWindow, SearchTypingThatMatchesNobodyStaysInTheSearchText)
{
    patients = {{"A1", "Ann", {}, ""}};
    open(English);
    form->Edit_value->setFocus();
    QTest::keyClicks(form->Edit_value, QStringLiteral("zoe"));
    EXPECT_EQ(form->Edit_value->text(), QStringLiteral("zoe"));
    EXPECT_EQ(form->edtID->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), form->Edit_value);
    EXPECT_EQ(form->patientList()->rowCount(), 0);
    EXPECT_FALSE(form->SBtnAdd->isEnabled()); // a new patient is prepared
}

// Each text typed lists the patients whose name holds it ("%" as typed, not
// as a wildcard), in their order, and the count beside it is the list's.
TEST_F(RegisterWindow, SearchListsAndCountsThePatientsWhoseNameHoldsTheText)
{
    // Joanna has the ID A2 but was added after Bob, so the expected order shows that the list
    // follows the patient numbers and not the IDs. "AN" finds both Ann and Joanna: case does not
    // count, and the text may stand anywhere in the name. As a wildcard, "%" would have found all
    // four.
    patients = {{"A1", "Ann", {}, ""}, {"B1", "Bob", {}, ""}, {"A2", "Joanna", {}, ""}, {"C1", "100% Sure", {}, ""}};
    open(English);
    const struct {
        const char *text;
        QStringList names;
    } cases[] = {
        {"AN", {"Ann", "Joanna"}},
        {"0% s", {"100% Sure"}},
        {"%", {"100% Sure"}},
        {"zz", {}},
        {"", {"Ann", "Bob", "Joanna", "100% Sure"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Setting the text starts the search only if it differs from the text before, so
        // neighbouring cases must not be equal. The empty text comes after "zz" and brings the
        // full list back.
        form->Edit_value->setText(QString::fromUtf8(c.text));
        QStringList names;
        for (int r = 0; r < form->patientList()->rowCount(); ++r)
            names << gridName(r);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(form->lblPatiCntV->text(), QString::number(c.names.size()));
        EXPECT_EQ(fx.g.PatientCount, c.names.size());
    }
}

TEST_F(RegisterWindow, EscKeepsTypedEditsAndOtherwiseClosesThroughTheCloseHandler)
{
    patients = {{"A1", "Ann", {}, ""}, {"B2", "Bob", {}, ""}};
    open(English);
    // The telephone differs from the row now, so Esc leads to the question about unsaved typing.
    // No answer is queued, and the default is to go back: the window stays and hands nobody on.
    form->edtTel->setFocus();
    QTest::keyClicks(form->edtTel, QStringLiteral("0123"));
    QTest::keyClick(form->edtTel, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->edtTel->text(), QStringLiteral("0123"));
    EXPECT_TRUE(closedWith.isEmpty());

    // With the panel equal to the row again, neither the move to Bob nor the closing has anything
    // to ask about.
    form->edtTel->clear(); // back to what the row holds
    form->DBGrid_pati->setCurrentIndex(form->patientList()->index(1, 0));
    form->DBGrid_pati->setFocus();
    QTest::keyClick(form->DBGrid_pati, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(closedWith, QList<int>{2}); // Bob handed on
}

// Every way of closing asks before typed data is lost, in the user's
// language: go back (the default), discard, or save first.
TEST_F(RegisterWindow, ClosingWithTypingAsksToSaveDiscardOrGoBack)
{
    patients = {{"A1", "Ann", QDate(1970, 3, 2), ""}};
    open(German);
    // Starts a new patient and types an ID and a name; an empty ID types nothing. The messages are
    // cleared at the end so that askedFirst finds the closing question at index 0.
    auto typeNew = [&](const char *id, const char *name) {
        QTest::mouseClick(button("SBtnAdd"), Qt::LeftButton);
        EXPECT_EQ(form->dtpBirth->text(), QString()); // no made-up birthday
        QTest::keyClicks(form->edtID, QLatin1String(id));
        QTest::keyClicks(form->edtName, QLatin1String(name));
        fx.messages.shown.clear();
    };
    // Looks at the first message and not the last, because a refused save adds its own message
    // after the question. The default button is Cancel, so a hasty Enter loses nothing.
    auto askedFirst = [&] {
        ASSERT_FALSE(fx.messages.shown.isEmpty());
        EXPECT_TRUE(fx.messages.shown[0].text.startsWith(QStringLiteral("Die Patientendaten wurden geändert")))
            << fx.messages.shown[0].text.toStdString();
        EXPECT_EQ(fx.messages.shown[0].buttons, IMessages::Buttons::YesNoCancelDefaultCancel);
    };

    typeNew("c3", "Cleo");
    QTest::keyClick(form->edtName, Qt::Key_Escape); // the fake answers as Enter would: go back
    askedFirst();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->edtName->text(), QStringLiteral("Cleo"));
    EXPECT_TRUE(closedWith.isEmpty());

    fx.messages.shown.clear();
    // No means discard: the window closes, Cleo is not stored, and the close handler still runs
    // once.
    fx.messages.answers.enqueue(IMessages::Answer::No);
    QTest::mouseClick(button("SBtnExit"), Qt::LeftButton);
    askedFirst();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(stored("Name", "C3").isNull());
    EXPECT_EQ(closedWith.size(), 1);

    // The same window is shown again, as after a real closing, so the next steps also prove that
    // Cleo's discarded typing does not linger.
    form->show();
    typeNew("", "Dora"); // no ID: the save is refused and the register stays open
    // Yes tries to save, but the ID is missing. The closing must then be called off, or Dora's
    // typing would be lost although the user asked to keep it.
    fx.messages.answers.enqueue(IMessages::Answer::Yes);
    form->close();
    askedFirst();
    EXPECT_EQ(fx.messages.shown.last().text, fx.g.texts.enterId);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->edtName->text(), QStringLiteral("Dora"));

    // Only the ID is added here, since Dora's name is still in the panel from the refused save.
    QTest::keyClicks(form->edtID, QStringLiteral("d4"));
    fx.messages.shown.clear();
    fx.messages.answers.enqueue(IMessages::Answer::Yes); // save
    form->close();
    askedFirst();
    EXPECT_EQ(fx.messages.count(), 1); // Yes was the one question: no save questions follow
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(stored("Name", "D4").toString(), QStringLiteral("Dora"));
    EXPECT_TRUE(stored("Birthday", "D4").isNull()); // the untouched date stores no birthday
    EXPECT_EQ(closedWith.size(), 2);
}

// With no answer queued the fake picks the default button, here No, so the patient must still be
// there. The second click queues Yes to show that the deletion does work when it is meant.
TEST_F(RegisterWindow, EnterOnTheDeleteQuestionKeepsThePatient)
{
    patients = {{"A1", "Ann", {}, ""}};
    open(English);
    QTest::mouseClick(button("SBtnDel"), Qt::LeftButton); // the fake answers as Enter would
    ASSERT_EQ(fx.messages.count(), 1);
    EXPECT_EQ(fx.messages.last().buttons, IMessages::Buttons::YesNoDefaultNo);
    EXPECT_EQ(stored("Name", "A1").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(form->patientList()->rowCount(), 1);

    fx.messages.answers.enqueue(IMessages::Answer::Yes);
    QTest::mouseClick(button("SBtnDel"), Qt::LeftButton);
    EXPECT_TRUE(stored("Name", "A1").isNull());
}

TEST_F(RegisterWindow, TitleClicksSortTheGridAndKeepTheCurrentPatient)
{
    // In order of adding, Bob is 1, Cleo 2 and Ann 3, so the order by number, by name and by ID
    // differ from one another.
    patients = {{"B2", "Bob", {}, ""}, {"A1", "Cleo", {}, ""}, {"C3", "Ann", {}, ""}};
    open(English);
    form->DBGrid_pati->setCurrentIndex(form->patientList()->index(1, 0)); // Cleo
    clickTitle(1);
    EXPECT_EQ((QStringList{gridName(0), gridName(1), gridName(2)}), (QStringList{"Ann", "Bob", "Cleo"}));
    // Cleo moved from row 1 to row 2, yet number 2 is still current. Selection must follow the
    // patient: kept by row, it would have stayed on row 1 and put Bob in the panel.
    EXPECT_EQ(form->currentIndexNo(), 2);
    EXPECT_EQ(form->edtName->text(), QStringLiteral("Cleo"));
    // A second click on the same title turns the order round; a click on another title starts
    // ascending there, which puts the ID A1 first.
    clickTitle(1);
    EXPECT_EQ(gridName(0), QStringLiteral("Cleo"));
    clickTitle(0);
    EXPECT_EQ(gridName(0), QStringLiteral("Cleo")); // A1
}

TEST_F(RegisterWindow, ExportWritesTheGridsColumnsInTheirLanguage)
{
    patients = {{"A1", "Ann", QDate(1970, 3, 2), "Main St 1, Leeds"}, {"B2", "Bob", {}, ""}};
    open(German);
    // The name is given without an ending, and the file is then looked for with ".csv", so this
    // also covers the ending being added.
    const QString path = fx.dir.path() + QStringLiteral("/list");
    dialogs.answers.enqueue(path);
    QTest::mouseClick(button("SBtnExport"), Qt::LeftButton);
    QFile f(path + QStringLiteral(".csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(csv.startsWith(QStringLiteral("# Patienten-ID,Name,Geschlecht,Geburtsdatum,Größe(cm),Gewicht(kg),")))
        << qPrintable(csv);
    // The line has eleven fields. The date carries a leading space, the address is quoted because
    // it holds a comma, and empty fields keep their commas. Bob's line has as many fields, with
    // nothing, not even the space, where the birthday would be.
    EXPECT_TRUE(csv.contains(QStringLiteral("A1,Ann,Weiblich, 02/03/1970,,,,\"Main St 1, Leeds\",,,\r\n")))
        << qPrintable(csv);
    EXPECT_TRUE(csv.contains(QStringLiteral("B2,Bob,Weiblich,,,,,,,,\r\n"))) << qPrintable(csv);
}

TEST_F(RegisterWindow, ColumnTitlesAndValuesAreNotCut)
{
    // Each pass needs a database of its own: the old one is closed before open creates it again,
    // and its file is removed at the end, so Ann can be added anew under the same ID.
    for (Language language : {German, Italian, Portuguese, French, English, Chinese, Tw}) {
        SCOPED_TRACE(language);
        fx.dm->close();
        patients = {{"A1", "Ann", QDate(1970, 3, 2), ""}};
        open(language);
        QTableView *grid = form->DBGrid_pati;
        QHeaderView *header = grid->horizontalHeader();
        for (int c = 0; c < PatientListModel::kColumnCount; ++c) {
            if (grid->isColumnHidden(c))
                continue;
            // The size hint is the width the title needs in this language, so a smaller section
            // would cut it. Hidden columns have no width and are passed over above.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                << form->patientList()->headerData(c, Qt::Horizontal).toString().toStdString();
        }
        QFile::remove(fx.dbPath());
        form.reset();
    }
}

// Ann comes first on purpose: her date is in the field when the row changes to Bob. Were the field
// not emptied, saving Bob's telephone number would also give him Ann's birthday.
TEST_F(RegisterWindow, APatientWithoutBirthdayShowsNoneAndKeepsNone)
{
    patients = {{"A1", "Ann", QDate(1970, 3, 2), ""}, {"B2", "Bob", {}, ""}};
    open(English);
    EXPECT_EQ(form->dtpBirth->date(), QDate(1970, 3, 2));
    form->DBGrid_pati->setCurrentIndex(form->patientList()->index(1, 0));
    EXPECT_FALSE(form->dtpBirth->date().isValid());
    EXPECT_EQ(form->dtpBirth->text(), QString());
    QTest::keyClicks(form->edtTel, QStringLiteral("55"));
    QTest::mouseClick(button("SBtnOk"), Qt::LeftButton);
    EXPECT_EQ(stored("Telephone", "B2").toString(), QStringLiteral("55"));
    EXPECT_TRUE(stored("Birthday", "B2").isNull());
}

TEST_F(RegisterWindow, AFolderThatCannotBeRemovedAfterADeleteLeavesNoDeletedPatientInTheGrid)
{
    patients = {{"A1", "Ann", {}, ""}, {"B2", "Bob", {}, ""}};
    open(English);
    // The set-aside folder then lies outside the program folder the removal
    // accepts: the rows go and the patient is deleted (no error claims
    // otherwise); the folder and its marker stay for the next start.
    QTemporaryDir elsewhere;
    // Changed after the window was opened: the form works on the same globals by reference, so the
    // deletion below already sees the new folder.
    fx.g.paths.appDir = elsewhere.path();
    fx.messages.answers.enqueue(IMessages::Answer::Yes);
    QTest::mouseClick(button("SBtnDel"), Qt::LeftButton);
    EXPECT_TRUE(stored("Name", "A1").isNull());
    ASSERT_EQ(fx.messages.count(), 1); // the question only
    EXPECT_EQ(form->patientList()->rowCount(), 1);
    EXPECT_EQ(gridName(0), QStringLiteral("Bob"));
}

// More patients than the grid reads at once (every seventh is no Miller).
class LongRegister : public RegisterWindow
{
protected:
    // Writes the patients straight into the table with numbers 1 to 1400, so number and row go
    // together: row r of the full list holds number r + 1. Every seventh name is an "Other", which
    // makes 200 of them and 1200 Millers.
    void SetUp() override
    {
        open(English);
        // One transaction around the loop spares a commit for each of the 1400 rows. It must be
        // committed before the list is asked for again.
        tl::db::Transaction tx(fx.dm->absDB_main);
        for (int i = 1; i <= kPatients; ++i) {
            const QString name = (i % 7 ? QStringLiteral("P%1 Miller") : QStringLiteral("P%1 Other")).arg(i);
            fx.dm->absDB_main.exec(QStringLiteral("insert into Patient_Table (Indexno, CaseID, Name, SexIdx) "
                                                  "values (:n, :id, :name, 1)"),
                                   {{QStringLiteral("n"), i},
                                    {QStringLiteral("id"), QStringLiteral("ID%1").arg(i)},
                                    {QStringLiteral("name"), name}});
            if (i % 7)
                millers << name;
        }
        tx.commit();
        // The window read its list while the table was still empty and knows nothing of rows
        // inserted behind its back, so it is told to list again.
        QTest::mouseClick(button("SBtnList"), Qt::LeftButton);
    }
    // Must be more than the grid reads at first, and a multiple of seven, since the wheel test
    // expects the last patient to be "P1400 Other".
    static constexpr int kPatients = 1400;
    QStringList millers;
};

TEST_F(LongRegister, ASearchListsEveryRowInOrderAsTheKeysReachThemAndCountsThemExactly)
{
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Ctrl+End", Qt::Key_End, Qt::ControlModifier}, {"Page Down", Qt::Key_PageDown, {}}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        // Emptied first so that the second pass really searches again. Setting "mill" over "mill"
        // would change nothing, and Page Down would start on a list already read to its end.
        form->Edit_value->clear();
        form->Edit_value->setText(QStringLiteral("mill"));
        EXPECT_EQ(form->lblPatiCntV->text(), QString::number(millers.size()));
        EXPECT_EQ(fx.g.PatientCount, millers.size());
        EXPECT_LT(form->patientList()->rowCount(), millers.size()); // read as the grid comes to them
        form->DBGrid_pati->setFocus();
        // Presses the key until the current row no longer moves. Stopping when the row reaches the
        // rows read so far would be too early, since getting there is what makes the list read
        // more.
        for (int last = -1; form->DBGrid_pati->currentIndex().row() != last;) {
            last = form->DBGrid_pati->currentIndex().row();
            QTest::keyClick(form->DBGrid_pati, k.key, k.modifiers);
        }
        // The last Miller is patient 1399, as 1400 is an "Other". The panel must show that
        // patient, which proves that the rows read later fill it just as the first ones do.
        EXPECT_EQ(form->DBGrid_pati->currentIndex().row(), millers.size() - 1);
        EXPECT_EQ(form->edtName->text(), millers.last());
        ASSERT_EQ(form->patientList()->rowCount(), millers.size());
        QStringList names;
        for (int r = 0; r < form->patientList()->rowCount(); ++r)
            names << gridName(r);
        EXPECT_EQ(names, millers);
    }
}

// A search the name index narrows (300 of 1,700 names hold "zed"), longer
// than the grid reads at once, its numbers against the order the rows are
// stored in: read to the end, the grid lists every one by number.
TEST_F(LongRegister, AnIndexedSearchListsPastTheFirstRowsInNumberOrder)
{
    QStringList zeds;
    {
        tl::db::Transaction tx(fx.dm->absDB_main);
        for (int k = 1; k <= 300; ++k) {
            const QString name = QStringLiteral("Zed %1").arg(k);
            fx.dm->absDB_main.exec(QStringLiteral("insert into Patient_Table (Indexno, CaseID, Name, SexIdx) "
                                                  "values (:n, :id, :name, 1)"),
                                   {{QStringLiteral("n"), 3000 - k}, // later rows, lower numbers
                                    {QStringLiteral("id"), QStringLiteral("Z%1").arg(k)},
                                    {QStringLiteral("name"), name}});
            zeds.prepend(name);
        }
        tx.commit();
    }
    form->Edit_value->setText(QStringLiteral("zed"));
    EXPECT_EQ(form->lblPatiCntV->text(), QStringLiteral("300"));
    EXPECT_LT(form->patientList()->rowCount(), 300);
    form->DBGrid_pati->setFocus();
    // As in the search for the Millers, the loop ends when a Page Down leaves the current row
    // where it was.
    for (int last = -1; form->DBGrid_pati->currentIndex().row() != last;) {
        last = form->DBGrid_pati->currentIndex().row();
        QTest::keyClick(form->DBGrid_pati, Qt::Key_PageDown);
    }
    ASSERT_EQ(form->patientList()->rowCount(), 300);
    QStringList names;
    for (int r = 0; r < form->patientList()->rowCount(); ++r)
        names << gridName(r);
    EXPECT_EQ(names, zeds);
}

TEST_F(LongRegister, ASavedPatientBeyondTheFirstRowsReadStaysSelected)
{
    const int row = 1001; // Indexno 1002, of all patients
    // A row that has not been read has no valid index, so the list is read up to it first;
    // otherwise the next line would select nobody.
    form->patientList()->fetchThrough(row);
    form->DBGrid_pati->setCurrentIndex(form->patientList()->index(row, 0));
    ASSERT_EQ(form->edtName->text(), QStringLiteral("P1002 Miller"));
    form->edtAddress->setText(QStringLiteral("Mill Lane 3"));
    QTest::mouseClick(button("SBtnOk"), Qt::LeftButton); // both save questions: Yes
    // After the save the same row, number and panel must still be current although the row lies
    // beyond the first read, and the count must be that of the whole list and not of the rows
    // read.
    EXPECT_EQ(stored("Address", "ID1002").toString(), QStringLiteral("Mill Lane 3"));
    EXPECT_EQ(form->DBGrid_pati->currentIndex().row(), row);
    EXPECT_EQ(form->currentIndexNo(), 1002);
    EXPECT_EQ(form->edtName->text(), QStringLiteral("P1002 Miller"));
    EXPECT_EQ(form->edtAddress->text(), QStringLiteral("Mill Lane 3"));
    EXPECT_EQ(form->lblPatiCntV->text(), QString::number(kPatients));
}

// The wheel goes on past the rows read so far, one patient a notch, and
// stops at the last patient.
TEST_F(LongRegister, TheWheelMovesOnePatientPastTheRowsReadSoFar)
{
    using tl::testing::WheelTurn;
    QWidget *grid = form->DBGrid_pati->viewport();
    const int read = form->patientList()->rowCount();
    ASSERT_LT(read, kPatients);
    // The last row read, read - 1, holds patient number read. One notch on is row read with number
    // read + 1, which was not in the list until the wheel asked for it.
    form->DBGrid_pati->setCurrentIndex(form->patientList()->index(read - 1, 0));
    tl::testing::turnWheel(grid, WheelTurn::TowardsUser);
    EXPECT_EQ(form->currentIndexNo(), read + 1);
    EXPECT_EQ(form->edtName->text(), gridName(read));
    tl::testing::turnWheel(grid, WheelTurn::AwayFromUser);
    EXPECT_EQ(form->currentIndexNo(), read);

    QTest::keyClick(form->DBGrid_pati, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(form->currentIndexNo(), kPatients);
    // At the last patient another notch has nowhere to go: it must neither wrap to the top nor
    // clear the selection.
    tl::testing::turnWheel(grid, WheelTurn::TowardsUser);
    EXPECT_EQ(form->currentIndexNo(), kPatients);
    EXPECT_EQ(form->edtName->text(), QStringLiteral("P1400 Other"));
}

TEST_F(RegisterWindow, EnterInEveryFieldOfANewPatientMovesOnAndLosesNothing)
{
    patients = {{"A1", "Ann", {}, ""}};
    open(English);
    QTest::mouseClick(button("SBtnAdd"), Qt::LeftButton);
    struct Field {
        QWidget *w;
        const char *typed;
    } fields[] = {{form->edtID, "b2"},          {form->edtName, "Bea"},     {form->cboSex, ""},
                  {form->dtpBirth, "19580314"}, {form->edtHeight, "170"},   {form->edtWeight, "60"},
                  {form->edtTel, "0123"},       {form->edtAddress, "Leeds"}};
    for (const Field &f : fields) {
        SCOPED_TRACE(f.w->objectName().toStdString());
        f.w->setFocus();
        // The sex box is no line edit and gets just the Enter. For the others the old content is
        // selected first, so the typing replaces it; the birthday goes in as bare digits and is
        // shown as 1958/03/14 afterwards.
        if (auto *e = qobject_cast<QLineEdit *>(f.w)) {
            e->selectAll();
            QTest::keyClicks(e, QLatin1String(f.typed));
        }
        QTest::keyClick(f.w, Qt::Key_Return);
        EXPECT_NE(QApplication::focusWidget(), f.w); // moved on
        // The New button stays disabled as long as a new patient is being prepared, so this shows
        // that Enter neither saved the patient nor fell back to Ann's row.
        EXPECT_FALSE(form->SBtnAdd->isEnabled());    // still the new patient
        EXPECT_EQ(form->patientList()->rowCount(), 1);
    }
    QTest::keyClick(form->Edit_value, Qt::Key_Enter); // from the search text: to the list, no reload
    EXPECT_EQ(form->edtID->text(), QStringLiteral("b2"));
    EXPECT_EQ(form->edtName->text(), QStringLiteral("Bea"));
    EXPECT_EQ(form->dtpBirth->text(), QStringLiteral("1958/03/14"));
    EXPECT_EQ(form->edtAddress->text(), QStringLiteral("Leeds"));
    EXPECT_TRUE(fx.messages.shown.isEmpty());
    EXPECT_TRUE(stored("Name", "B2").isNull()); // Enter saved nothing either

    form->SBtnOk->setFocus(); // Enter on a focused button presses it: both questions Yes
    QTest::keyClick(form->SBtnOk, Qt::Key_Return);
    EXPECT_EQ(stored("Name", "B2").toString(), QStringLiteral("Bea"));
}

TEST_F(RegisterWindow, TypedBirthDatesAreTheDateMeantOrRefusedInTheField)
{
    const QDate meant(1958, 3, 14);
    // The language sets the order of day, month and year; the separator is free, and eight digits
    // need none. Refused are dates in the other order, a day that does not exist such as
    // 1958/02/30, a month 14 and a year of two digits, since guessing would store a wrong
    // birthday.
    struct Case {
        Language language;
        const char *typed;
        QDate stored; // null: refused
    } cases[] = {
        {English, "1958/03/14", meant},    {English, "1958-03-14", meant},    {English, "1958.03.14", meant},
        {English, "19580314", meant},      {English, "14/03/1958", {}},       {English, "1958/02/30", {}},
        {German, "14.03.1958", meant},     {German, "14/03/1958", meant},     {German, "14-3-1958", meant},
        {German, "14031958", meant},       {German, "1958.03.14", {}},        {German, "14.03.58", {}},
        {Portuguese, "14/03/1958", meant}, {Portuguese, "14.03.1958", meant}, {Portuguese, "14031958", meant},
        {Portuguese, "03/14/1958", {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in language " + std::to_string(c.language));
        // The window goes first because it works on the database, then the database is closed, and
        // its file is removed last so that open starts from nothing.
        form.reset();
        fx.dm->close();
        QFile::remove(fx.dbPath());
        open(c.language);
        const QByteArray id = "D" + QByteArray::number(++n);
        QTest::mouseClick(button("SBtnAdd"), Qt::LeftButton);
        QTest::keyClicks(form->edtID, QLatin1String(id));
        QTest::keyClicks(form->edtName, QStringLiteral("Dee"));
        form->dtpBirth->setFocus();
        form->dtpBirth->selectAll();
        QTest::keyClicks(form->dtpBirth, QLatin1String(c.typed));
        QTest::keyClick(form->dtpBirth, Qt::Key_Tab);
        QTest::mouseClick(button("SBtnOk"), Qt::LeftButton);
        if (c.stored.isValid()) {
            ASSERT_FALSE(stored("Birthday", id.constData()).isNull());
            // The birthday is stored as a number of days, so it is turned back into a date before
            // comparing.
            EXPECT_EQ(tl::toQDateTime(stored("Birthday", id.constData()).toDouble()).date(), c.stored);
            continue;
        }
        // A refused date stops the whole save: not even the name is stored. Leaving the field with
        // Tab and pressing the save button together bring a single message.
        EXPECT_TRUE(stored("Name", id.constData()).isNull());
        ASSERT_EQ(fx.messages.count(), 1);
        EXPECT_TRUE(fx.messages.last().text.endsWith(QLatin1String(c.language == English  ? "( YYYY/MM/DD )"
                                                                   : c.language == German ? "( TT/MM/JJJJ )"
                                                                                          : "( DD/MM/AAAA )")))
            << qPrintable(fx.messages.last().text);
        // A warning that names the field: "Date of birth: ...".
        EXPECT_EQ(fx.messages.last().icon, IMessages::Icon::Warning);
        EXPECT_EQ(fx.messages.last().caption, fx.g.texts.sysWarn);
        EXPECT_TRUE(fx.messages.last().text.startsWith(form->findChild<QLabel *>(QStringLiteral("lblBirth"))->text()
                                                       + QLatin1Char(':')))
            << qPrintable(fx.messages.last().text);
        EXPECT_EQ(form->dtpBirth->text(), QLatin1String(c.typed)); // kept to be corrected
        EXPECT_TRUE(form->dtpBirth->refused());
        EXPECT_EQ(QApplication::focusWidget(), form->dtpBirth);
        // Enter on the refused text stays in the field.
        QTest::keyClick(form->dtpBirth, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), form->dtpBirth);
    }
}

TEST_F(RegisterWindow, NewPutsTheFocusOnTheIdAndEscClosesFromTheDateField)
{
    patients = {{"A1", "Ann", {}, ""}, {"B2", "Bob", QDate(1970, 3, 2), ""}};
    open(German);
    button("SBtnAdd")->setFocus();
    // Space presses the focused button. The focus then has to be in the ID field, or the next
    // Space would press whichever button had received it.
    QTest::keyClick(button("SBtnAdd"), Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), form->edtID);
    QTest::keyClick(form->edtID, Qt::Key_Space); // typed into the ID, asks to delete nobody
    EXPECT_TRUE(fx.messages.shown.isEmpty());

    // The space typed above counts as typing. Emptying the field makes the panel equal to an
    // untouched new patient, so moving to Bob raises no question.
    form->edtID->clear();
    form->DBGrid_pati->setCurrentIndex(form->patientList()->index(1, 0)); // Bob, nothing typed
    EXPECT_EQ(form->dtpBirth->text(), QStringLiteral("02/03/1970"));
    form->dtpBirth->setFocus();
    QTest::keyClick(form->dtpBirth, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(closedWith, QList<int>{2});
}

TEST_F(RegisterWindow, TheGridShowsItsSortArrowUntilANewListComes)
{
    patients = {{"B2", "Bob", {}, ""}, {"A1", "Ann", {}, ""}};
    open(English);
    QHeaderView *header = form->DBGrid_pati->horizontalHeader();
    EXPECT_FALSE(header->isSortIndicatorShown()); // by Indexno
    clickTitle(1);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    clickTitle(1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(gridName(0), QStringLiteral("Bob"));
    // A new search lists by number again, so the arrow of the former sorting has to go; left
    // there, it would claim an order the rows no longer have.
    QTest::keyClicks(form->Edit_value, QStringLiteral("b"));
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(RegisterWindow, AsAPickerEnterOnTheListChoosesThePatient)
{
    patients = {{"A1", "Ann", {}, ""}, {"B2", "Bob", {}, ""}};
    open(English);
    // Without the picker hint Enter on the list must not close the window. With it, Down moves
    // from Ann to Bob and Enter hands on his number, 2.
    QTest::keyClick(form->DBGrid_pati, Qt::Key_Return); // opened from its own button: nothing
    EXPECT_TRUE(form->isVisible());
    form->setPickerHint(true);
    form->DBGrid_pati->setFocus();
    QTest::keyClick(form->DBGrid_pati, Qt::Key_Down);
    QTest::keyClick(form->DBGrid_pati, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(closedWith, QList<int>{2});
}

// Deleting a patient who is on a bed and has a live record waiting says both
// before the question, in the user's language; Yes takes them along.
TEST_F(RegisterWindow, DeletingAPatientOnABedSaysWhatGoesWithItInEachLanguage)
{
    for (Language language : {English, German, Italian, Portuguese, French, Chinese, Tw}) {
        SCOPED_TRACE(language);
        fx.dm->close();
        patients = {{"A1", "Ann", {}, ""}, {"B2", "Bob", {}, ""}};
        open(language);
        // Numbers are never given twice: each language's Ann has her own.
        const int ann = stored("Indexno", "A1").toInt();
        // Puts Ann on bed 4 directly in the bed table, without a bed window; the question is then
        // expected to name that bed.
        fx.dm->absDB_main.exec(
            QStringLiteral("insert into BT_tmp (BedN, IndexNo, CaseID, Name) values (4, :n, 'A1', 'Ann')"),
            {{QStringLiteral("n"), ann}});
        QList<int> released;
        // The first hook answers which live records wait for a patient, here one file for Ann and
        // none for anybody else. The second notes each number released, so the test can tell that
        // the deletion let go of Ann once and of nobody besides.
        form->setLiveHooks({[ann](int n, const QString &, const QString &) {
                                return n == ann ? QStringList{"/nowhere/a.rec"} : QStringList{};
                            },
                            [&](int n) { released << n; }});
        fx.messages.answers.enqueue(IMessages::Answer::Yes);
        QTest::mouseClick(button("SBtnDel"), Qt::LeftButton);
        ASSERT_EQ(fx.messages.count(), 1);
        const QString question = fx.messages.last().text;
        // Looks for the English wording under another language, which would mean that the language
        // file did not supply the text.
        EXPECT_FALSE(fx.g.texts.delOnBeds.startsWith(QLatin1String("The patient is assigned")) && language != English)
            << "the language file lacks the text";
        // The bed line comes first, then the line with the number of records, an empty line and
        // the usual question. With neither bed nor record the message begins with the usual
        // question, as Bob's does below.
        EXPECT_TRUE(question.startsWith(fx.g.texts.delOnBeds.arg(4) + QLatin1Char('\n')
                                        + fx.g.texts.delLiveRecords.arg(1) + QStringLiteral("\n\n")
                                        + fx.g.texts.delUserWarn1))
            << question.toStdString();
        EXPECT_EQ(released, QList<int>{ann});
        EXPECT_TRUE(stored("Name", "A1").isNull());
        // Bob is on no bed and has nothing waiting: the question as it was.
        fx.messages.shown.clear();
        fx.messages.answers.enqueue(IMessages::Answer::No);
        QTest::mouseClick(button("SBtnDel"), Qt::LeftButton);
        ASSERT_EQ(fx.messages.count(), 1);
        EXPECT_TRUE(fx.messages.last().text.startsWith(fx.g.texts.delUserWarn1));
        QFile::remove(fx.dbPath());
        form.reset();
    }
}
