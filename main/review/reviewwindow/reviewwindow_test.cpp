/*
 * Tests the review window's logic without opening the window: searching, counting and sorting
 * patients, copying and deleting records, file names, page loading and layout sums. The database
 * tests share a fixture that creates the data module and four patients, and add records through
 * the test data helpers, which write both the file and its table row. Their order of calls matters
 * in places: a model is opened before it is counted, and counted before its rows are all fetched;
 * a patient's records are copied into the list before one is deleted. The remaining tests need no
 * database.
 */
#include "core/database/testsupport.h"
#include "review/reviewwindow/gridmodels.h"
#include "review/reviewwindow/reviewrepository.h"
#include "review/reviewwindow/reviewstate.h"
#include "review/reviewwindow/reviewtestdata.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

// Every test starts with the same four patients. Their names and case numbers hold an apostrophe,
// mixed case, an underscore and a percent sign, so that the searches meet characters with a
// meaning in SQL.
class ReviewDb : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test works on a
        // database that is not ready.
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        td::addPatient(db(), 1, QStringLiteral("C-100"), QStringLiteral("O'Brien"));
        td::addPatient(db(), 2, QStringLiteral("C-200"), QStringLiteral("obrien junior"));
        td::addPatient(db(), 3, QStringLiteral("X_1"), QStringLiteral("Miller"));
        td::addPatient(db(), 4, QStringLiteral("C-%4"), QStringLiteral("Abel"));
    }
    // Fetches the list to its end and returns the patient numbers in display order. Afterwards the
    // model has nothing left to fetch, so checks on a partly fetched list must come first.
    QList<int> ids(PatientListModel &m)
    {
        while (m.canFetchMore())
            m.fetchMore();
        QList<int> out;
        for (int r = 0; r < m.rowCount(); ++r)
            out.append(m.field(r, QStringLiteral("Indexno")).toInt());
        return out;
    }
};

// Runs each search text through both ways of counting and through the list itself, which all have
// to agree. An underscore in the text acts as a wildcard, as the percent sign does.
TEST_F(ReviewDb, SearchBindsTheTextAndCountsTheSameRows)
{
    struct Case {
        SearchField field;
        const char *text;
        QList<int> expected;
    } cases[] = {
        {SearchField::Name, "O'Brien", {1}},    {SearchField::Name, "brien", {1, 2}}, // upper-cased on both sides
        {SearchField::Name, "%", {1, 2, 3, 4}},                                       // a wildcard of the comparison
        {SearchField::Name, "_", {1, 2, 3, 4}}, {SearchField::Name, "'; drop table x; --", {}},
        {SearchField::CaseID, "c-", {1, 2, 4}}, {SearchField::CaseID, "X_", {3}},
        {SearchField::Name, "", {1, 2, 3, 4}},
    };
    ReviewRepository repo(db());
    PatientListModel model(db());
    for (const Case &c : cases) {
        const PatientStatement st = patientSearchStatement(c.field, QString::fromUtf8(c.text));
        // The text must travel as a parameter and not appear in the statement. One-character texts
        // are exempt because the statement may hold a % or _ of its own, and the empty text
        // because every string contains it.
        EXPECT_FALSE(st.select.contains(QString::fromUtf8(c.text)) && strlen(c.text) > 1) << c.text;
        model.open(st.select, st.params);
        // Counted before ids fetches the rest, so the count sees the list as it was just opened.
        EXPECT_EQ(repo.countPatients(st, model), c.expected.size()) << c.text;
        EXPECT_EQ(ids(model), c.expected) << c.text;
        EXPECT_EQ(repo.countPatients(st), c.expected.size()) << c.text;
    }
}

// A search matching more patients than the list fetches for its count is
// counted by the count statement, one matching fewer by the list itself;
// the list keeps the same rows either way.
TEST_F(ReviewDb, SearchCountOfAListFetchedInPartOrWhole)
{
    // Lies 300 above the limit, so the search for all of them cannot be counted from the fetched
    // rows.
    const int many = ReviewRepository::kCountByListRows + 300;
    {
        // One transaction holds all the inserts. The numbers start at 10 to stay clear of the
        // fixture's patients 1 to 4.
        db::Transaction tr(db());
        for (int i = 0; i < many; ++i)
            td::addPatient(db(), 10 + i, QStringLiteral("M%1").arg(i), QStringLiteral("Many %1").arg(i));
        tr.commit();
    }
    ReviewRepository repo(db());
    PatientListModel model(db());
    // "many 1" matches the numbers beginning with 1: 1 itself, 10 to 19, 100 to 199, and 1000 up
    // to many - 1. That sum is right only while many lies between 1000 and 2000, so a changed
    // limit may need a new formula. It equals many - 889, which is 589 below the limit, so this
    // search is counted from the list.
    for (const auto &[text, expected] :
         {std::pair{"many", many}, std::pair{"many 1", 1 + 10 + 100 + (many - 1000)}, std::pair{"nobody", 0}}) {
        const PatientStatement st = patientSearchStatement(SearchField::Name, QString::fromUtf8(text));
        model.open(st.select, st.params);
        EXPECT_EQ(repo.countPatients(st, model), expected) << text;
        // Checked before ids, which would fetch the remaining rows: counting the large result must
        // not have pulled the whole list in.
        EXPECT_EQ(model.canFetchMore(), expected == many) << text;
        EXPECT_EQ(ids(model).size(), expected) << text;
    }
}

// Each step sorts the statement returned by the step before, as repeated clicks on titles do, so
// an old order clause must be replaced and not piled up. The where condition with its :value has
// to survive every step.
TEST(ReviewSort, TogglesPerGridAndKeepsTheCondition)
{
    const QString base =
        QStringLiteral("select * from Patient_Table where upper(Name) like :value order by Indexno ASC");
    SortState s;
    struct Step {
        const char *field;
        const char *tail;
    } steps[] = {
        {"Name", " Order By NAME Asc"},           {"Name", " Order By NAME Desc"},
        {"Name", " Order By NAME Asc"},           {"SexName", " Order By SEXNAME Asc"}, // a new column starts ascending
        {"Name", " Order By NAME Asc"}, // not descending because NAME occurs in SEXNAME
        {"IDs;Start", " Order By IDS,START Asc"},
    };
    QString statement = base;
    for (const Step &st : steps) {
        statement = sortStatement(statement, QString::fromLatin1(st.field), s);
        EXPECT_EQ(statement,
                  QStringLiteral("select * from Patient_Table where upper(Name) like :value") + QLatin1String(st.tail))
            << st.field;
    }
    // The clause at the end is replaced, not the text from the first "order" on.
    SortState byBorder;
    // The statement holds "order" three times: inside BorderLine, in the quoted value and in the
    // real clause. Cutting at the first would destroy the column list.
    EXPECT_EQ(sortStatement(QStringLiteral("select BorderLine from t where Note='ORDER' order by [Start] ASC"),
                            QStringLiteral("BorderLine"), byBorder),
              QStringLiteral("select BorderLine from t where Note='ORDER' Order By BORDERLINE Asc"));
    SortState other; // another grid keeps its own state
    EXPECT_TRUE(sortStatement(QStringLiteral("select * from CureInfo_tmp"), QStringLiteral("Name"), other)
                    .endsWith(QLatin1String("Order By NAME Asc")));
}

TEST_F(ReviewDb, TitleClickSortsTheSearchWithItsParameter)
{
    PatientListModel model(db());
    const PatientStatement st = patientSearchStatement(SearchField::CaseID, QStringLiteral("c-"));
    model.open(st.select, st.params);
    model.sortBy(QStringLiteral("Name"));
    // The search leaves out patient 3, whose case number is X_1. By name the others run Abel,
    // O'Brien, obrien junior; the second click reverses them.
    EXPECT_EQ(ids(model), (QList<int>{4, 1, 2}));
    model.sortBy(QStringLiteral("Name"));
    EXPECT_EQ(ids(model), (QList<int>{2, 1, 4}));
    // Sorting reopens the search, so the bound value has to be kept along with the statement.
    EXPECT_EQ(model.params(), st.params);
    model.open(patientListStatement().select, {});
    // The helper stores the birthday as day number 36526, which the model has to show as a date.
    // All patients share it, so the row does not matter.
    EXPECT_EQ(model.data(model.index(0, model.columnOf(QStringLiteral("Birthday")))).toString(),
              QStringLiteral("2000/01/01"));
}

// Record 2 starts a day before record 1, so an order by number would fail here. Copying patient 2
// afterwards must replace the first patient's rows, not add to them.
TEST_F(ReviewDb, RecordListCopiesOnePatientsRows)
{
    td::addRecord(db(), dataDir(), 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 100));
    td::addRecord(db(), dataDir(), 1, 2, td::makeRecord(td::at(2024, 3, 4, 22), 100));
    td::addRecord(db(), dataDir(), 2, 1, td::makeRecord(td::at(2024, 3, 6, 22), 100));
    ReviewRepository repo(db());
    EXPECT_EQ(repo.copyRecordList(1), 2);
    const QList<RecordRow> rows = repo.recordRows(ReviewRepository::recordListStatement());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].CureNo, 2); // by Start
    EXPECT_EQ(rows[1].TFileName, QStringLiteral("R1_1"));
    EXPECT_EQ(repo.copyRecordList(2), 1);
    EXPECT_EQ(repo.recordRows(ReviewRepository::recordListStatement())[0].IndexNo, 2);
    const auto span = repo.recordSpan(2);
    EXPECT_DOUBLE_EQ(span.first, td::at(2024, 3, 6, 22));
}

// Covers a normal delete, one whose file is already gone and one whose stored name points into
// another patient's folder. In all three the rows go; only the last refuses the file.
TEST_F(ReviewDb, DeleteRemovesFileRowsAndNeverLeavesThePatientFolder)
{
    td::addRecord(db(), dataDir(), 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 100));
    td::addRecord(db(), dataDir(), 1, 2, td::makeRecord(td::at(2024, 3, 6, 22), 100));
    // The stored name leads from folder 1 to the record file of patient 2. The next call creates
    // that folder and writes the file which must survive.
    td::addRecord(db(), dataDir(), 1, 3, td::makeRecord(td::at(2024, 3, 7, 22), 100), QStringLiteral("../2/R2_1"));
    td::addRecord(db(), dataDir(), 2, 1, td::makeRecord(td::at(2024, 3, 7, 22), 100));
    ReviewRepository repo(db());
    repo.copyRecordList(1);
    const QString file1 = dataDir() + QStringLiteral("/1/R1_1.dat");
    const QString file2 = dataDir() + QStringLiteral("/1/R1_2.dat");
    const QString other = dataDir() + QStringLiteral("/2/R2_1.dat");

    DeleteResult r = repo.deleteRecord(dataDir(), 1, 1);
    // Two rows go for one record, while the list count below drops by just one, from 3 to 2.
    EXPECT_EQ(r.rowsDeleted, 2);
    EXPECT_FALSE(QFile::exists(file1));
    EXPECT_TRUE(QFile::exists(file2));
    EXPECT_EQ(repo.recordListCount(), 2);

    QFile::remove(file2); // a missing file: the rows still go
    r = repo.deleteRecord(dataDir(), 1, 2);
    EXPECT_EQ(r.rowsDeleted, 2);
    EXPECT_EQ(repo.recordListCount(), 1);

    r = repo.deleteRecord(dataDir(), 1, 3); // a damaged name
    EXPECT_EQ(r.rowsDeleted, 2);
    EXPECT_EQ(r.filesRefused, QStringList{QStringLiteral("../2/R2_1")});
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(repo.recordListCount(), 0);
    // Patient 2 also has a record numbered 1, so this shows that deleting goes by patient as well
    // as by record number.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CureInfo_Table where IndexNo=2")).toInt(), 1);

    // Starts at 3 so that the 0 read back must come from setSpo2Count. Patient 99 has no such row
    // and yields an empty optional.
    db().exec(QStringLiteral("insert into InfoAll_Table(IndexNo,Spo2List) values(1,3)"));
    repo.setSpo2Count(1, repo.recordListCount());
    EXPECT_EQ(repo.infoAll(1)->Spo2List, 0);
    EXPECT_FALSE(repo.infoAll(99).has_value());
}

TEST(ReviewFileNames, OnlyPlainNamesNameAFile)
{
    // An empty path is the refusal. Both kinds of slash, a colon and two dots anywhere are
    // rejected, even in "a..b", which would not leave the folder.
    for (const char *bad : {"", " ", "..", "a/b", "a\\b", "..\\x", "C:x", "a..b"})
        EXPECT_TRUE(recordFilePath(QStringLiteral("/d"), 1, QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_EQ(recordFilePath(QStringLiteral("/d"), 7, QStringLiteral("2403052200")),
              QStringLiteral("/d/7/2403052200.dat"));
}

TEST(ReviewPages, LoadOncePerPatientAndAgainAfterARecount)
{
    PageLoads p;
    EXPECT_TRUE(p.enter(PageLoads::Records));
    EXPECT_FALSE(p.enter(PageLoads::Records));
    // Pages 0 and 5 lie outside the range 1 to 4 that PageLoads tracks, so entering them never
    // asks for a load.
    EXPECT_FALSE(p.enter(PageLoads::Patients));
    p.countRowChanged(); // new patient or a recount
    EXPECT_TRUE(p.enter(PageLoads::Records));
    EXPECT_FALSE(p.enter(PageLoads::ReportCopies));

    EXPECT_FALSE(tabsFor(0, 0).spotChecks);
    EXPECT_TRUE(tabsFor(3, 0).spotChecks);
    EXPECT_TRUE(tabsFor(0, 1).temperatures);
    EXPECT_TRUE(tabsFor(0, 0).sleep);
}

TEST(ReviewLayout, SplitAndArithmetic)
{
    Split s;
    // A new Split is already in the up state, so down comes first to make both calls change
    // something.
    s.down();
    EXPECT_EQ(s.ratio, 0.4);
    EXPECT_TRUE(s.upVisible != s.downVisible);
    s.up();
    EXPECT_EQ(s.ratio, 0.6);
    EXPECT_TRUE(s.downVisible && !s.upVisible);
    EXPECT_EQ(trendPanelHeight(600, 0.6), 360);
    // 2.5 goes down to 2 and 3.5 up to 4, whereas ordinary rounding would turn 2.5 into 3. 501 x
    // 0.4 is 200.4, no half, and rounds to 200.
    EXPECT_EQ(trendPanelHeight(5, 0.5), 2); // halves to even
    EXPECT_EQ(trendPanelHeight(7, 0.5), 4);
    EXPECT_EQ(trendPanelHeight(501, 0.4), 200);
    // Three buttons of 25 need 75 of the 70 pixels: -5 / 4 gives -1, where rounding down would
    // give -2. With 200 pixels, 125 / 4 gives 31.
    EXPECT_EQ(buttonGap(70, 3, 25), -1); // a gap of -5 divides toward zero
    EXPECT_EQ(buttonGap(200, 3, 25), 31);
    EXPECT_TRUE(openMaximised(1280, 1024));
    EXPECT_TRUE(openMaximised(1024, 768));
    EXPECT_FALSE(openMaximised(1920, 1080));
}

} // namespace
