/*
 * Exercises the tick rules, the save checks and the sort statement as plain values, with no window
 * or database. The tick tests change ticks first and then call the matching "changed" method, as
 * the counts are not updated by the setters. The save and sort tests run tables of cases through
 * one function each.
 */
#include "device/downloadlists/downloadselection.h"

#include <gtest/gtest.h>

using namespace tl::downloadlists;

namespace {

// Two devices; A has 2 continuous records and 1 temperature, B 1 record and
// 1 spot check.
DownloadSelection twoDevices()
{
    DownloadSelection s;
    s.reset({"A", "B"}, true);
    s.setEntries(kContinuous, {"A", "B", "A"});
    s.setEntries(kSpo2Spot, {"B"});
    s.setEntries(kTemperature, {"A"});
    return s;
}

} // namespace

TEST(DownloadSelection, untickingADeviceLowersCountsAndUnticksEmptiedTypes)
{
    DownloadSelection s = twoDevices();
    // The devices have to be selected before the types are ticked below. With none selected every
    // recount would give 0, and entryTicksChanged would untick the type row again.
    s.tickAllIds(true);
    s.deviceTicksChanged();
    for (int t = 0; t < kTypeCount; ++t) {
        s.tickTypeRow(t, true);
        s.entryTicksChanged(t);
    }
    EXPECT_EQ(s.selectedCount(kContinuous), 3);
    EXPECT_EQ(s.selectedCount(kSpo2Spot), 1);
    EXPECT_EQ(s.selectedCount(kTemperature), 1);

    // Row 1 is B. Without it the continuous count falls from 3 to 2 and the spot checks from 1 to
    // 0, while the temperature belongs to A and stays.
    s.tickId(1, false); // B off
    s.deviceTicksChanged();
    EXPECT_EQ(s.selFlags(), QList<bool>({true, false}));
    EXPECT_EQ(s.selectedCount(kContinuous), 2);
    EXPECT_EQ(s.selectedCount(kSpo2Spot), 0);
    EXPECT_TRUE(s.typeRowTicked(kContinuous));
    EXPECT_FALSE(s.typeRowTicked(kSpo2Spot)); // emptied: unticked
    EXPECT_TRUE(s.typeRowTicked(kTemperature));
    EXPECT_TRUE(s.entryTicked(kSpo2Spot, 0)); // the entry itself keeps its tick

    // Row 0 is one of A's two continuous records, so only row 2 still counts; B's row 1 is ticked
    // but its device is not selected.
    s.tickEntry(kContinuous, 0, false);
    s.entryTicksChanged(kContinuous);
    EXPECT_EQ(s.selectedCount(kContinuous), 1);
    EXPECT_EQ(s.selectedIds(), QSet<QString>({"A"}));
}

TEST(DownloadSelection, singleDeviceFilesHaveNoTypeRows)
{
    DownloadSelection s;
    s.reset({}, false);
    s.setEntries(kContinuous, {"", "", ""});
    s.tickTypeRow(kContinuous, true); // no such row: nothing happens
    EXPECT_EQ(s.tickedEntries(false), 0);
    // Without type rows the per-type count is not maintained, so the save relies on tickedEntries,
    // which reads the entry ticks directly and needs no selected device.
    s.tickEntry(kContinuous, 2, true);
    s.entryTicksChanged(kContinuous);
    EXPECT_EQ(s.tickedEntries(false), 1);
    EXPECT_FALSE(s.typeRowTicked(kContinuous));
}

TEST(DownloadSelection, tickedEntriesCountHiddenTabsOnlyWhenShown)
{
    DownloadSelection s = twoDevices();
    s.tickEntry(kSpo2Spot, 0, true);
    EXPECT_EQ(s.tickedEntries(false), 0);
    EXPECT_EQ(s.tickedEntries(true), 1);
    s.tickTypeRow(kTemperature, true); // a ticked type row counts itself
    // The spot check, the temperature ticked through its type row, and that type row itself make
    // 3.
    EXPECT_EQ(s.tickedEntries(true), 3);
}

TEST(SaveGates, eachCheckInItsOrder)
{
    struct Case {
        SaveRequest r;
        SaveGate want;
    };
    // The values follow SaveRequest's fields: continuous, temperature and spot-check counts,
    // patient chosen, multi-device, selected devices, ticked entries.
    const Case cases[] = {
        {{0, 0, 0, true, true, 1, 1}, SaveGate::NoData},
        {{0, 1, 0, false, true, 0, 0}, SaveGate::SelUser},
        {{5, 0, 0, false, false, 0, 5}, SaveGate::SelUser},
        {{5, 0, 0, true, true, 0, 5}, SaveGate::SelId}, // records ticked, no device selected
        {{5, 0, 0, true, false, 0, 5}, SaveGate::Go},   // one-device file: no device list
        {{5, 0, 0, true, true, 2, 0}, SaveGate::SelData},
        {{0, 0, 3, true, true, 1, 1}, SaveGate::Go},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkSaveGates(c.r), c.want) << int(c.want);
}

TEST(SortedStatement, orderByReplacedOrAddedAndOnlyGridColumnsSort)
{
    const QString base = "select * from ConnInfo_tmp";
    const QStringList columns{"ComNo", "nBaud", "IDs;Spo2Cont", "OrderNo"};
    const struct {
        QString statement;
        const char *key;
        QString expected;
    } cases[] = {
        {base, "ComNo", base + " Order By COMNO Asc"},
        {base + " order by [ComNo] ASC", "ComNo", base + " Order By COMNO Desc"},
        {base + " Order By COMNO Desc", "ComNo", base + " Order By COMNO Asc"},
        {base + " order by [ComNo] ASC", "nBaud", base + " Order By NBAUD Asc"},
        // The condition and its parameter are kept as written.
        {base + " where x = :p", "IDs;Spo2Cont", base + " where x = :p Order By IDS,SPO2CONT Asc"},
        // "Order" inside a column or a text is not the clause.
        {"select OrderNo from t where n='ORDER' order by ComNo asc", "OrderNo",
         "select OrderNo from t where n='ORDER' Order By ORDERNO Asc"},
        {base, "ComNo; drop table x", ""},
        {base, "", ""},
        {base, "Address", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortedStatement(c.statement, c.key, columns), c.expected) << c.statement.toStdString() << c.key;
}
