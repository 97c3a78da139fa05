#pragma once

// The sleep backup: <base>.snu holds recordings with the snore channel
// (166-byte records), <base>.ppg the others (868-byte records). A recording
// is its whole sleep file, its header record carrying 12000 in the 16-bit
// word at offset 42; every record up to the next marked one belongs to it.

#include <tl/datetime.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tl::review::backup {

inline constexpr int kSnoreBackupMarkOffset = 42;
inline constexpr int kSnoreBackupMark = 12000;
// Bounds on what a header may claim: a longer recording or more recordings
// than these mark the file as damaged.
inline constexpr qint64 kMaxRecordingSeconds = 7 * 86'400;
inline constexpr int kMaxRecordings = 10'000;

// CaseID + "_" + first start + "to" + last start + "_" + count.
QString snoreBackupDefaultName(const QString &caseId, TDateTime firstStart, TDateTime lastStart, int count);

struct SnoreBackupSource {
    QString path; // the recording's sleep file
    bool snore = true;
};

struct SnoreBackupResult {
    QStringList targets; // files written, the .snu file first
    int snoreRecordings = 0;
    int ppgRecordings = 0;
};

// Finishes or undoes a replacement of the pair "<base>.snu"/"<base>.ppg"
// that a kill or a failure cut short: staged files are put in place when the
// new pair was complete, removed otherwise. False when that cannot be done.
bool settleSnoreBackup(const QString &base);

// Removes what a backup cut short (a kill, a full medium) left in a folder
// of backups: the write path's temporaries ("*.tlw-XXXXXX") are removed,
// sleep backup pairs with staged files or a pair journal are settled. Each
// backup runs it on its target's folder first, so a temporary left beside
// one name goes with the next backup to any name in that folder.
void tidyBackupFolder(const QString &folder);

// Writes the sources, in order, into `base`.snu and `base`.ppg. Both are
// written under staging names first and replace the old pair only once both
// are complete; an old file of a kind the new pair lacks is removed then, so
// a stale companion is never read with a new file. A failure leaves the old
// pair as it was. A file is written only when a recording of its kind was
// found; missing or empty sources are passed over. Reads and writes go in
// blocks of many records.
bool writeSnoreBackup(const QString &base, const std::vector<SnoreBackupSource> &sources, SnoreBackupResult &result,
                      QString *error = nullptr);

// The .snu and .ppg file of a chosen sleep backup name; nothing when the
// name ends in neither.
struct SnoreBackupPair {
    QString snu;
    QString ppg;
};
std::optional<SnoreBackupPair> snoreBackupPair(const QString &chosen);

// A recording split out of a sleep backup: one row of Restore_tmp.
struct SplitRecording {
    TDateTime start = 0;
    TDateTime end = 0;
    QString tFileName; // snu<k> or ppg<S+j>; the file is <folder>/<name>.dat
    QString sMode;     // the sleep page's caption, or "PPG"
    qint64 seconds = 0;
    qint64 records = 0; // records written, the header included
    bool snore = true;
};

// Splits the recordings of both files (a missing one is passed over) into
// `folder`: snu<k>.dat, then ppg<S+j>.dat. Records before the first mark are
// skipped; a header with an impossible date ends the reading of its file; a
// trailing part of a record is not read. A header claiming more than
// kMaxRecordingSeconds, more than kMaxRecordings recordings, or a read or
// write error fail the whole split: no split file is left behind and
// `recordings` is empty.
bool splitSnoreBackup(const SnoreBackupPair &files, const QString &folder, const QString &snoreCaption,
                      std::vector<SplitRecording> &recordings, QString *error = nullptr);

} // namespace tl::review::backup
