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
#include <tl/storedfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// The rows of one restore run share one outer transaction, each inserted
// under its own savepoint after its file: the run pays for one commit, not
// one per record. A row that fails rolls back alone (its file is removed
// and the run stops); the rows before it are committed at the end. Should
// that commit fail, every file of the run is removed again.
class RestoreRun
{
public:
    RestoreRun(db::Database &db, db::RecordTable table, int indexNo)
        : m_db(db), m_table(table), m_indexNo(indexNo), m_tx(db)
    { }
    RestoreRun(const RestoreRun &) = delete;
    RestoreRun &operator=(const RestoreRun &) = delete;

    // A run left by an error propagating (a failed look-up) rolls back and
    // takes its files with it.
    ~RestoreRun()
    {
        if (m_finished)
            return;
        try {
            m_tx.rollback();
        } catch (const db::DbError &) { }
        removeUnstoredFiles();
    }

    // Inserts the row of a file already written; false (file removed) when
    // the row cannot be stored.
    bool add(const QString &table, const db::RowValues &row, const QString &file)
    {
        if (!insertRow(m_db, table, row)) {
            removeStoredFile(file);
            return false;
        }
        m_files << file;
        m_lastCureNo = row.value(QStringLiteral("CureNo")).toInt();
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

    // Commits the run. A COMMIT that reports an error is checked: when the
    // run's rows are there after all, the run stands; otherwise the files
    // no row names are removed and nothing counts as restored.
    RestoreOutcome finish(const RestoreOutcome &out)
    {
        m_finished = true;
        try {
            m_tx.commit();
            return out;
        } catch (const db::DbError &) { }
        try {
            m_tx.rollback();
        } catch (const db::DbError &) { }
        try {
            if (!m_files.isEmpty() && db::RecordRepository(m_db).maxCureNo(m_table, m_indexNo) >= m_lastCureNo)
                return out;
        } catch (const db::DbError &) {
            // Keep every file: an orphan is better than a row without its file.
            return {0, out.duplicates, out.skipped, 0, true, true};
        }
        removeUnstoredFiles();
        return {0, out.duplicates, out.skipped, 0, true, true};
    }

private:
    void removeUnstoredFiles()
    {
        QStringList names;
        for (const QString &f : m_files)
            names << QFileInfo(f).completeBaseName();
        QSet<QString> named;
        try {
            named = db::RecordRepository(m_db).namedFiles(m_table, m_indexNo, names);
        } catch (const db::DbError &) {
            return;
        }
        for (const QString &f : m_files) {
            if (!named.contains(QFileInfo(f).completeBaseName()))
                removeStoredFile(f);
        }
    }

    db::Database &m_db;
    db::RecordTable m_table;
    int m_indexNo;
    db::Transaction m_tx;
    QStringList m_files;
    int m_lastCureNo = 0;
    bool m_finished = false;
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
    RestoreRun run(db, db::RecordTable::CureInfo, patient.indexNo);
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
            out.fileErr = out.writeErr = true;
            break;
        }
        const int next = cureNo + 1;
        const QString name = records::spo2RecordFileName(next);
        const QString path = records::recordFilePath(dataDir, patient.indexNo, name);
        if (!records::saveWholeFile(path, record)) {
            out.fileErr = out.writeErr = true;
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
            out.fileErr = out.writeErr = true;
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
    RestoreRun run(db, db::RecordTable::Snuffle, indexNo);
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
        // A header may claim more seconds than the file holds; the row says
        // what is there (record 0 is the header, one record per second).
        const qint64 held = std::max<qint64>(0, records::recordCount(QFileInfo(source).size(), recordSize) - 1);
        const qint64 seconds = std::min<qint64>(h.segCnt, held);
        const TDateTime end = start + double(seconds) / 86'400.0;
        if (hasSleepRecordStartingAt(db, indexNo, start)) {
            ++out.duplicates;
            continue;
        }
        if (!QDir().mkpath(folder)) {
            out.fileErr = out.writeErr = true;
            break;
        }
        const int next = cureNo + 1;
        const QString name = (snore ? QStringLiteral("snu") : QStringLiteral("ppg")) + QString::number(next);
        const QString target = records::recordFilePath(dataDir, indexNo, name);
        if (const CopyResult copied = storeFileCopy(source, target); copied != CopyResult::Copied) {
            out.fileErr = true;
            out.writeErr = copied == CopyResult::WriteFailed;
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
            out.fileErr = out.writeErr = true;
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
    // A replacement of this pair cut short is finished before it is read.
    backup::settleSnoreBackup(pair->snu.left(pair->snu.size() - 4));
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
