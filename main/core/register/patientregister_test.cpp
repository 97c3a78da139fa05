/*
 * Exercises the register against a database and data folder made by a fixture, looking at returned
 * values, table rows and files on disk. The larger search tests insert straight into
 * Patient_Table, which allows repeated or missing numbers, and hold the rows, the count and the
 * rowid listing to one order, whether the index or a scan finds them. The other tests mostly
 * follow a patient number through saving, deleting, starting afresh and reopening, where the row,
 * the folder, the mark in the database and the mark beside it all bear on which number comes next.
 */
#include "core/register/patientregister.h"

#include "core/database/patients.h"
#include "core/database/schema.h"
#include "core/database/testsupport.h"
#include "core/routines/leftovers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

using namespace tl::core;

namespace {

// Gives each test an opened database and a register on it. The register keeps a reference to the
// data module in `fx`, so `reg` is declared after it and is destroyed first.
struct RegisterTest : ::testing::Test {
    tl::core::testing::DmFixture fx;
    std::unique_ptr<PatientRegister> reg;
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test meets a null
        // `reg`.
        ASSERT_EQ(fx.dm->DataModuleCreate(), TDM::Result::Ready);
        reg = std::make_unique<PatientRegister>(*fx.dm);
    }
    // Saves through the register itself, so the patient gets a number and a folder as in use.
    // Weight and birthday stay unset and are stored as null. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    int add(const char *id, const char *name)
    {
        PatientRecord r;
        r.caseId = QLatin1String(id);
        r.name = QString::fromUtf8(name);
        r.heightCm = QStringLiteral("170");
        r.heightIn = QStringLiteral("66.9");
        int n = 0;
        EXPECT_EQ(reg->saveNew(r, &n), PatientRegister::SaveResult::Saved);
        return n;
    }
    // No order is given, so the names come by rising Indexno, and the expected lists rely on that.
    QStringList names(PatientRegister::SearchField field, const char *text)
    {
        QStringList out;
        const tl::db::PatientRows rows = reg->rows(field, QString::fromUtf8(text));
        for (qsizetype r = 0; r < rows.size(); ++r)
            out << rows.value(r, QStringLiteral("Name")).toString();
        return out;
    }
};

} // namespace

TEST_F(RegisterTest, SearchTakesTheTextAsTyped)
{
    add("A1", "Dana");
    add("B2", "O'Brien");
    add("C3", "100% Sure");
    add("D4", "snake_case");
    add("E5", "ANNE");
    using F = PatientRegister::SearchField;
    // Case is ignored and the match may be anywhere in the name: "an" is in Dana and in ANNE,
    // listed in the order they were saved.
    EXPECT_EQ(names(F::Name, "an"), (QStringList{"Dana", "ANNE"}));
    EXPECT_EQ(names(F::Name, "O'Brien"), QStringList{"O'Brien"});
    // As SQL wildcards "%" and "_" would each list all five names; as typed text each is in one
    // name only.
    EXPECT_EQ(names(F::Name, "%"), QStringList{"100% Sure"});
    EXPECT_EQ(names(F::Name, "_"), QStringList{"snake_case"});
    EXPECT_EQ(names(F::CaseID, "b"), QStringList{"O'Brien"});
    EXPECT_EQ(names(F::Name, "").size(), 5);
    EXPECT_EQ(reg->count(F::Name, QStringLiteral("an")), 2);
    EXPECT_EQ(reg->count(F::Name, QString()), 5);
}

// Where the name index narrows a search (a few of many patients), the list
// is what scanning the table lists: the same rows (letters a-z folded only;
// "%", "_" and "\\" as typed) in the same order, equal numbers included,
// either way round.
TEST_F(RegisterTest, SearchThroughTheIndexListsWhatTheScanLists)
{
    struct Row {
        int indexNo;
        QString name;
    };
    // The expected rows are kept here in the order they are inserted, so ties can be worked out
    // without asking the register.
    QList<Row> table;
    // These make the special names a few among many. They also match a text themselves: "ller" is
    // in every Filler, so it lists 302 of the 313 rows.
    for (int i = 1; i <= 300; ++i)
        table.append({i, QStringLiteral("Filler %1").arg(i)});
    // The pairs that differ in the case of Ä or Ë, written as UTF-8 bytes, show that other letters
    // are not folded: "zoë" finds Zoë but not ZOË.
    const char *special[] = {"Dana",        "ANNE",     "\xc3\x84nnchen", "\xc3\xa4nnchen", "100% Sure",  "snake_case",
                             "back\\slash", "Miller 9", "miller 19",      "Zo\xc3\xab",     "ZO\xc3\x8b", "Hanna"};
    int n = 300;
    for (const char *name : special)
        table.append({++n, QString::fromUtf8(name)});
    table.append({305, QStringLiteral("Joanna twin")}); // the number of "100% Sure" again
    tl::db::Database &db = fx.dm->absDB_main;
    // Inserted directly, as saveNew() would choose the numbers itself, never repeat one, and make
    // a folder for each row.
    for (const Row &r : table)
        db.exec(QStringLiteral("insert into Patient_Table (Indexno, CaseID, Name) values (:n, :id, :name)"),
                {{QStringLiteral("n"), r.indexNo},
                 {QStringLiteral("id"), QStringLiteral("ID%1").arg(r.indexNo)},
                 {QStringLiteral("name"), r.name}});
    // Folds a to z and nothing else; 32 is the distance between the cases ('a' is 97, 'A' is 65).
    // QString::toUpper() would turn ä into Ä too and expect rows the search leaves out.
    const auto upperAscii = [](QString t) {
        for (QChar &c : t)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        return t;
    };
    for (const bool descending : {false, true}) {
        QList<Row> ordered = table; // by number, then as stored
        // The stable sort keeps equal numbers in stored order, "100% Sure" before "Joanna twin",
        // both 305. std::sort would leave their order open.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Row &a, const Row &b) { return a.indexNo < b.indexNo; });
        // Turning the whole list round also swaps the tie, so "Joanna twin" now comes first.
        // Sorting stably by falling number would leave the two as stored.
        if (descending)
            std::reverse(ordered.begin(), ordered.end());
        for (const char *text : {"ann", "\xc3\x84NN", "\xc3\xa4nn", "% su", "e_c", "k\\s", "ller 9", "zo\xc3\xab",
                                 "O\xc3\x8b", "ller", "ANNA", "0% "}) {
            SCOPED_TRACE(text);
            const QString typed = QString::fromUtf8(text);
            QStringList want;
            // For "ann" in rising order this wants ANNE (302), Joanna twin (305) and Hanna (312).
            // Ännchen is not among them, as Ä is not A.
            for (const Row &r : ordered)
                if (upperAscii(r.name).contains(upperAscii(typed)))
                    want << r.name;
            QStringList got;
            const tl::db::PatientRows rows =
                reg->rows(PatientRegister::SearchField::Name, typed, {QStringLiteral("Indexno"), descending});
            for (qsizetype r = 0; r < rows.size(); ++r)
                got << rows.value(r, QStringLiteral("Name")).toString();
            EXPECT_EQ(got, want);
            EXPECT_EQ(reg->count(PatientRegister::SearchField::Name, typed), want.size());
            // The window's listing: the same rows' numbers in the same order.
            QList<int> numbers;
            for (qsizetype r = 0; r < rows.size(); ++r)
                numbers << rows.value(r, QStringLiteral("Indexno")).toInt();
            EXPECT_EQ(reg->listing(PatientRegister::SearchField::Name, typed, {QStringLiteral("Indexno"), descending})
                          .indexNos,
                      numbers);
        }
    }
}

// The window's listing comes in the order of the list itself, numbers
// missing, negative or repeated, through the index and the scan alike.
TEST_F(RegisterTest, TheListingKeepsTheListsOrderOfMissingAndRepeatedNumbers)
{
    tl::db::Database &db = fx.dm->absDB_main;
    // The Filler names hold neither "tie" nor "ie", so only the empty text lists them, 47 rows in
    // all.
    for (int i = 1; i <= 40; ++i)
        db.exec(QStringLiteral("insert into Patient_Table (Indexno, Name) values (:n, :name)"),
                {{QStringLiteral("n"), 100 + i}, {QStringLiteral("name"), QStringLiteral("Filler %1").arg(i)}});
    // Three rows share 7 and two have no number, and none of these stand next to each other, so
    // the list must both sort by number and keep the stored order within a tie.
    const struct {
        QVariant indexNo;
        const char *name;
    } rows[] = {{7, "Tie a"}, {QVariant(), "Tie none a"}, {-3, "Tie negative"},
                {7, "Tie b"}, {QVariant(), "Tie none b"}, {5, "Tie five"},
                {7, "Tie c"}};
    for (const auto &r : rows)
        db.exec(QStringLiteral("insert into Patient_Table (Indexno, Name) values (:n, :name)"),
                {{QStringLiteral("n"), r.indexNo}, {QStringLiteral("name"), QString::fromLatin1(r.name)}});
    for (const bool descending : {false, true}) {
        for (const char *text : {"tie", "ie", ""}) { // through the index, the scan, every patient
            SCOPED_TRACE(std::string(text) + (descending ? " descending" : ""));
            const PatientSortOrder order{QStringLiteral("Indexno"), descending};
            const QString typed = QString::fromLatin1(text);
            QStringList listed;
            const auto listing = reg->listing(PatientRegister::SearchField::Name, typed, order);
            // The rows must come back in the order of the rowids given, not in the table's, or
            // position r would pair one patient's number with another's name.
            const tl::db::PatientRows read = reg->rowsOf(listing.rowids);
            for (qsizetype r = 0; r < read.size(); ++r) {
                listed << read.value(r, QStringLiteral("Name")).toString();
                // A missing number compares as 0 here, since toInt() of a null value gives 0.
                EXPECT_EQ(listing.indexNos[r], read.value(r, QStringLiteral("Indexno")).toInt());
            }
            QStringList want;
            const tl::db::PatientRows all = reg->rows(PatientRegister::SearchField::Name, typed, order);
            for (qsizetype r = 0; r < all.size(); ++r)
                want << all.value(r, QStringLiteral("Name")).toString();
            EXPECT_EQ(listed, want);
        }
    }
    // The loop only shows that two ways agree; this spells out the order itself: no number first,
    // then -3 and 5, then the three 7s as stored.
    EXPECT_EQ(names(PatientRegister::SearchField::Name, "tie"),
              (QStringList{"Tie none a", "Tie none b", "Tie negative", "Tie five", "Tie a", "Tie b", "Tie c"}));
}

// Numbers that rise with the rows as stored until a late row breaks the
// rise (a smaller number, none, a negative one) or keeps it: the listing
// keeps the list's order before and after that row, through the index and
// the scan alike.
TEST_F(RegisterTest, TheListingKeepsTheListsOrderWhereALateRowBreaksTheRise)
{
    tl::db::Database &db = fx.dm->absDB_main;
    // What the late row does to a rise of 2, 4 and so on to 120: 31 belongs between 30 and 32, a
    // missing number and -1 go to the front, and 200 keeps the rise.
    const struct {
        const char *word;
        const char *pair; // two letters of the word only: the scan
        QVariant late;
    } groups[] = {{"Alpha", "lp", 31}, {"Bravo", "ra", QVariant()}, {"Delta", "el", -1}, {"Echo", "ch", 200}};
    for (const auto &g : groups) {
        const QString word = QString::fromLatin1(g.word);
        // Sixty rows rise before the late one, so a look at the first rows alone would take the
        // group as already in order.
        for (int k = 1; k <= 60; ++k)
            db.exec(QStringLiteral("insert into Patient_Table (Indexno, Name) values (:n, :name)"),
                    {{QStringLiteral("n"), 2 * k}, {QStringLiteral("name"), word + QStringLiteral(" %1").arg(k)}});
        db.exec(QStringLiteral("insert into Patient_Table (Indexno, Name) values (:n, :name)"),
                {{QStringLiteral("n"), g.late}, {QStringLiteral("name"), word + QStringLiteral(" late")}});
        // With this row the late one is not the last stored. In Echo it is 121 that breaks the
        // rise: stored after 200, it must be listed before it.
        db.exec(QStringLiteral("insert into Patient_Table (Indexno, Name) values (121, :name)"),
                {{QStringLiteral("name"), word + QStringLiteral(" last")}});
    }
    for (int i = 1; i <= 100; ++i) // others enough for the index to pick a group
        db.exec(QStringLiteral("insert into Patient_Table (Indexno, Name) values (:n, :name)"),
                {{QStringLiteral("n"), 1000 + i}, {QStringLiteral("name"), QStringLiteral("Other %1").arg(i)}});
    for (const auto &g : groups) {
        for (const bool descending : {false, true}) {
            for (const char *text : {g.word, g.pair}) { // through the index (62 of 348 rows), the scan
                SCOPED_TRACE(std::string(text) + (descending ? " descending" : ""));
                const PatientSortOrder order{QStringLiteral("Indexno"), descending};
                const QString typed = QString::fromLatin1(text);
                const tl::db::PatientRows all = reg->rows(PatientRegister::SearchField::Name, typed, order);
                const auto listing = reg->listing(PatientRegister::SearchField::Name, typed, order);
                QStringList want;
                QList<int> numbers;
                for (qsizetype r = 0; r < all.size(); ++r) {
                    want << all.value(r, QStringLiteral("Name")).toString();
                    numbers << all.value(r, QStringLiteral("Indexno")).toInt();
                }
                QStringList listed;
                const tl::db::PatientRows read = reg->rowsOf(listing.rowids);
                for (qsizetype r = 0; r < read.size(); ++r)
                    listed << read.value(r, QStringLiteral("Name")).toString();
                // The sixty rising rows, the late one and the last one. The count also keeps the
                // comparisons below from passing on empty lists.
                EXPECT_EQ(want.size(), 62);
                EXPECT_EQ(listed, want);
                EXPECT_EQ(listing.indexNos, numbers);
            }
        }
    }
}

// The case ID search through its own index finds what the scan finds.
TEST_F(RegisterTest, CaseIdSearchThroughTheIndexListsWhatTheScanLists)
{
    tl::db::Database &db = fx.dm->absDB_main;
    QStringList ids;
    for (int i = 1; i <= 400; ++i) {
        // Every fifth ID is lower case with a dash, such as id-5, and the rest look like ID1, so
        // the stored ID has to be folded as well as the typed text.
        ids << (i % 5 ? QStringLiteral("ID%1") : QStringLiteral("id-%1")).arg(i);
        db.exec(QStringLiteral("insert into Patient_Table (Indexno, CaseID, Name) values (:n, :id, :name)"),
                {{QStringLiteral("n"), i}, {QStringLiteral("id"), ids.last()}, {QStringLiteral("name"), ids.last()}});
    }
    for (const char *text : {"d-1", "ID-3", "D39", "123"}) {
        SCOPED_TRACE(text);
        QStringList want;
        // "D39" wants nine IDs: ID39 and ID391 to ID399 without 395, which is stored as id-395.
        // The IDs are plain ASCII, so toUpper() folds no more than a to z here.
        for (const QString &id : ids)
            if (id.toUpper().contains(QString::fromLatin1(text).toUpper()))
                want << id;
        // Without this, a text that matches nothing would pass with two empty lists.
        ASSERT_FALSE(want.isEmpty());
        EXPECT_EQ(names(PatientRegister::SearchField::CaseID, text), want);
        EXPECT_EQ(reg->count(PatientRegister::SearchField::CaseID, QString::fromLatin1(text)), want.size());
    }
}

TEST_F(RegisterTest, SaveNewRefusesADuplicateIdAndMakesTheFolder)
{
    const int n = add("A1", "Ann");
    EXPECT_TRUE(QDir(fx.g.paths.dataDir + QStringLiteral("/") + QString::number(n)).exists());
    PatientRecord again;
    again.caseId = QStringLiteral("A1");
    again.name = QStringLiteral("Other");
    int m = 0;
    // The ID alone decides, whatever the name. The refusal comes before any number is marked as
    // given, so the next one is still n + 1.
    EXPECT_EQ(reg->saveNew(again, &m), PatientRegister::SaveResult::IdExists);
    EXPECT_EQ(reg->nextIndexNo(), n + 1);
}

TEST_F(RegisterTest, EditingAVanishedRowSaysSo)
{
    const int n = add("A1", "Ann");
    PatientRecord r;
    r.caseId = QStringLiteral("A1");
    r.name = QStringLiteral("Anna");
    EXPECT_EQ(reg->saveExisting(n, r), PatientRegister::SaveResult::Saved);
    EXPECT_EQ(names(PatientRegister::SearchField::Name, ""), QStringList{"Anna"});
    reg->deletePatient(n);
    // The row is looked up by its number and is gone, so nothing is written and no new row takes
    // its place.
    EXPECT_EQ(reg->saveExisting(n, r), PatientRegister::SaveResult::Vanished);
}

TEST_F(RegisterTest, StartingAfreshLeavesAnEmptyFullDatabaseAndNoPatientFolders)
{
    const int a = add("A1", "Ann");
    const int b = add("B2", "Bob");
    // Starting afresh empties the working tables too, so one of them gets a row to lose.
    fx.dm->absDB_main.exec(QStringLiteral("insert into Spo2Dot_tmp (IndexNo) values (1)"));
    // Only folders named by digits alone count as patient folders, so this one must be passed by.
    QDir().mkpath(fx.g.paths.dataDir + QStringLiteral("/notes"));
    reg->deletePatient(a);
    reg->deletePatient(b);
    // startAfresh() does not check this itself: it empties the tables whatever they hold, so the
    // caller has to know that no patient is left.
    ASSERT_EQ(reg->count(PatientRegister::SearchField::Name, QString()), 0);
    reg->startAfresh();
    // Goes by the schema's own list, so a table added there is checked here as well.
    for (const tl::db::TableDef &t : tl::db::allTables()) {
        // Only the mark of the numbers given stays.
        if (!fx.dm->absDB_main.tableExists(t.name) || t.name == tl::db::table::PatientNo)
            continue;
        EXPECT_EQ(fx.dm->absDB_main.scalar(QStringLiteral("select count(*) from ") + t.name).toInt(), 0)
            << t.name.toStdString();
    }
    EXPECT_TRUE(fx.dm->absDB_main.tableExists(QStringLiteral("Patient_Table")));
    EXPECT_FALSE(QDir(fx.g.paths.dataDir + QStringLiteral("/") + QString::number(a)).exists());
    EXPECT_TRUE(QDir(fx.g.paths.dataDir + QStringLiteral("/notes")).exists()); // not a patient folder
    // The register goes on working on the same connection, and the numbers
    // of the deleted patients are never given again.
    EXPECT_EQ(add("C3", "Cleo"), 3);
}

TEST_F(RegisterTest, ListsSortByTheChosenColumn)
{
    add("B2", "Bob");
    add("A1", "Cleo");
    add("C3", "Ann");
    auto order = [&](const char *column, bool descending) {
        QStringList out;
        const tl::db::PatientRows rows =
            reg->rows(PatientRegister::SearchField::Name, {}, {QLatin1String(column), descending});
        for (qsizetype r = 0; r < rows.size(); ++r)
            out << rows.value(r, QStringLiteral("Name")).toString();
        return out;
    };
    // The column is found whatever the case of its name. The IDs in saved order are B2, A1 and C3,
    // so going down by ID gives C3 Ann, B2 Bob and A1 Cleo.
    EXPECT_EQ(order("INDEXNO", false), (QStringList{"Bob", "Cleo", "Ann"}));
    EXPECT_EQ(order("NAME", false), (QStringList{"Ann", "Bob", "Cleo"}));
    EXPECT_EQ(order("CASEID", true), (QStringList{"Ann", "Bob", "Cleo"}));
    EXPECT_EQ(order("Name; drop table x", false), (QStringList{"Bob", "Cleo", "Ann"})); // not a column: Indexno
}

TEST_F(RegisterTest, NoFreshStartWhilePatientsRemainOrWorkingTablesAreInUse)
{
    const int a = add("A1", "Ann");
    EXPECT_FALSE(reg->startAfreshWhenEmpty()); // a patient is left
    fx.dm->absDB_main.exec(QStringLiteral("insert into Download_tmp (IDs) values (1)"));
    reg->deletePatient(a);
    // The hook reads this flag whenever it is called, so one hook stands for both an open and a
    // closed window.
    bool inUse = true;
    reg->setWorkingTablesInUse([&] { return inUse; });
    // No patient is left by now, so the hook alone holds the fresh start back, and the row in
    // Download_tmp must survive.
    EXPECT_FALSE(reg->startAfreshWhenEmpty());
    EXPECT_EQ(fx.dm->absDB_main.scalar(QStringLiteral("select count(*) from Download_tmp")).toInt(), 1);
    inUse = false;
    EXPECT_TRUE(reg->startAfreshWhenEmpty());
    EXPECT_EQ(fx.dm->absDB_main.scalar(QStringLiteral("select count(*) from Download_tmp")).toInt(), 0);
}

// A database lost on its own (missing, or left empty) beside the folders
// of its patients: the start says so, a new patient gets a number no
// folder has, and neither the clean-up nor starting afresh after the last
// patient goes touches the old records, at this start or the next.
TEST(LostDatabase, TheRecordsBesideItAreSaidKeptAndNeverReused)
{
    for (const bool emptyFile : {false, true}) {
        SCOPED_TRACE(emptyFile ? "empty file" : "missing file");
        // Not the fixture class above, whose SetUp opens the database at once: here the old
        // folders have to be in place before the first start.
        tl::core::testing::DmFixture fx;
        fx.g.texts.dbLostFolders = QStringLiteral("lost %1 %2");
        const QString data = fx.g.paths.dataDir;
        // Three files in two patient folders, each with its own length and letter, so a file that
        // was cut, swapped or rewritten shows up when the bytes are compared.
        const QMap<QString, QByteArray> old{{"1/1.dat", QByteArray(81976, 'a')},
                                            {"1/snu1.dat", QByteArray(332, 's')},
                                            {"2/ppg1.dat", QByteArray(868, 'p')}};
        for (auto it = old.cbegin(); it != old.cend(); ++it) {
            QDir().mkpath(QFileInfo(data + '/' + it.key()).path());
            QFile file(data + '/' + it.key());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        // Opening for writing leaves a file of no bytes at the database's path; in the other pass
        // there is no file at all.
        if (emptyFile)
            QFile(fx.dbPath()).open(QIODevice::WriteOnly);
        const auto oldFilesKept = [&] {
            for (auto it = old.cbegin(); it != old.cend(); ++it)
                EXPECT_EQ(tl::core::testing::DmFixture::bytes(data + '/' + it.key()), it.value())
                    << it.key().toStdString();
        };

        ASSERT_EQ(fx.dm->DataModuleCreate(), TDM::Result::Ready);
        ASSERT_EQ(fx.messages.count(), 1);
        // %1 takes the data folder and %2 the number of patient folders found, here 2.
        EXPECT_EQ(fx.messages.last().text, QStringLiteral("lost %1 2").arg(QDir::toNativeSeparators(data)));
        EXPECT_EQ(fx.messages.last().icon, tl::platform::IMessages::Icon::Warning);
        CleanUpLeftovers(*fx.dm);
        oldFilesKept();

        PatientRegister reg(*fx.dm);
        PatientRecord r;
        r.caseId = QStringLiteral("N1");
        int first = 0, second = 0;
        // Folders 1 and 2 are there although the new database has no row for them, so 3 is the
        // first free number.
        EXPECT_EQ(reg.nextIndexNo(), 3);
        ASSERT_EQ(reg.saveNew(r, &first), PatientRegister::SaveResult::Saved);
        r.caseId = QStringLiteral("N2");
        ASSERT_EQ(reg.saveNew(r, &second), PatientRegister::SaveResult::Saved);
        EXPECT_EQ(first, 3);
        EXPECT_EQ(second, 4);
        reg.deletePatient(first);
        reg.deletePatient(second);
        // No patient row is left, so the fresh start goes ahead. Its removal of number-named
        // folders has to pass by 1 and 2, which were found without a database at this start.
        EXPECT_TRUE(reg.startAfreshWhenEmpty());
        oldFilesKept();

        // The next start finds the database it made: nothing more to say,
        // still nothing of the old records touched, and no number given
        // twice.
        fx.dm->close();
        ASSERT_EQ(fx.dm->DataModuleCreate(), TDM::Result::Ready);
        EXPECT_EQ(fx.messages.count(), 1);
        CleanUpLeftovers(*fx.dm);
        PatientRegister again(*fx.dm);
        r.caseId = QStringLiteral("N3");
        ASSERT_EQ(again.saveNew(r, &first), PatientRegister::SaveResult::Saved);
        // 3 and 4 were given and their patients deleted, so the numbers go on at 5.
        EXPECT_EQ(first, 5);
        oldFilesKept();
    }
}

// A number once given is never given again: not after the patient with the
// highest number is deleted, not when rows vanish outside the register (an
// older copy of the database put back, rows removed by hand), not after the
// database started afresh. A file of an older version starts its mark at
// its highest number.
TEST_F(RegisterTest, ANumberIsNeverGivenTwice)
{
    auto &db = fx.dm->absDB_main;
    // Each case takes away traces of the newest patient in its own way, and what remains must
    // still keep the number from being given again.
    const struct {
        const char *name;
        std::function<void(int last)> lose;
    } cases[] = {
        {"the last patient deleted", [&](int last) { reg->deletePatient(last); }},
        {"its row gone by hand, folder too",
         [&](int last) {
             db.exec(QStringLiteral("delete from Patient_Table where Indexno=:n"), {{QStringLiteral("n"), last}});
             QDir(fx.g.paths.dataDir + QLatin1Char('/') + QString::number(last)).removeRecursively();
         }},
        {"an older copy of the database put back: its own mark older too",
         [&](int last) {
             db.exec(QStringLiteral("delete from Patient_Table where Indexno=:n"), {{QStringLiteral("n"), last}});
             // Now only the mark file beside the database still knows the number. In this case
             // `last` is 3: the table says 2, the file says 3, so 3 counts as taken and 4 comes
             // next.
             db.exec(QStringLiteral("update PatientNo_Table set LastIndexNo=:n"), {{QStringLiteral("n"), last - 1}});
             QDir(fx.g.paths.dataDir + QLatin1Char('/') + QString::number(last)).removeRecursively();
         }},
        {"every patient deleted and the database started afresh",
         [&](int) {
             // The numbers are all read before the first delete, so the loop does not depend on
             // the table it is emptying.
             for (const int n : reg->listing(PatientRegister::SearchField::Name, {}).indexNos)
                 reg->deletePatient(n);
             ASSERT_TRUE(reg->startAfreshWhenEmpty());
         }},
    };
    int highest = 0;
    int serial = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int last = add(qPrintable(QStringLiteral("N%1").arg(++serial)), "Nell");
        EXPECT_GT(last, highest);
        highest = last;
        c.lose(last);
        // Asking gives nothing out: the next case's patient gets this very number.
        EXPECT_EQ(reg->nextIndexNo(), highest + 1);
    }

    // An older version's file: no mark yet; the bring-up takes the highest
    // number its rows hold.
    const int kept = add("K1", "Kim");
    fx.dm->close();
    {
        ASSERT_EQ(fx.dm->DataModuleCreate(), TDM::Result::Ready);
        // Without the mark's table and with a lower schema version, the file looks like an older
        // one, and the next DataModuleCreate() has to make the table again.
        db.exec(QStringLiteral("drop table PatientNo_Table"));
        db.exec(QStringLiteral("PRAGMA user_version = 2"));
        fx.dm->close();
    }
    ASSERT_EQ(fx.dm->DataModuleCreate(), TDM::Result::Ready);
    // Read from the table itself, because the mark file beside the database also holds `kept` and
    // would keep nextIndexNo() right even if this mark were wrong.
    EXPECT_EQ(db.scalar(QStringLiteral("select LastIndexNo from PatientNo_Table")).toInt(), kept);
    reg = std::make_unique<PatientRegister>(*fx.dm);
    reg->deletePatient(kept);
    EXPECT_EQ(reg->nextIndexNo(), kept + 1);
}

// Deleting a patient who is on a bed or has live records waiting: what the
// delete takes along is listed for the question, the beds let the patient
// go first, the bed rows lose the patient with the delete, and the waiting
// records go with the patient's other records.
TEST_F(RegisterTest, ADeletedPatientLeavesItsBedsAndTakesItsWaitingLiveRecords)
{
    auto &db = fx.dm->absDB_main;
    const int ann = add("A1", "Ann");
    const int bob = add("B2", "Bob");
    // Ann's beds are stored as 3, then 1, and are expected back as 1, 3. The case ID 'X' belongs
    // to neither patient, so the beds have to be found by the patient's number.
    for (const auto &[bed, who, name] :
         {std::tuple{3, ann, "Ann"}, std::tuple{1, ann, "Ann"}, std::tuple{2, bob, "Bob"}})
        db.exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, CaseID, Name) values (:b, :i, 'X', :n)"),
                {{QStringLiteral("b"), bed}, {QStringLiteral("i"), who}, {QStringLiteral("n"), QLatin1String(name)}});
    const QString waiting = fx.g.paths.dataDir + QStringLiteral("/LiveRecovery/one.rec");
    QDir().mkpath(QFileInfo(waiting).path());
    QFile(waiting).open(QIODevice::WriteOnly);
    QList<int> released;
    bool rowGoneWhenReleased = false;
    // The file is handed out only when number, name and ID are all Ann's, so an argument lost or
    // swapped on the way shows up as a missing file.
    reg->setLiveHooks({[&](int n, const QString &name, const QString &caseId) {
                           return n == ann && name == QLatin1String("Ann") && caseId == QLatin1String("A1")
                                      ? QStringList{waiting}
                                      : QStringList{};
                       },
                       [&](int n) {
                           released << n;
                           // A count of 1 means only Bob is left: the beds are told after Ann's
                           // row is gone, so a delete that throws leaves them recording.
                           rowGoneWhenReleased = reg->count(PatientRegister::SearchField::Name, {}) == 1;
                       }});

    // Bob's bed 2 is a tie as well, so only the files are looked at here.
    EXPECT_FALSE(reg->deleteTies(bob, QStringLiteral("Bob"), QStringLiteral("B2")).liveFiles.size());
    const PatientRegister::DeleteTies ties = reg->deleteTies(ann, QStringLiteral("Ann"), QStringLiteral("A1"));
    EXPECT_EQ(ties.beds, (QList<int>{1, 3}));
    EXPECT_EQ(ties.liveFiles, QStringList{waiting});
    // The files removed are those in `ties`, not asked for again; called without it, the waiting
    // file would stay.
    reg->deletePatient(ann, ties);
    EXPECT_EQ(released, QList<int>{ann});
    EXPECT_TRUE(rowGoneWhenReleased);
    EXPECT_FALSE(QFile::exists(waiting));
    // Looking for the name as well catches a bed row that lost only its number.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from BT_tmp where IndexNo=:n or Name='Ann'"),
                        {{QStringLiteral("n"), ann}})
                  .toInt(),
              0);
    // Bob's bed row must come through the delete of another patient untouched.
    EXPECT_EQ(
        db.scalar(QStringLiteral("select count(*) from BT_tmp where IndexNo=:n"), {{QStringLiteral("n"), bob}}).toInt(),
        1);
}
