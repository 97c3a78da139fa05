/*
 * Checks the reading pages against a test database, and the statistics and label functions without
 * one. The DotDb tests add rows to the kept tables, call copyReadings and then read the working
 * table back through the repository or the list model; a row added later stays unseen until the
 * next copy. The DotStatistics tests build series and times by hand and compare the exact texts,
 * padding included.
 */
#include "charts/model/sampleseries.h"
#include "core/database/testsupport.h"
#include "review/reviewwindow/dotreadings.h"
#include "review/reviewwindow/reviewrepository.h"
#include "review/reviewwindow/reviewtestdata.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

// A name's place is its mode number minus 1. The three differ, so a wrong mapping shows in the
// result.
const std::array<QString, 3> kModes{QStringLiteral("Spot"), QStringLiteral("Continuous"), QStringLiteral("Sleep")};

// Starts each test with two patients and one InfoAll row for patient 1. That row has to exist
// because setCount updates and does not insert; its counts of 4 and 2 are plain starting values,
// unrelated to the readings a test adds.
class DotDb : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    db::Database &db() { return f.dm->absDB_main; }
    void SetUp() override
    {
        // A fatal assertion: without a ready data module the inserts below have no database to
        // work on.
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        td::addPatient(db(), 1, QStringLiteral("C-1"), QStringLiteral("Ann"));
        td::addPatient(db(), 2, QStringLiteral("C-2"), QStringLiteral("Bob"));
        db().exec(QStringLiteral("insert into InfoAll_Table(IndexNo,Spo2List,Spo2Dot,TempDot,SnoreList) "
                                 "values(1,0,4,2,0)"));
    }
};

// The copy keeps only the patient's readings and names every mode; a mode
// outside 1..3 reads as mode 1.
TEST_F(DotDb, CopyNamesModesAndKeepsOnlyThePatient)
{
    // Number order and time order differ on purpose: reading 2 is the earliest, so unsorted rows
    // would show up as 1, 2, 3, 4.
    td::addSpot(db(), 1, 1, td::at(2024, 3, 5, 9), 97, 70, 2);
    td::addSpot(db(), 1, 2, td::at(2024, 3, 5, 8), 95, 72, 0);
    td::addSpot(db(), 1, 3, td::at(2024, 3, 5, 10), 99, 68, 4);
    td::addSpot(db(), 1, 4, td::at(2024, 3, 5, 11), 96, 66, 3);
    // Earlier than all of patient 1's readings, so it would come first if the copy ignored the
    // patient.
    td::addSpot(db(), 2, 1, td::at(2024, 3, 5, 7), 90, 80, 1);
    DotRepository repo(db());
    EXPECT_EQ(repo.copyReadings(DotKind::Spot, 1, kModes), 4);
    const QList<QVariantList> rows = repo.rows(DotKind::Spot, dotListStatement(DotKind::Spot));
    ASSERT_EQ(rows.size(), 4);
    QList<int> cure;
    QStringList modes;
    for (const QVariantList &r : rows) {
        cure.append(r[0].toInt());
        modes.append(r[4].toString());
    }
    EXPECT_EQ(cure, (QList<int>{2, 1, 3, 4})); // in time order
    EXPECT_EQ(modes, (QStringList{"Spot", "Continuous", "Spot", "Sleep"}));
    // Row 1 is reading 1, second by time. Columns 2, 3 and 5 are Spo2Val, PrVal and IDs in grid
    // order.
    EXPECT_EQ(rows[1][2].toInt(), 97);
    EXPECT_EQ(rows[1][3].toInt(), 70);
    EXPECT_EQ(rows[1][5].toString(), "SN-1");

    // The chart's values of the same rows, whatever their sign or size.
    td::addSpot(db(), 1, 9, td::at(2024, 3, 5, 12), 0, -3);
    td::addSpot(db(), 1, 10, td::at(2024, 3, 5, 13), -7, 2'000'000'000);
    repo.copyReadings(DotKind::Spot, 1, kModes);
    // Both numbers of a row pass through one 64-bit value here: -3 and -7 have to keep their
    // signs, and 2'000'000'000 lies just below the signed 32-bit limit of 2'147'483'647.
    const auto [spo2, pr] = repo.plotValues(DotKind::Spot, dotListStatement(DotKind::Spot));
    EXPECT_EQ(spo2, (std::vector<double>{95, 97, 99, 96, 0, -7}));
    EXPECT_EQ(pr, (std::vector<double>{72, 70, 68, 66, -3, 2'000'000'000}));

    // A second copy replaces, never appends; another patient's copy empties.
    EXPECT_EQ(repo.copyReadings(DotKind::Spot, 1, kModes), 6);
    // Patient 3 has no readings, so the delete runs and the insert adds nothing.
    EXPECT_EQ(repo.copyReadings(DotKind::Spot, 3, kModes), 0);
}

// Deleting removes the reading from both tables; the count goes to InfoAll.
TEST_F(DotDb, DeleteTheOnlyReadingLeavesCountZero)
{
    td::addTemp(db(), 1, 7, td::at(2024, 3, 5, 9), 36.6);
    DotRepository repo(db());
    ASSERT_EQ(repo.copyReadings(DotKind::Temp, 1, kModes), 1);
    EXPECT_EQ(repo.deleteReading(DotKind::Temp, 1, 7), 1);
    EXPECT_EQ(repo.count(DotKind::Temp), 0);
    // The order matters: the count is read from the working table after the delete, then stored.
    repo.setCount(DotKind::Temp, 1, repo.count(DotKind::Temp));
    // Asks the kept table directly, because count sees only the working one.
    EXPECT_EQ(db().scalar(QStringLiteral("select Count(*) from TempDot_Table")).toInt(), 0);
    const auto info = ReviewRepository(db()).infoAll(1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->TempDot, 0);
    EXPECT_EQ(info->Spo2Dot, 4); // the other count stays
    // An emptied table gives two missing values, not a range from 0 to 0.
    EXPECT_EQ(repo.temperatureRange(), std::make_pair(std::optional<double>{}, std::optional<double>{}));
}

// A title click re-orders the rows; only the time order gives report times.
TEST_F(DotDb, SortedRowsAndTimeOrder)
{
    // By time the SpO2 values run 97, 91, 99, so a sort by SpO2 has to move rows.
    td::addSpot(db(), 1, 1, td::at(2024, 3, 5, 9), 97, 70);
    td::addSpot(db(), 1, 2, td::at(2024, 3, 5, 10), 91, 72);
    td::addSpot(db(), 1, 3, td::at(2024, 3, 5, 11), 99, 68);
    DotRepository repo(db());
    repo.copyReadings(DotKind::Spot, 1, kModes);
    // The state is carried from call to call: a new column starts ascending, and the same column
    // again turns to descending, as the EndTi calls below show.
    SortState sort;
    sort.key = QStringLiteral("ENDTI"); // the load's own order counts as ascending by time
    const QString bySpo2 = sortStatement(dotListStatement(DotKind::Spot), QStringLiteral("Spo2Val"), sort);
    QList<int> values;
    for (const QVariantList &r : repo.rows(DotKind::Spot, bySpo2))
        values.append(r[2].toInt());
    EXPECT_EQ(values, (QList<int>{91, 97, 99}));
    const auto [spo2, pr] = repo.plotValues(DotKind::Spot, bySpo2); // the chart follows the grid
    EXPECT_EQ(spo2, (std::vector<double>{91, 97, 99}));
    // The rates move with their rows: 72 belongs to the SpO2 of 91 and now comes first.
    EXPECT_EQ(pr, (std::vector<double>{72, 70, 68}));
    EXPECT_TRUE(dotStatementInTimeOrder(dotListStatement(DotKind::Spot)));
    EXPECT_FALSE(dotStatementInTimeOrder(bySpo2));
    const QString byTime = sortStatement(bySpo2, QStringLiteral("EndTi"), sort);
    EXPECT_TRUE(dotStatementInTimeOrder(byTime));
    EXPECT_FALSE(dotStatementInTimeOrder(sortStatement(byTime, QStringLiteral("EndTi"), sort))); // descending
    // The chart takes the statement's own clause, not the text after the first "ORDER BY".
    const QString withText =
        QString(bySpo2).replace(QStringLiteral(" Order By"), QStringLiteral(" where IDs<>'ORDER BY IDs' Order By"));
    // The last sort was by EndTi, so going back to Spo2Val starts ascending again.
    EXPECT_EQ(repo.plotValues(DotKind::Spot, sortStatement(withText, QStringLiteral("Spo2Val"), sort)).first,
              (std::vector<double>{91, 97, 99}));
}

TEST_F(DotDb, TemperatureRangeOfTheWorkingTable)
{
    td::addTemp(db(), 1, 1, td::at(2024, 3, 5, 9), 36.2);
    td::addTemp(db(), 1, 2, td::at(2024, 3, 5, 10), 37.9);
    DotRepository repo(db());
    repo.copyReadings(DotKind::Temp, 1, kModes);
    const auto [lo, hi] = repo.temperatureRange();
    // A missing value would read as 0 here and fail the comparison.
    EXPECT_DOUBLE_EQ(lo.value_or(0), 36.2);
    EXPECT_DOUBLE_EQ(hi.value_or(0), 37.9);
    DotListModel m(DotKind::Temp, db());
    m.open(dotListStatement(DotKind::Temp));
    // Row 1 is the later reading: 37.9 * 1.8 + 32 = 100.22.
    EXPECT_EQ(m.data(m.index(1, 3)).toString(), "100.2"); // °F with one decimal
    // No date format was set, so the model's default pattern applies.
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "2024/03/05 09:00:00");
}

// Statistics over the visible points above 0, in the report's formats.
TEST(DotStatistics, ReportTexts)
{
    charts::SampleSeries spo2, pr;
    const int values[] = {0, 97, 95, 99, 50};
    for (int i = 0; i < 5; ++i) {
        spo2.addPoint(MsTime(i + 1), values[i]);
        // The rates are 60.25, 0, 62.25, 63.25 and 64.25. The 0 is skipped and the last lies
        // outside the window, which leaves three.
        pr.addPoint(MsTime(i + 1), i == 1 ? 0 : 60.25 + i);
    }
    spo2.setVisibleRange(0, 3); // reading 5 is outside the window
    pr.setVisibleRange(0, 3);
    const DotStats s = dotStatistics(spo2);
    EXPECT_EQ(s.count, 3);
    DotLabels l = spotStatisticsLabels(s, dotStatistics(pr));
    EXPECT_EQ(l["qrlbl_Title1"], "SpO2");
    EXPECT_EQ(l["qrlbl_SpMaxVal"], "  99");
    EXPECT_EQ(l["qrlbl_SpMinVal"], "  95");
    // (97 + 95 + 99) / 3 = 97; the leading 0 counts neither in the sum nor in the divisor.
    EXPECT_EQ(l["qrlbl_SpAveVal"], " 97.0");
    EXPECT_EQ(l["qrlbl_spTotalVal"], "3");
    EXPECT_EQ(l["qrlbl_PrMaxVal"], "  63");  // 63.25
    EXPECT_EQ(l["qrlbl_PrAveVal"], " 61.9"); // (60.25 + 62.25 + 63.25) / 3 = 61.9166
    EXPECT_EQ(l["qrlbl_prTotalVal"], "3");

    // Without readings the labels are empty, not a padded 0.
    l = spotStatisticsLabels(DotStats{}, DotStats{});
    EXPECT_TRUE(l["qrlbl_SpMaxVal"].isEmpty());
    EXPECT_TRUE(l["qrlbl_prTotalVal"].isEmpty());

    charts::SampleSeries temp;
    // 36.25 is exact in binary, so it is a true half and tests the rounding.
    for (double v : {36.25, 37.0, 104.5})
        temp.addPoint(MsTime(temp.count() + 1), v);
    l = tempStatisticsLabels(dotStatistics(temp));
    EXPECT_EQ(l["qrlbl_Title1"], "Temp");
    EXPECT_EQ(l["qrlbl_MaxVal"], " 104.5");
    EXPECT_EQ(l["qrlbl_MinVal"], "  36.3"); // halves away from zero
    // (36.25 + 37.0 + 104.5) / 3 = 59.25, another exact half, which goes up to 59.3.
    EXPECT_EQ(l["qrlbl_AveVal"], "  59.3");
    EXPECT_EQ(l["qrlbl_TotalVal"], "3");
}

TEST(DotStatistics, TimesModesAndSexNames)
{
    // The span crosses two midnights but lasts 27 hours, 30 minutes and 5 seconds, so it has to
    // read as one day, not two.
    const DotLabels l = dotReportTimes(td::at(2024, 3, 5, 22), td::at(2024, 3, 7, 1, 30, 5),
                                       QStringLiteral("yyyy-MM-dd"), QStringLiteral("days"));
    EXPECT_EQ(l["QRLab_SysBegin"], "2024-03-05 22:00:00");
    EXPECT_EQ(l["QRLab_SysEnd"], "2024-03-07 01:30:05");
    EXPECT_EQ(l["QRLab_SysDuration"], "1 days  03:30:05");
    EXPECT_EQ(modeText(kModes, 0), "Spot");
    EXPECT_EQ(modeText(kModes, 3), "Sleep");
    const std::array<QString, 3> sexes{QString(), QStringLiteral("M"), QStringLiteral("F")};
    EXPECT_EQ(sexText(sexes, 2), "F");
    // 3 is one past the last name and -1 lies before the first; neither falls back to a name as
    // modeText does.
    EXPECT_TRUE(sexText(sexes, 3).isEmpty());
    EXPECT_TRUE(sexText(sexes, -1).isEmpty());
}

} // namespace
