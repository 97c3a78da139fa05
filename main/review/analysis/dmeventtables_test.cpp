/*
 * Exercises DmEventTables on a database set up by the fixture, then on one that was not opened.
 * The first test replaces rows twice in two of the tables, so that leftovers of the first call
 * would show up in the counts.
 */
#include "review/analysis/dmeventtables.h"

#include "core/database/testsupport.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::analysis;

namespace {

TEST(DmEventTables, EachReplaceEmptiesAndFillsItsTable)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::Database &db = f.dm->absDB_main;
    DmEventTables tables(db);
    QString error;

    const MsTime start = toMs(encodeDateTime(2024, 3, 5, 23, 0, 0));
    // The name has 60 characters on purpose: the length check further down expects 46 after
    // storing.
    EventInfoRow a{7, QString(60, QLatin1Char('n')), 1, start, start + 15'000, 15'000, 97, 88, 60, 72};
    EventInfoRow b = a;
    b.EventNo = 2;
    ASSERT_TRUE(tables.replaceEventInfo({a, b}, &error)) << qPrintable(error);
    // Row b alone replaces a and b, so a count of 1 with EventNo 2 proves that the delete ran
    // before the insert.
    ASSERT_TRUE(tables.replaceEventInfo({b}, &error)) << qPrintable(error);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from EventInfo_Table")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select EventNo from EventInfo_Table")).toInt(), 2);
    EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("select Start from EventInfo_Table")).toDouble(), fromMs(start));
    EXPECT_EQ(db.scalar(QStringLiteral("select length(Name) from EventInfo_Table")).toInt(), 46);

    // MaxPr is left without a value, and the query below looks for it as NULL next to a MinSpo2 of
    // 91.
    SnuEventRow hyp{1,
                    1,
                    start,
                    start + 12'000,
                    12'000,
                    QStringLiteral("HYP"),
                    91,
                    std::nullopt,
                    60,
                    QStringLiteral("HYP Y"),
                    QStringLiteral("Restful")};
    ASSERT_TRUE(tables.replaceSnuEvents({hyp}, &error)) << qPrintable(error);
    EXPECT_EQ(
        db.scalar(QStringLiteral("select count(*) from SnuEvent_Table where MaxPr is null and MinSpo2 = 91")).toInt(),
        1);

    // 10,040 ms are 251 steps of 40 ms, in line with the end position 251.
    SnoreEventRow sn{1, start, start + 10'040, 10'040, QString(), QStringLiteral("Awake"), 0, 251};
    ASSERT_TRUE(tables.replaceSnoreEvents({sn, sn}, &error)) << qPrintable(error);
    // An empty list has to clear the two rows written just before.
    ASSERT_TRUE(tables.replaceSnoreEvents({}, &error)) << qPrintable(error);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from SnoreEv_Table")).toInt(), 0);
}

TEST(DmEventTables, ClosedDatabaseReportsTheFailure)
{
    db::Database db;
    DmEventTables tables(db);
    QString error;
    // Even without rows to insert the call needs a working connection, so it must fail and fill
    // the message.
    EXPECT_FALSE(tables.replaceEventInfo({}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
