/*
 * Checks the list texts cell by cell against record files, backup bytes and grid rows made up in
 * the tests. texts() supplies the names and recordBytes() a whole record, which serves both as a
 * file on disk and as a piece of a backup. The last test needs a real database and runs on the
 * shared database fixture. Row counts are asserted before rows are indexed, so a short list ends
 * the test instead of reading past its end.
 */
#include "review/backup/recordlists.h"

#include "core/database/query.h"
#include "core/database/testsupport.h"
#include "recordpaths.h"
#include "spo2record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tl;
using namespace tl::review::backup;
using records::TSpO2RecordFile;

namespace {

// The three mode names differ, so an expected text shows which index was used. formatDate keeps
// its default, yyyy/mm/dd.
ListTexts texts()
{
    ListTexts t;
    t.modeNames = {QStringLiteral("Adult"), QStringLiteral("Child"), QStringLiteral("Sleep")};
    t.strSec = QStringLiteral("sec");
    return t;
}

// Ten samples from a fixed start. The count and speed are set before updateEndTime() so that the
// end time can follow from them; at speed 1 the finish expected below is 9 seconds after the
// start.
QByteArray recordBytes(uint8_t mode, uint8_t speed)
{
    auto r = std::make_unique<TSpO2RecordFile>();
    r->JH_time = encodeDateTime(2021, 3, 15, 22, 5, 12);
    r->Datacnt = 10;
    r->speed = speed;
    r->mode = mode;
    r->updateEndTime();
    return r->toBytes();
}

} // namespace

// Tries a mode below and one above the range, then 3 as the last valid one, which must not fall
// back.
TEST(RecordLists, ModeOutsideOneToThreeIsShownAsModeOne)
{
    const ListTexts t = texts();
    EXPECT_EQ(modeName(t, 0), QStringLiteral("Adult"));
    EXPECT_EQ(modeName(t, 7), QStringLiteral("Adult"));
    EXPECT_EQ(modeName(t, 3), QStringLiteral("Sleep"));
    EXPECT_EQ(totalText(QStringLiteral("Total:"), 3), QStringLiteral(" Total: 3"));
    EXPECT_EQ(snoreCountText(QStringLiteral("Records:"), QStringLiteral("4")), QStringLiteral(" Records: 4"));
}

TEST(RecordLists, DataManagementListReadsModeAndIntervalAndListsAMissingFileEmpty)
{
    QTemporaryDir dir;
    const QString folder = records::patientFolder(dir.path(), 5);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile f(records::recordFilePath(dir.path(), 5, QStringLiteral("1")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Mode 7 is out of range, so the row must show "Adult" and still take its interval, 2, from
    // the file.
    f.write(recordBytes(7, 2));
    f.close();

    const TDateTime start = encodeDateTime(2021, 3, 15, 22, 5, 12);
    // Half a day after 22:05:12 is 10:05:12 on the next day. Record 2 has no file, so its mode and
    // interval must be empty while its times, which come from the row, are still shown.
    const RecordList list = buildSpo2DmList({{1, start, start + 0.5, QStringLiteral("1"), QStringLiteral("ID9")},
                                             {2, start, start, QStringLiteral("2"), {}}},
                                            dir.path(), 5, texts());
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0], QStringList({"1", "2021/03/15 22:05:12", "2021/03/16 10:05:12", "Adult", "2 sec", "ID9"}));
    EXPECT_EQ(list.rows[1], QStringList({"2", "2021/03/15 22:05:12", "2021/03/15 22:05:12", "", "", ""}));
    EXPECT_TRUE(list.fileErr);

    // A stored name that climbs out of the patient folder is not read, even
    // when a record file lies where it points.
    QFile outside(dir.filePath(QStringLiteral("x.dat")));
    // This file lies one level above the patient folder, exactly where "../x" leads. The empty
    // mode cell for that name therefore comes from the name check and not from a missing file.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(recordBytes(7, 2));
    outside.close();
    // Covers a parent step with either kind of slash and an absolute path.
    for (const QString &name : {QStringLiteral("../x"), QStringLiteral("..\\x"), dir.filePath(QStringLiteral("x"))}) {
        const RecordList bad = buildSpo2DmList({{3, start, start, name, {}}}, dir.path(), 5, texts());
        ASSERT_EQ(bad.rows.size(), 1u);
        // value(3) is the mode cell and yields an empty text if the row is too short; the name is
        // printed to tell the loop passes apart.
        EXPECT_TRUE(bad.rows[0].value(3).isEmpty()) << name.toStdString();
        EXPECT_TRUE(bad.fileErr);
    }
}

TEST(RecordLists, RestoreListsNumberTheRecordsInFileOrder)
{
    QByteArray backup = recordBytes(2, 4) + recordBytes(0, 1) + recordBytes(3, 2);
    // A fourth record of zero bytes must not be listed, so three rows are expected from four
    // blocks.
    backup += QByteArray(TSpO2RecordFile::kSize, '\0');
    const auto rows = buildSpo2RestoreList(spo2BackupListFromBytes(backup), texts());
    ASSERT_EQ(rows.size(), 3u);
    // The second record has mode 0 and speed 1, so this row checks the fallback name and the
    // interval together.
    EXPECT_EQ(rows[1], QStringList({"2", "2021/03/15 22:05:12", "2021/03/15 22:05:21", "Adult", "1 sec"}));
    EXPECT_EQ(rows[2][0], QStringLiteral("3"));

    SplitRecording late{
        encodeDateTime(2021, 3, 16), encodeDateTime(2021, 3, 16, 0, 0, 9), "snu1", "Snore", 9, 10, true};
    SplitRecording early{encodeDateTime(2021, 3, 14), encodeDateTime(2021, 3, 14, 0, 1), "ppg2", "PPG", 60, 61, false};
    // The later recording is passed first, so number 1 for the earlier one proves that sorting
    // comes before numbering.
    const auto sleepRows = buildSnoreRestoreList({late, early}, texts());
    ASSERT_EQ(sleepRows.size(), 2u);
    EXPECT_EQ(sleepRows[0], QStringList({"1", "2021/03/14 00:00:00", "2021/03/14 00:01:00", "PPG", "60", "ppg2"}));
    EXPECT_EQ(sleepRows[1][5], QStringLiteral("snu1"));
}

TEST(RecordLists, BatchListFollowsTheVisibleGridColumns)
{
    // Six columns with one hidden leave five captions and five cells. The hidden one sits before
    // the last, so a cell that was wrongly kept would shift "28800" out of place.
    const std::vector<GridColumn> grid{{"CureNo", "No", 40, true},     {"StartTi", "Start", 120, true},
                                       {"EndTi", "End", 120, true},    {"SelectDesc", "Charted", 50, true},
                                       {"SnuDesc", "Note", 80, false}, {"sNum", "Seconds", 60, true}};
    const QVariantMap row{{"CureNo", 4},
                          {"StartTi", encodeDateTime(2021, 3, 15, 22)},
                          {"EndTi", encodeDateTime(2021, 3, 16, 6)},
                          {"SelectDesc", "Yes"},
                          {"SnuDesc", "hidden"},
                          {"sNum", 28'800}};
    const BatchList list = buildBatchList(grid, {row}, texts());
    ASSERT_EQ(list.columns.size(), 5u);
    EXPECT_EQ(list.columns[3].caption, QStringLiteral("Charted"));
    EXPECT_EQ(list.columns[4].caption, QStringLiteral("Seconds"));
    // The grid width 60 plus 20.
    EXPECT_EQ(list.columns[4].width, 80);
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0], QStringList({"4", "2021/03/15 22:00:00", "2021/03/16 06:00:00", "Yes", "28800"}));
}

using RestoreRowsTest = tl::core::testing::DatabaseTest;

TEST_F(RestoreRowsTest, RestoreTmpHoldsOnlyTheLatestSplit)
{
    db::DbQuery &q = f.dm->Qry_tmp;
    const TDateTime start = encodeDateTime(2021, 3, 15, 22, 30, 5);
    storeRestoreRows(q, {{start, start + 1, "snu1", "Snore", 86'400, 2, true}});
    // The second call must remove the row of the first, hence one record below. Half a day is
    // 43200 seconds, so end time and period agree.
    storeRestoreRows(q, {{start, start + 0.5, "ppg1", "PPG", 43'200, 2, false}});
    q.open(QStringLiteral("select StartTi, EndTi, TFileName, sMode, sPeriod from Restore_tmp"));
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_DOUBLE_EQ(q.value("StartTi").toDouble(), start);
    EXPECT_DOUBLE_EQ(q.value("EndTi").toDouble(), start + 0.5);
    EXPECT_EQ(q.value("TFileName").toString(), QStringLiteral("ppg1"));
    EXPECT_EQ(q.value("sMode").toString(), QStringLiteral("PPG"));
    // Compared as text, the form in which storeRestoreRows binds the period.
    EXPECT_EQ(q.value("sPeriod").toString(), QStringLiteral("43200"));
}
