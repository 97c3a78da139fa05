#include "review/maintenance/restore.h"

#include "core/database/query.h"
#include "core/database/records.h"
#include "core/database/rows.h"
#include "core/database/schema.h"
#include "core/routines/files.h"
#include "recordfile.h"
#include "recordpaths.h"
#include "review/backup/recordlists.h"
#include "review/backup/spo2backup.h"
#include "sleeprecords.h"
#include "spo2record.h"

#include <tl/byteorder.h>
#include <tl/datetime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tl::review::maintenance {

using records::TSpO2RecordFile;

namespace {

constexpr int kOffStart = 8;
constexpr int kOffFinish = 16;
constexpr qint64 kCopyBlock = 4 * 1024 * 1024;

// Inserts one row in its own transaction; false (nothing stored) on a
// database failure.
bool insertRow(db::Database &db, const QString &table, const db::RowValues &row)
{
    try {
        db::Transaction tx(db);
        db::insertRows(db, table, {row});
        tx.commit();
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}

enum class CopyResult { Copied, SourceMissing, ReadFailed, WriteFailed };

// Copies in large blocks to a temporary name beside the target, then renames.
CopyResult copyViaTemporary(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.exists())
        return CopyResult::SourceMissing;
    if (!in.open(QIODevice::ReadOnly))
        return CopyResult::ReadFailed;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return CopyResult::WriteFailed;
    qint64 left = in.size();
    while (left > 0) {
        const QByteArray block = in.read(std::min(left, kCopyBlock));
        if (block.isEmpty()) {
            out.cancelWriting();
            out.commit();
            return CopyResult::ReadFailed;
        }
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            out.commit();
            return CopyResult::WriteFailed;
        }
        left -= block.size();
    }
    return out.commit() ? CopyResult::Copied : CopyResult::WriteFailed;
}

// The rows of one restore run share one outer transaction, each inserted
// under its own savepoint after its file: the run pays for one commit, not
// one per record. A row that fails rolls back alone (its file is removed
// and the run stops); the rows before it are committed at the end. Should
// that commit fail, every file of the run is removed again.
class RestoreRun
{
public:
    explicit RestoreRun(db::Database &db) : m_db(db), m_tx(db) { }

    // Inserts the row of a file already written; false (file removed) when
    // the row cannot be stored.
    bool add(const QString &table, const db::RowValues &row, const QString &file)
    {
        if (!insertRow(m_db, table, row)) {
            QFile::remove(file);
            return false;
        }
        m_files << file;
        return true;
    }

    // Counts a record whose file and row are stored; returns its CureNo, the
    // one the next record follows.
    static int restored(RestoreOutcome &out, int cureNo)
    {
        out.lastCureNo = cureNo;
        ++out.restored;
        return cureNo;
    }

    // Commits the run. Should that fail, every file of the run is removed and
    // nothing counts as restored.
    RestoreOutcome finish(const RestoreOutcome &out)
    {
        try {
            m_tx.commit();
            return out;
        } catch (const db::DbError &) {
            for (const QString &f : m_files)
                QFile::remove(f);
            return {0, out.duplicates, out.skipped, 0, true};
        }
    }

private:
    db::Database &m_db;
    db::Transaction m_tx;
    QStringList m_files;
};

bool hasSleepRecordStartingAt(db::Database &db, int indexNo, TDateTime start)
{
    // The lookup used the first two fields of (IndexNo; StartTi; Snuffle):
    // a recording of either kind at that start counts as stored.
    const double halfMs = 0.5 / 86'400'000.0;
    return db.scalar(QStringLiteral("select count(*) from ") + db::table::Snuffle
                         + QStringLiteral(" where IndexNo=:n and StartTi between :lo and :hi"),
                     {{QStringLiteral("n"), indexNo},
                      {QStringLiteral("lo"), start - halfMs},
                      {QStringLiteral("hi"), start + halfMs}})
               .toInt()
           > 0;
}

} // namespace

RestoreOutcome RestoreSpo2Records(db::Database &db, const QString &dataDir, const RestorePatient &patient,
                                  const QString &backupPath, const std::vector<int> &listNumbers)
{
    RestoreOutcome out;
    if (!QFileInfo(backupPath).isFile())
        return out;
    db::RecordRepository repo(db);
    int cureNo = repo.maxCureNo(db::RecordTable::CureInfo, patient.indexNo);
    const QString folder = records::patientFolder(dataDir, patient.indexNo);
    RestoreRun run(db);
    for (const int number : listNumbers) {
        QByteArray record;
        if (!backup::readSpo2BackupRecord(backupPath, number, record)
            || !backup::isListableBackupRecord(reinterpret_cast<const uint8_t *>(record.constData()))) {
            out.fileErr = true;
            break;
        }
        const auto *p = reinterpret_cast<const uint8_t *>(record.constData());
        const TDateTime start = le::getDouble(p + kOffStart);
        const TDateTime finish = le::getDouble(p + kOffFinish);
        if (repo.hasContinuousRecordAt(patient.indexNo, start)) {
            ++out.duplicates;
            continue;
        }
        if (!QDir().mkpath(folder)) {
            out.fileErr = true;
            break;
        }
        const int next = cureNo + 1;
        const QString name = records::spo2RecordFileName(next);
        const QString path = records::recordFilePath(dataDir, patient.indexNo, name);
        if (!records::saveWholeFile(path, record)) {
            out.fileErr = true;
            break;
        }
        if (!run.add(db::table::CureInfo,
                     {{QStringLiteral("CureNo"), next},
                      {QStringLiteral("IndexNo"), patient.indexNo},
                      {QStringLiteral("Name"), patient.name},
                      {QStringLiteral("Start"), start},
                      {QStringLiteral("Finish"), finish},
                      {QStringLiteral("TFileName"), name}},
                     path)) {
            out.fileErr = true;
            break;
        }
        cureNo = RestoreRun::restored(out, next);
    }
    return run.finish(out);
}

SplitKind splitKindOf(const QString &splitName)
{
    const QString n = splitName.trimmed();
    if (n.startsWith(QLatin1String("snu"), Qt::CaseInsensitive))
        return SplitKind::Snore;
    if (n.startsWith(QLatin1String("ppg"), Qt::CaseInsensitive))
        return SplitKind::Ppg;
    return SplitKind::Unknown;
}

RestoreOutcome RestoreSnoreRecords(db::Database &db, const QString &dataDir, int indexNo, const QString &splitFolder,
                                   const QStringList &splitNames)
{
    RestoreOutcome out;
    int cureNo = db::RecordRepository(db).maxCureNo(db::RecordTable::Snuffle, indexNo);
    const QString folder = records::patientFolder(dataDir, indexNo);
    RestoreRun run(db);
    for (const QString &rawName : splitNames) {
        const QString splitName = rawName.trimmed();
        const SplitKind kind = splitKindOf(splitName);
        const QString source = QDir(splitFolder).filePath(splitName + QStringLiteral(".dat"));
        if (kind == SplitKind::Unknown || !QFileInfo(source).isFile()) {
            ++out.skipped;
            continue;
        }
        const bool snore = kind == SplitKind::Snore;
        const int recordSize = snore ? records::TSnuRecord::kSize : records::TPpgRecord::kSize;
        QByteArray head;
        if (!records::readRecordAt(source, recordSize, 0, head)) {
            out.fileErr = true;
            break;
        }
        const auto h = records::SleepFileHeader::readFrom(reinterpret_cast<const uint8_t *>(head.constData()));
        const TDateTime start = h.startTime().value_or(encodeDateTime(2000, 1, 1, 0, 0, 0));
        const qint64 seconds = h.segCnt;
        const TDateTime end = start + double(seconds) / 86'400.0;
        if (hasSleepRecordStartingAt(db, indexNo, start)) {
            ++out.duplicates;
            continue;
        }
        if (!QDir().mkpath(folder)) {
            out.fileErr = true;
            break;
        }
        const int next = cureNo + 1;
        const QString name = (snore ? QStringLiteral("snu") : QStringLiteral("ppg")) + QString::number(next);
        const QString target = records::recordFilePath(dataDir, indexNo, name);
        if (copyViaTemporary(source, target) != CopyResult::Copied) {
            out.fileErr = true;
            break;
        }
        if (!run.add(db::table::Snuffle,
                     {{QStringLiteral("CureNo"), next},
                      {QStringLiteral("IndexNo"), indexNo},
                      {QStringLiteral("StartTi"), start},
                      {QStringLiteral("EndTi"), end},
                      {QStringLiteral("TFileName"), name},
                      {QStringLiteral("Snuffle"), snore},
                      {QStringLiteral("sNum"), seconds},
                      {QStringLiteral("Intv"), 1}},
                     target)) {
            out.fileErr = true;
            break;
        }
        cureNo = RestoreRun::restored(out, next);
    }
    return run.finish(out);
}

QString restoreResultText(const RestoreOutcome &o, const ResultTexts &t)
{
    const QString crlf = QStringLiteral("\r\n");
    const auto count = [](int n) { return QStringLiteral(" ( ") + QString::number(n) + QStringLiteral(" ) "); };
    QString text;
    if (o.duplicates > 0)
        text += t.dataExist0 + count(o.duplicates) + crlf;
    if (o.skipped > 0)
        text += t.recSkipped + count(o.skipped) + crlf;
    if (o.restored > 0)
        text += crlf + t.dataAdded + count(o.restored);
    return text;
}

QString splitFolder(const QString &appDir) { return appDir + QStringLiteral("/temp/snu"); }

SnoreReadResult readSnoreBackup(db::Database &db, const QString &appDir, const QString &chosen,
                                const QString &snoreCaption)
{
    using Status = SnoreReadResult::Status;
    SnoreReadResult r;
    auto pair = backup::snoreBackupPair(chosen);
    if (!pair) {
        r.status = Status::BadName;
        return r;
    }
    // Names on this system are case-sensitive; a backup written elsewhere
    // may carry its companion's ending in the other case.
    for (QString *name : {&pair->snu, &pair->ppg}) {
        if (QFileInfo::exists(*name))
            continue;
        const QString ending = name->right(4);
        const QString other =
            name->left(name->size() - 4) + (ending == ending.toLower() ? ending.toUpper() : ending.toLower());
        if (QFileInfo::exists(other))
            *name = other;
    }
    const QString temp = appDir + QStringLiteral("/temp");
    if (!QFileInfo(temp).isDir() && !QDir().mkpath(temp)) {
        r.status = Status::CreateFail;
        r.failedPath = temp;
        return r;
    }
    const QString folder = splitFolder(appDir);
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        core::DeleteFolderTree(appDir, folder);
    db::DbQuery query(db);
    backup::storeRestoreRows(query, {});
    if (!QDir().mkpath(folder)) {
        r.status = Status::CreateFail;
        r.failedPath = folder;
        return r;
    }
    if (!backup::splitSnoreBackup(*pair, folder, snoreCaption, r.recordings)) {
        r.status = Status::FileErr;
        return r;
    }
    backup::storeRestoreRows(query, r.recordings);
    return r;
}

} // namespace tl::review::maintenance
