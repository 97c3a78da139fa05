#pragma once

// The record lists of the maintenance windows, built without a window: every
// row is the list of sub-items after the empty check-box column.

#include "review/backup/snorebackup.h"
#include "review/backup/spo2backup.h"

#include <tl/datetime.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <vector>

namespace tl::db {
class DbQuery;
}

namespace tl::review::backup {

struct ListTexts {
    std::array<QString, 3> modeNames; // modes 1..3
    QString strSec;                   // [Var_def] str_sec
    QString formatDate = QStringLiteral("yyyy/mm/dd");
};

// The name of a record mode; a mode outside 1..3 is shown as mode 1.
QString modeName(const ListTexts &texts, int mode);
// speed + " " + str_sec.
QString intervalText(const ListTexts &texts, int speed);
// FormatDate + " HH:MM:SS".
QString listDateTime(const ListTexts &texts, TDateTime value);
// " " + label + " " + count: panel 1 of the restore window's status bar.
QString totalText(const QString &lblTotal, int count);
// " " + caption of lblSnoreCntT + " " + caption of lblSnoreCnt.
QString snoreCountText(const QString &lblSnoreCntT, const QString &lblSnoreCnt);

// A row of the review's SpO2 record list.
struct Spo2RecordRow {
    int cureNo = 0;
    TDateTime start = 0;
    TDateTime finish = 0;
    QString tFileName;
    QString ids;
};

struct RecordList {
    std::vector<QStringList> rows;
    // A record file was missing or short: its row has empty mode and
    // interval, and fileErr is shown once.
    bool fileErr = false;
};

// The data-management list: CureNo, Start, Finish, mode, interval, IDs; mode
// and interval read from <dataDir>/<indexNo>/<TFileName>.dat.
RecordList buildSpo2DmList(const std::vector<Spo2RecordRow> &records, const QString &dataDir, int indexNo,
                           const ListTexts &texts);

// The restore list of an SpO2 backup: list number, start, finish, mode,
// interval.
std::vector<QStringList> buildSpo2RestoreList(const Spo2BackupList &backup, const ListTexts &texts);

// The restore list of a split sleep backup in StartTi order: list number,
// StartTi, EndTi, sMode, sPeriod, TFileName.
std::vector<QStringList> buildSnoreRestoreList(std::vector<SplitRecording> recordings, const ListTexts &texts);

// A column of the sleep-file grid.
struct GridColumn {
    QString field;
    QString title;
    int width = 64;
    bool visible = true;
};

struct ListColumn {
    QString caption;
    int width = 0;
};

struct BatchList {
    std::vector<ListColumn> columns; // after the check-box column
    std::vector<QStringList> rows;
};

// The batch list: a column per visible grid column (title, width + 20); rows
// CureNo, StartTi, EndTi, then the text of every visible grid column from
// the fourth on (the first three are always CureNo, StartTi, EndTi).
BatchList buildBatchList(const std::vector<GridColumn> &grid, const std::vector<QVariantMap> &rows,
                         const ListTexts &texts);

// Empties Restore_tmp and stores one row per split recording.
void storeRestoreRows(db::DbQuery &query, const std::vector<SplitRecording> &recordings);

} // namespace tl::review::backup
