/*
 * Checks how assigned values are converted for storage, and how a table object and transactions
 * behave on a real database. The conversion test calls toStored directly and needs no database.
 * The others run on a fixture that creates a new database in a temporary folder for each test, so
 * they share no rows. They seed rows through the table object, open it again, and then compare
 * what the cursor shows with expected values or with direct SQL.
 */
#include "core/database/schema.h"
#include "core/database/testsupport.h"
#include "core/database/values.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace tl::core;
using namespace tl::db;
using tl::core::testing::DmFixture;

namespace {

class TableTest : public tl::core::testing::DatabaseTest
{
protected:
    // Opens and closes the table around each row, so a test must open it again before reading.
    void addCure(int indexNo, int cureNo, double start, const QString &ids = {})
    {
        DbTable &t = f.dm->tblCureInfo;
        t.open();
        t.insert();
        t.setValue("IndexNo", indexNo);
        t.setValue("CureNo", cureNo);
        t.setValue("Start", start);
        t.setValue("IDs", ids);
        t.post();
        t.close();
    }

    // Leaves the cursor past the last row, so a caller must move it before reading fields.
    QList<int> walk(DbTable &t, const QString &field)
    {
        QList<int> values;
        for (t.first(); !t.eof(); t.next())
            values.append(t.intValue(field));
        return values;
    }
};

} // namespace

TEST(StoredValues, ConvertToTheFieldType)
{
    const FieldDef integer{"n", FieldType::Integer, 0};
    const FieldDef real{"x", FieldType::Float, 0};
    const FieldDef boolean{"b", FieldType::Boolean, 0};
    const FieldDef text{"s", FieldType::String, 3};
    // The field is held by reference, so the definitions above must outlive the array.
    const struct {
        const FieldDef &field;
        QVariant in;
        QVariant out;
    } cases[] = {
        {integer, 7, qlonglong(7)},
        {integer, " 12 ", qlonglong(12)},
        {integer, 2.5, qlonglong(2)},
        {integer, 3.5, qlonglong(4)},
        {integer, "x1", QVariant()},
        {real, "170.5", 170.5},
        {real, "abc", QVariant()},
        {real, "", QVariant()},
        {real, 3, 3.0},
        {boolean, true, qlonglong(1)},
        {boolean, "false", qlonglong(0)},
        {boolean, 2, qlonglong(1)},
        {text, "007", "007"},
        {text, "abcdef", "abc"},
        {text, 42, "42"},
        {integer, QVariant(), QVariant()},
    };
    for (const auto &c : cases) {
        const QVariant got = toStored(c.field, c.in);
        // Nullness is compared first, so a null result for " 12 " fails here and "x1" must give
        // null rather than 0.
        EXPECT_EQ(got.isNull(), c.out.isNull()) << c.in.toString().toStdString();
        if (!c.out.isNull()) {
            EXPECT_EQ(got, c.out) << c.in.toString().toStdString();
        }
    }
    EXPECT_THROW(toStored(real, QDate(2024, 1, 1)), DbError);
    EXPECT_THROW(toStored(real, QDateTime::currentDateTime()), DbError);
    EXPECT_FALSE(asBool(QVariant()));
}

TEST_F(TableTest, IndexOrderRangeAndKeyLookup)
{
    // Added out of key order, so the order seen by walk must come from the index and not from
    // insertion.
    addCure(11, 2, 45002);
    addCure(1, 2, 45001);
    addCure(1, 1, 45003);
    addCure(11, 1, 45000);
    DbTable &t = f.dm->tblCureInfo;
    t.open();
    EXPECT_EQ(walk(t, "IndexNo"), QList<int>({1, 1, 11, 11}));
    EXPECT_EQ(walk(t, "CureNo"), QList<int>({1, 2, 1, 2}));

    t.setIndexName("idxStartTi");
    // A range on the first index field alone keeps both rows of IndexNo 1. Their starts are 45001
    // for CureNo 2 and 45003 for CureNo 1, hence the order 2, 1.
    t.setRange({1}, {1});
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(walk(t, "CureNo"), QList<int>({2, 1}));
    t.cancelRange();
    t.setIndexName("idxMain");
    ASSERT_TRUE(t.findKey({11, 2}));
    EXPECT_EQ(t.doubleValue("Start"), 45002.0);
    // A partial key lands on the first match in index order: of the rows (11, 1) and (11, 2), the
    // one with CureNo 1.
    ASSERT_TRUE(t.findKey({11}));
    EXPECT_EQ(t.intValue("CureNo"), 1);
    EXPECT_FALSE(t.findKey({5}));
    EXPECT_EQ(t.intValue("IndexNo"), 11); // stays where it was
    EXPECT_THROW(t.setIndexName("nope"), DbError);
}

TEST_F(TableTest, EditPostDeleteAndCopy)
{
    addCure(1, 1, 45000, "A");
    addCure(1, 2, 45001, "B");
    addCure(1, 3, 45002, "C");
    DbTable &t = f.dm->tblCureInfo;
    t.open();
    ASSERT_TRUE(t.findKey({1, 2}));
    t.edit();
    t.setValue("IDs", "changed-and-far-too-long");
    EXPECT_EQ(t.stringValue("IDs"), "changed-and-far"); // cut to 15
    t.post();
    EXPECT_EQ(t.intValue("CureNo"), 2);
    // Read by SQL, past the table object, to show that the shortened text reached the database.
    EXPECT_EQ(f.dm->absDB_main.scalar("SELECT IDs FROM CureInfo_Table WHERE CureNo=2").toString(), "changed-and-far");

    t.deleteRecord();
    EXPECT_EQ(t.intValue("CureNo"), 3); // lands on the following row
    EXPECT_EQ(t.recordCount(), 2);

    // Field-by-field copy into the working table.
    DbTable &tmp = f.dm->tblCureInfoTmp;
    tmp.open();
    for (t.first(); !t.eof(); t.next()) {
        tmp.insert();
        tmp.copyFieldsFrom(t);
        tmp.post();
    }
    EXPECT_EQ(walk(tmp, "CureNo"), QList<int>({1, 3}));
    // The walk ended past the last row, so the cursor must return to the first one.
    tmp.first();
    EXPECT_EQ(tmp.stringValue("IDs"), "A");

    t.insert();
    EXPECT_THROW(t.next(), DbError); // an unposted insert blocks moves
    t.cancel();
    EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(TableTest, NestedTransactionsRollBackTheirOwnPart)
{
    Database &db = f.dm->absDB_main;
    {
        Transaction outer(db);
        db.exec("INSERT INTO Com_tmp (ItemNo, ComNo) VALUES (1, 1)");
        {
            // Never committed, so leaving the scope undoes row 2 alone; the outer commit still
            // keeps row 1.
            Transaction inner(db);
            db.exec("INSERT INTO Com_tmp (ItemNo, ComNo) VALUES (2, 2)");
        } // rolled back
        outer.commit();
    }
    EXPECT_EQ(db.scalar("SELECT group_concat(ComNo) FROM Com_tmp").toString(), "1");
    {
        // Ends without a commit, so the delete is undone and the count is still 1.
        Transaction t(db);
        db.exec("DELETE FROM Com_tmp");
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Com_tmp").toInt(), 1);
    // Bound parameters refuse Qt dates just as toStored does.
    EXPECT_THROW(db.exec("SELECT * FROM Com_tmp WHERE ComNo=:n", {{"n", QDate(2020, 1, 1)}}), DbError);
}
