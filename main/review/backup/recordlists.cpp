/*
 * Turns records, split backups and grid rows into lists of cell texts for the maintenance windows.
 * The build functions share modeName, intervalText and listDateTime, so the same record looks
 * alike in the data-management and restore lists. Cells are identified by position alone, which is
 * why a value that cannot be read still takes up its cell. storeRestoreRows puts split recordings
 * into the database instead of a list.
 */
#include "review/backup/recordlists.h"

#include "core/database/query.h"
#include "core/database/schema.h"
#include "recordfile.h"
#include "recordpaths.h"
#include "spo2record.h"

#include <tl/dateformat.h>

#include <algorithm>

namespace tl::review::backup {

QString modeName(const ListTexts &texts, int mode)
{
    // The mode comes from a byte of a file and may hold any value, so it is checked before it
    // becomes an index: 3 gives index 2, while 0 and 7 give index 0.
    return texts.modeNames[size_t(mode >= 1 && mode <= 3 ? mode - 1 : 0)];
}

QString intervalText(const ListTexts &texts, int speed)
{
    return QString::number(speed) + QLatin1Char(' ') + texts.strSec;
}

QString listDateTime(const ListTexts &texts, TDateTime value)
{
    // Minutes are "nn" in this pattern, since "mm" already means the month in the date part.
    return formatDateTime(texts.formatDate + QStringLiteral(" hh:nn:ss"), value);
}

QString totalText(const QString &lblTotal, int count)
{
    return QLatin1Char(' ') + lblTotal + QLatin1Char(' ') + QString::number(count);
}

QString snoreCountText(const QString &lblSnoreCntT, const QString &lblSnoreCnt)
{
    return QLatin1Char(' ') + lblSnoreCntT + QLatin1Char(' ') + lblSnoreCnt;
}

RecordList buildSpo2DmList(const std::vector<Spo2RecordRow> &records, const QString &dataDir, int indexNo,
                           const ListTexts &texts)
{
    // The record's interval and mode bytes (the record file's layout).
    constexpr int kSpeedAt = 81'968;
    // Both offsets count from the start of the record, which is why the read below begins at
    // position 0 and asks for the full kSize bytes.
    constexpr int kModeAt = 81'969;
    RecordList list;
    for (const Spo2RecordRow &r : records) {
        QStringList row{QString::number(r.cureNo), listDateTime(texts, r.start), listDateTime(texts, r.finish)};
        QByteArray record;
        // A stored name that is not plain would read outside the patient folder.
        if (records::isPlainFileName(r.tFileName)
            && records::readRecordAt(records::recordFilePath(dataDir, indexNo, r.tFileName),
                                     records::TSpO2RecordFile::kSize, 0, record)) {
            const auto *p = reinterpret_cast<const uint8_t *>(record.constData());
            row << modeName(texts, p[kModeAt]) << intervalText(texts, p[kSpeedAt]);
        } else {
            // Two empty cells keep the IDs in the sixth column. A rejected name ends up here as
            // well, so it sets fileErr just like a file that cannot be read.
            row << QString() << QString();
            list.fileErr = true;
        }
        row << r.ids;
        list.rows.push_back(row);
    }
    return list;
}

std::vector<QStringList> buildSpo2RestoreList(const Spo2BackupList &backup, const ListTexts &texts)
{
    std::vector<QStringList> rows;
    for (const Spo2BackupEntry &e : backup.entries)
        rows.push_back({QString::number(e.number), listDateTime(texts, e.start), listDateTime(texts, e.finish),
                        modeName(texts, e.mode), intervalText(texts, e.speed)});
    return rows;
}

// Takes the vector by value, so sorting leaves the caller's order alone. The stable sort keeps
// recordings with equal start times in the order they were split, and numbers are given after
// sorting, so they run 1, 2, 3 down the list.
std::vector<QStringList> buildSnoreRestoreList(std::vector<SplitRecording> recordings, const ListTexts &texts)
{
    std::stable_sort(recordings.begin(), recordings.end(),
                     [](const SplitRecording &a, const SplitRecording &b) { return a.start < b.start; });
    std::vector<QStringList> rows;
    int number = 0;
    for (const SplitRecording &r : recordings)
        rows.push_back({QString::number(++number), listDateTime(texts, r.start), listDateTime(texts, r.end), r.sMode,
                        QString::number(r.seconds), r.tFileName});
    return rows;
}

BatchList buildBatchList(const std::vector<GridColumn> &grid, const std::vector<QVariantMap> &rows,
                         const ListTexts &texts)
{
    BatchList list;
    for (const GridColumn &c : grid)
        if (c.visible)
            list.columns.push_back({c.title, c.width + 20});
    for (const QVariantMap &r : rows) {
        // These three cells come from fixed field names, not from the grid, so the grid must begin
        // with the same three columns for captions and cells to line up.
        QStringList row{r.value(QStringLiteral("CureNo")).toString(),
                        listDateTime(texts, r.value(QStringLiteral("StartTi")).toDouble()),
                        listDateTime(texts, r.value(QStringLiteral("EndTi")).toDouble())};
        // Starts at 3 because the first three cells are already written. A field the row does not
        // have yields an empty text, so the later cells keep their columns.
        for (size_t i = 3; i < grid.size(); ++i)
            if (grid[i].visible)
                row << r.value(grid[i].field).toString();
        list.rows.push_back(row);
    }
    return list;
}

// The delete also runs when there are no recordings, which leaves the table empty. No transaction
// is opened here; a caller that needs delete and inserts to succeed together must provide one.
void storeRestoreRows(db::DbQuery &query, const std::vector<SplitRecording> &recordings)
{
    query.execSql(QStringLiteral("delete from ") + db::table::RestoreTmp);
    const QString insert = QStringLiteral("insert into ") + db::table::RestoreTmp
                           + QStringLiteral(" (StartTi, EndTi, TFileName, sMode, sPeriod)"
                                            " values (:StartTi, :EndTi, :TFileName, :sMode, :sPeriod)");
    // Start and end are bound as day numbers, while the period is stored as the text of its
    // seconds.
    for (const SplitRecording &r : recordings)
        query.execSql(insert, {{QStringLiteral("StartTi"), r.start},
                               {QStringLiteral("EndTi"), r.end},
                               {QStringLiteral("TFileName"), r.tFileName},
                               {QStringLiteral("sMode"), r.sMode},
                               {QStringLiteral("sPeriod"), QString::number(r.seconds)}});
}

} // namespace tl::review::backup
