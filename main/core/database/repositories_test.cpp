/*
 * Checks the repositories against a real database: numbering of patients and records, searches,
 * count columns, bulk inserts, transactions and the download list. Each test fills the tables
 * through a repository or plain SQL and reads them back, often by the other way, so that a
 * repository's result is compared with what is really stored. The expected numbers rely on tables
 * that start empty, the first patient getting number 1.
 */
#include "core/database/counts.h"
#include "core/database/patientlist.h"
#include "core/database/patients.h"
#include "core/database/records.h"
#include "core/database/rows.h"
#include "core/database/schema.h"
#include "core/database/testsupport.h"

#include <gtest/gtest.h>

using namespace tl::core;
using namespace tl::db;
using tl::core::testing::DmFixture;

namespace {

using RepositoryTest = tl::core::testing::DatabaseTest;

// Reads from the current row onwards and leaves the query at its end, so a second call without
// first() gives an empty list.
QList<int> indexNos(DbQuery &q)
{
    QList<int> v;
    for (; !q.eof(); q.next())
        v.append(q.value("Indexno").toInt());
    return v;
}

} // namespace

TEST_F(RepositoryTest, PatientsAreNumberedMaxPlusOne)
{
    PatientRepository patients(db());
    EXPECT_EQ(patients.nextIndexNo(), 1);
    // The Indexno passed in is ignored: the patient gets 1, not 99.
    EXPECT_EQ(patients.addPatient({{"CaseID", "x1"}, {"Name", "Ann"}, {"Indexno", 99}}), 1);
    // Raising the stored number to 7 shows that the next one comes from the largest value, not
    // from the number of rows, which would give 2.
    db().exec("UPDATE Patient_Table SET Indexno=7");
    EXPECT_EQ(patients.addPatient({{"CaseID", "X2"}, {"Name", "Bob"}}), 8);
    // Stored as "x1" and "X2", each is looked up in the other case.
    EXPECT_TRUE(patients.caseIdExists("X1"));
    EXPECT_TRUE(patients.caseIdExists("x2"));
    EXPECT_FALSE(patients.caseIdExists("x3"));
}

TEST_F(RepositoryTest, SearchContainsIgnoringCase)
{
    PatientRepository patients(db());
    patients.addPatient({{"CaseID", "A-100"}, {"Name", "Miller"}});
    patients.addPatient({{"CaseID", "b-200"}, {"Name", "Smith"}});
    patients.addPatient({{"CaseID", "C-300"}, {"Name", "Mills"}});
    const struct {
        PatientRepository::SearchField field;
        QString text;
        QList<int> found;
    } cases[] = {
        {PatientRepository::SearchField::Name, "mil", {1, 3}},
        {PatientRepository::SearchField::Name, "", {1, 2, 3}},
        {PatientRepository::SearchField::Name, "ll_r", {1}},
        {PatientRepository::SearchField::CaseID, "B-2", {2}},
        {PatientRepository::SearchField::CaseID, "'; drop table Patient_Table; --", {}},
    };
    // An empty text finds every patient, and the underscore stands for any one character, so
    // "ll_r" matches the "ller" of Miller but nothing in Mills. The text with quotes and SQL must
    // be searched for as plain text, which the check for the table after the loop confirms.
    // countSearch() has to agree with the rows openSearch() lists.
    for (const auto &c : cases) {
        patients.openSearch(f.dm->Qry_Pati, c.field, c.text);
        EXPECT_EQ(indexNos(f.dm->Qry_Pati), c.found) << c.text.toStdString();
        EXPECT_EQ(patients.countSearch(c.field, c.text), c.found.size());
    }
    EXPECT_TRUE(db().tableExists("Patient_Table"));
}

TEST_F(RepositoryTest, RecordsAreNumberedPerPatient)
{
    RecordRepository records(db());
    EXPECT_EQ(records.maxCureNo(RecordTable::CureInfo, 1), 0);
    EXPECT_EQ(records.appendRecords(RecordTable::CureInfo, 1, {{{"Start", 45000.0}}, {{"Start", 45001.0}}}),
              QList<int>({1, 2}));
    // Patient 11 starts at 1 although patient 1 already has two rows, and the CureNo of 50 passed
    // in is replaced.
    EXPECT_EQ(records.appendRecords(RecordTable::CureInfo, 11, {{{"Start", 45000.0}, {"CureNo", 50}}}),
              QList<int>({1}));
    EXPECT_EQ(records.appendRecords(RecordTable::CureInfo, 1, {{{"Start", 45002.0}}}), QList<int>({3}));
    EXPECT_EQ(records.maxCureNo(RecordTable::CureInfo, 1), 3);
    // The numbers run separately in each table too.
    EXPECT_EQ(records.maxCureNo(RecordTable::Snuffle, 1), 0);
}

// Counting on after appended rows: a missing count row is counted in full,
// an existing one grows by the rows added, other columns stay.
TEST_F(RepositoryTest, CountsGrowByTheRowsAdded)
{
    RecordRepository records(db());
    RecordCountRepository counts(db());
    auto count = [&](const char *column) {
        return db().scalar(QStringLiteral("select %1 from InfoAll_Table where IndexNo=4").arg(column)).toInt();
    };
    // Two rows are stored but only one is reported as added. As the patient has no count row yet,
    // the rows themselves are counted and the result is 2, not 1.
    records.appendRecords(RecordTable::TempDot, 4, {{{"EndTi", 45000.0}}, {{"EndTi", 45001.0}}});
    counts.addToColumn(4, "TempDot", 1);
    EXPECT_EQ(count("TempDot"), 2);
    records.appendRecords(RecordTable::TempDot, 4, {{{"EndTi", 45002.0}}});
    // The column name is accepted in any case, and the count goes from 2 to 3.
    counts.addToColumn(4, "tempdot", 1);
    EXPECT_EQ(count("TempDot"), 3);
    // A name that is no count column changes nothing and does not throw.
    counts.addToColumn(4, "NoSuchColumn", 1);
    EXPECT_EQ(count("TempDot"), 3);
    EXPECT_EQ(count("Spo2List"), 0);
}

TEST_F(RepositoryTest, BulkInsertIsAllOrNothing)
{
    insertRows(db(), table::SnoreEv, {{{"EventNo", 1}, {"StartTi", 45000.1}}});
    // The second row names a field the table lacks. Whatever was done before the failure must be
    // undone, including the removal of the old rows, so event 1 is still there afterwards.
    EXPECT_THROW(replaceRows(db(), table::SnoreEv, {{{"EventNo", 2}}, {{"EventNo", 3}, {"NoSuchField", 1}}}), DbError);
    EXPECT_EQ(db().scalar("SELECT group_concat(EventNo) FROM SnoreEv_Table").toString(), "1");
    replaceRows(db(), table::SnoreEv, {{{"EventNo", 2}}, {{"EventNo", 3}}});
    EXPECT_EQ(db().scalar("SELECT group_concat(EventNo) FROM SnoreEv_Table").toString(), "2,3");
}

TEST_F(RepositoryTest, AFailedCommitLeavesNoTransactionOpen)
{
    // A deferred foreign key makes COMMIT itself fail.
    db().exec("PRAGMA foreign_keys=ON");
    db().exec("create table tl_parent (id integer primary key)");
    db().exec("create table tl_child (pid integer references tl_parent(id) deferrable initially deferred)");
    {
        Transaction tx(db());
        db().exec("insert into tl_child (pid) values (5)");
        EXPECT_THROW(tx.commit(), DbError);
    }
    EXPECT_EQ(db().transactionDepth(), 0);
    // The row whose commit failed must be gone as well, not just the transaction.
    EXPECT_EQ(db().scalar("select count(*) from tl_child").toInt(), 0);
    // The connection takes new transactions at once.
    Transaction next(db());
    db().exec("insert into tl_parent (id) values (1)");
    next.commit();
    EXPECT_EQ(db().scalar("select count(*) from tl_parent").toInt(), 1);
}

TEST_F(RepositoryTest, RegisterListRepositoryRewritesSexNamesAndEmptiesEveryTable)
{
    PatientRepository patients(db());
    patients.addPatient({{"CaseID", "A1"}, {"Name", "Ann"}, {"SexIdx", 2}, {"SexName", "F"}});
    PatientListRepository list(db());
    // The only patient has SexIdx 2, so there is no name to find for index 1.
    EXPECT_TRUE(list.firstSexName(1).isNull());
    EXPECT_EQ(list.firstSexName(2).toString(), "F");
    list.setSexName(2, "Weiblich");
    EXPECT_EQ(list.firstSexName(2).toString(), "Weiblich");
    // A patient without a count row gives an empty result rather than an error.
    EXPECT_TRUE(list.countsRow(1).isEmpty());
    db().exec("insert into InfoAll_Table (IndexNo, Spo2List) values (1, 3)");
    EXPECT_EQ(list.countsRow(1).value("Spo2List").toInt(), 3);
    // One patient and one count row exist at this point, and both must be gone.
    list.emptyAllTables();
    EXPECT_EQ(list.count(PatientListRepository::SearchField::Name, {}), 0);
    EXPECT_TRUE(list.countsRow(1).isEmpty());
}

TEST_F(RepositoryTest, RegisterListingGivesTheListsRowsInItsOrderAndKeepsThePlaceOfARowGone)
{
    // Indexnos against the order of the rows in the table.
    const char *names[] = {"Cleo", "ann", "Bob", "Anna", "Zoe", "Dan"};
    // Indexno falls from 20 for Cleo to 5 for Dan while the rowids rise, and CaseID falls from C6
    // to C1. A listing that merely followed the table's own order would therefore show up.
    for (int i = 0; i < 6; ++i)
        db().exec("insert into Patient_Table (CaseID, Name, Indexno) values (:c, :n, :i)",
                  {{"c", QStringLiteral("C%1").arg(6 - i)}, {"n", names[i]}, {"i", 20 - 3 * i}});
    using F = PatientListRepository::SearchField;
    PatientListRepository list(db());
    const struct {
        F field;
        const char *text;
        PatientListOrder order;
    } cases[] = {
        {F::Name, "", {}},
        {F::Name, "an", {}},
        {F::Name, "", {"Name", true}},
        {F::CaseID, "c", {"CaseID", false}},
        {F::Name, "o", {"Indexno", true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const PatientRows rows = list.list(c.field, c.text, c.order);
        // listing() gives only rowids and Indexnos; reading those rowids back with rowsOf() must
        // yield the same fields and rows, in the same order, as list() gives at once.
        const PatientListRepository::Listing listing = list.listing(c.field, c.text, c.order);
        ASSERT_EQ(listing.rowids.size(), rows.size());
        QList<int> indexNos;
        for (qsizetype r = 0; r < rows.size(); ++r)
            indexNos << rows.value(r, "Indexno").toInt();
        EXPECT_EQ(listing.indexNos, indexNos);
        const PatientRows read = list.rowsOf(listing.rowids);
        EXPECT_EQ(read.fields, rows.fields);
        EXPECT_EQ(read.rows, rows.rows);
    }
    // The rowids are taken before Bob is deleted, so one of them no longer has a row. rowsOf()
    // still returns four rows, with nulls in Bob's place, and ann stays at position 3 instead of
    // moving up.
    const PatientListRepository::Listing all = list.listing(F::Name, {});
    db().exec("delete from Patient_Table where Name='Bob'");
    const PatientRows read = list.rowsOf(all.rowids.mid(1, 4)); // Zoe 8, Anna 11, Bob 14, ann 17
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read.value(1, "Name").toString(), "Anna");
    EXPECT_TRUE(read.value(2, "Name").isNull());
    EXPECT_TRUE(read.value(2, "Indexno").isNull());
    EXPECT_EQ(read.value(3, "Name").toString(), "ann");
}

// The download list: the devices ticked for saving come back upper case, and
// emptying it leaves none for the next file.
TEST_F(RepositoryTest, DownloadListTicksAndEmpties)
{
    QList<RowValues> rows;
    for (const char *id : {"kv71-a", "KV71-B", "KV71-C"})
        rows.append({{"IDs", id}, {"Spo2Cont", 1}, {"Spo2Dot", 0}, {"TempDot", 0}, {"sel_flag", false}});
    replaceRows(db(), table::DownloadTmp, rows);
    DownloadListRepository list(db());
    // The first identifier is stored in lower case, yet is expected back as "KV71-A".
    list.setSelected({"kv71-a", "KV71-B", "KV71-C"}, {true, false, true});
    EXPECT_EQ(list.selectedDeviceIds(), (QSet<QString>{"KV71-A", "KV71-C"}));
    // Only the device named is changed; the tick of the first one stays.
    list.setSelected({"KV71-C"}, {false});
    EXPECT_EQ(list.selectedDeviceIds(), (QSet<QString>{"KV71-A"}));
    list.clear();
    EXPECT_EQ(db().scalar("select count(*) from Download_tmp").toInt(), 0);
}
