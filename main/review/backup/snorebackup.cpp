#include "review/backup/snorebackup.h"

#include "review/backup/backupname.h"
#include "sleeprecords.h"

#include <tl/byteorder.h>
#include <tl/dateformat.h>

#include <tl/storedfile.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace tl::review::backup {

using records::SleepFileHeader;
using records::TPpgRecord;
using records::TSnuRecord;

namespace {

// Bytes per read or write call.
constexpr qint64 kBlockBytes = 4 * 1024 * 1024;

void putError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

qint64 blockBytes(int recordSize) { return (kBlockBytes / recordSize) * recordSize; }

bool isMarked(const uint8_t *record) { return int16_t(le::get16(record + kSnoreBackupMarkOffset)) == kSnoreBackupMark; }

// Appends one source file to an open target, marking its header record.
// Returns the records written (0 when the source holds no whole record), or
// -1 on a write error.
qint64 appendRecording(tl::StoredFile &out, const QString &source, int recordSize)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    const qint64 whole = in.size() / recordSize;
    if (whole < 1)
        return 0;
    qint64 left = whole * recordSize;
    bool first = true;
    while (left > 0) {
        QByteArray block = in.read(std::min(left, blockBytes(recordSize)));
        if (block.isEmpty() || block.size() % recordSize != 0)
            return first ? 0 : -1;
        if (first) {
            le::put16(reinterpret_cast<uint8_t *>(block.data()) + kSnoreBackupMarkOffset, kSnoreBackupMark);
            first = false;
        }
        if (out.write(block) != block.size())
            return -1;
        left -= block.size();
    }
    return whole;
}

} // namespace

QString snoreBackupDefaultName(const QString &caseId, TDateTime firstStart, TDateTime lastStart, int count)
{
    const QString pattern = QStringLiteral("yyyymmdd_hhnnss");
    return fileNamePart(caseId) + QLatin1Char('_') + formatDateTime(pattern, firstStart) + QStringLiteral("to")
           + formatDateTime(pattern, lastStart) + QLatin1Char('_') + QString::number(count);
}

namespace {

// Not of the write path's temporary form, so removing stale temporaries of
// the target never takes a complete staged file.
QString stagedName(const QString &target) { return target + QStringLiteral(".staged"); }
// Lists the kinds of a new pair once both are staged; its presence means
// the replacement has begun and is to be finished, not undone.
QString journalName(const QString &base) { return base + QStringLiteral(".pair-journal"); }
const QStringList kSuffixes{QStringLiteral(".snu"), QStringLiteral(".ppg")};

} // namespace

bool settleSnoreBackup(const QString &base)
{
    const QString journal = journalName(base);
    for (const QString &suffix : kSuffixes) {
        removeStaleTemporaries(base + suffix);
        removeStaleTemporaries(stagedName(base + suffix));
    }
    removeStaleTemporaries(journal);
    if (!QFileInfo::exists(journal)) {
        // Staged files without a journal: a write cut short before the old
        // pair was touched. They go.
        for (const QString &suffix : kSuffixes)
            removeStoredFile(stagedName(base + suffix));
        return true;
    }
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> kinds = f.readAll().split('\n');
    f.close();
    for (const QString &suffix : kSuffixes) {
        const QString target = base + suffix;
        const QString staged = stagedName(target);
        if (kinds.contains(suffix.toLatin1())) {
            if (QFileInfo::exists(staged) && !renameDurably(staged, target))
                return false;
        } else if (QFileInfo::exists(target) && !removeStoredFile(target)) {
            return false;
        }
    }
    return removeStoredFile(journal);
}

void tidyBackupFolder(const QString &folderPath)
{
    const QDir folder(folderPath);
    if (!folder.exists())
        return;
    static const QString journalEnd = journalName(QString());
    static const QString stagedEnd = stagedName(QString());
    QStringList bases;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        QString final = name;
        if (isStoredFileTemporary(final))
            final.chop(11); // ".tlw-" and six characters
        if (final.endsWith(stagedEnd))
            final.chop(stagedEnd.size());
        QString base;
        if (final.endsWith(journalEnd))
            base = final.left(final.size() - journalEnd.size());
        else if (final != name
                 && (final.endsWith(QLatin1String(".snu"), Qt::CaseInsensitive)
                     || final.endsWith(QLatin1String(".ppg"), Qt::CaseInsensitive)))
            base = final.left(final.size() - 4);
        if (!base.isEmpty() && !bases.contains(base)) {
            bases << base;
        } else if (base.isEmpty() && isStoredFileTemporary(name)) {
            // A record backup's, or any writer's of ours; one written to
            // within the last minute may belong to a save still running.
            const QFileInfo info(folder.filePath(name));
            if (info.lastModified().secsTo(QDateTime::currentDateTime()) > 60)
                removeStoredFile(info.filePath());
        }
    }
    // A pair cut short is finished or undone as its journal says, never
    // just deleted: its staged files may be the only whole copy.
    for (const QString &base : bases)
        settleSnoreBackup(folder.filePath(base));
}

bool writeSnoreBackup(const QString &base, const std::vector<SnoreBackupSource> &sources, SnoreBackupResult &result,
                      QString *error)
{
    result = {};
    tidyBackupFolder(QFileInfo(base).absolutePath());
    // Both files are written under staging names first; an old pair is
    // replaced only once the new pair is complete. A journal naming the new
    // pair's kinds is stored before the first rename, so a pair cut short
    // between its renames is finished by settleSnoreBackup, never mixed.
    if (!settleSnoreBackup(base)) {
        putError(error, QStringLiteral("cannot finish the earlier backup %1").arg(base));
        return false;
    }
    struct Part {
        QString target;
        bool written = false;
    };
    Part parts[2];
    const auto dropStaged = [&] {
        for (const Part &p : parts) {
            if (p.written)
                removeStoredFile(stagedName(p.target));
        }
    };
    for (const bool snore : {true, false}) {
        Part &part = parts[snore ? 0 : 1];
        part.target = base + (snore ? QStringLiteral(".snu") : QStringLiteral(".ppg"));
        const int recordSize = snore ? TSnuRecord::kSize : TPpgRecord::kSize;
        std::unique_ptr<tl::StoredFile> out;
        int count = 0;
        for (const SnoreBackupSource &s : sources) {
            if (s.snore != snore || !QFile::exists(s.path))
                continue;
            if (!out) {
                out = std::make_unique<tl::StoredFile>(stagedName(part.target));
                if (!out->open(QIODevice::WriteOnly)) {
                    putError(error, out->errorString());
                    dropStaged();
                    return false;
                }
            }
            const qint64 n = appendRecording(*out, s.path, recordSize);
            if (n < 0) {
                putError(error, out->errorString());
                dropStaged();
                return false;
            }
            if (n > 0)
                ++count;
        }
        if (!out || count == 0)
            continue;
        if (!out->commit()) {
            putError(error, out->errorString());
            dropStaged();
            return false;
        }
        part.written = true;
        (snore ? result.snoreRecordings : result.ppgRecordings) = count;
    }
    QByteArray kinds;
    for (const Part &p : parts) {
        if (p.written)
            kinds += p.target.right(4).toLatin1() + '\n';
    }
    QString why;
    if (!storeFile(journalName(base), kinds, &why)) {
        putError(error, why);
        dropStaged();
        return false;
    }
    // From here the new pair stands: a failure below is finished later.
    // What is reported is what is on the medium: a pair whose files are all
    // in place is written, even when its journal could not be removed (a
    // full medium); the next backup to the folder removes it.
    if (!settleSnoreBackup(base)) {
        bool inPlace = true;
        for (const Part &p : parts) {
            inPlace = inPlace && !QFileInfo::exists(stagedName(p.target)) && QFileInfo::exists(p.target) == p.written;
        }
        if (!inPlace) {
            putError(error, QStringLiteral("cannot put the new backup %1 in place").arg(base));
            return false;
        }
    }
    for (const Part &p : parts) {
        if (p.written)
            result.targets << p.target;
    }
    return true;
}

std::optional<SnoreBackupPair> snoreBackupPair(const QString &chosen)
{
    const QString ext = chosen.right(4).toUpper();
    if (ext != QLatin1String(".SNU") && ext != QLatin1String(".PPG"))
        return std::nullopt;
    const QString stem = chosen.left(chosen.size() - 4);
    if (ext == QLatin1String(".SNU"))
        return SnoreBackupPair{chosen, stem + QStringLiteral(".ppg")};
    return SnoreBackupPair{stem + QStringLiteral(".snu"), chosen};
}

namespace {

class Splitter
{
public:
    Splitter(const QString &folder, const QString &snoreCaption, std::vector<SplitRecording> &recordings)
        : m_folder(folder), m_caption(snoreCaption), m_recordings(recordings)
    { }

    // Splits one backup file; false with `error` on a fault.
    bool splitFile(const QString &path, bool snore, QString *error)
    {
        QFile in(path);
        if (!in.exists())
            return true;
        if (!in.open(QIODevice::ReadOnly)) {
            putError(error, QStringLiteral("cannot open %1: %2").arg(path, in.errorString()));
            return false;
        }
        const int recordSize = snore ? TSnuRecord::kSize : TPpgRecord::kSize;
        qint64 left = (in.size() / recordSize) * recordSize;
        while (left > 0) {
            const QByteArray block = in.read(std::min(left, blockBytes(recordSize)));
            if (block.isEmpty() || block.size() % recordSize != 0) {
                putError(error, QStringLiteral("cannot read %1: %2").arg(path, in.errorString()));
                return false;
            }
            left -= block.size();
            const auto *p = reinterpret_cast<const uint8_t *>(block.constData());
            const qsizetype n = block.size() / recordSize;
            qsizetype runStart = 0; // records [runStart, i) go to the current file
            for (qsizetype i = 0; i < n; ++i) {
                const uint8_t *r = p + i * recordSize;
                if (!isMarked(r))
                    continue;
                if (!writeRun(block, runStart, i, recordSize, error))
                    return false;
                runStart = i;
                const SleepFileHeader h = SleepFileHeader::readFrom(r);
                const std::optional<TDateTime> start = h.startTime();
                if (!start)
                    return closeCurrent(error); // an impossible date ends this file
                if (h.segCnt > kMaxRecordingSeconds) {
                    putError(error, QStringLiteral("%1: a recording of %2 seconds").arg(path).arg(h.segCnt));
                    return false;
                }
                if (int(m_recordings.size()) >= kMaxRecordings) {
                    putError(error, QStringLiteral("%1: more than %2 recordings").arg(path).arg(kMaxRecordings));
                    return false;
                }
                if (!closeCurrent(error))
                    return false;
                SplitRecording rec;
                rec.start = *start;
                rec.seconds = h.segCnt;
                rec.end = *start + double(h.segCnt) / 86'400.0;
                rec.snore = snore;
                rec.tFileName =
                    (snore ? QStringLiteral("snu") : QStringLiteral("ppg")) + QString::number(m_recordings.size() + 1);
                rec.sMode = snore ? m_caption : QStringLiteral("PPG");
                m_current =
                    std::make_unique<tl::StoredFile>(QDir(m_folder).filePath(rec.tFileName + QStringLiteral(".dat")));
                if (!m_current->open(QIODevice::WriteOnly)) {
                    putError(
                        error,
                        QStringLiteral("cannot create %1: %2").arg(m_current->fileName(), m_current->errorString()));
                    return false;
                }
                m_recordings.push_back(rec);
            }
            if (!writeRun(block, runStart, n, recordSize, error))
                return false;
        }
        return closeCurrent(error);
    }

    void discard()
    {
        if (m_current)
            m_current->cancelWriting();
        m_current.reset();
        for (const SplitRecording &r : m_recordings)
            QFile::remove(QDir(m_folder).filePath(r.tFileName + QStringLiteral(".dat")));
        m_recordings.clear();
    }

private:
    bool writeRun(const QByteArray &block, qsizetype from, qsizetype to, int recordSize, QString *error)
    {
        if (!m_current || to <= from)
            return true;
        const qint64 bytes = qint64(to - from) * recordSize;
        if (m_current->write(block.constData() + from * recordSize, bytes) != bytes) {
            putError(error, QStringLiteral("cannot write %1: %2").arg(m_current->fileName(), m_current->errorString()));
            return false;
        }
        m_recordings.back().records += to - from;
        return true;
    }

    bool closeCurrent(QString *error)
    {
        if (!m_current)
            return true;
        const bool ok = m_current->commit();
        if (!ok)
            putError(error, QStringLiteral("cannot write %1: %2").arg(m_current->fileName(), m_current->errorString()));
        m_current.reset();
        return ok;
    }

    QString m_folder;
    QString m_caption;
    std::vector<SplitRecording> &m_recordings;
    std::unique_ptr<tl::StoredFile> m_current;
};

} // namespace

bool splitSnoreBackup(const SnoreBackupPair &files, const QString &folder, const QString &snoreCaption,
                      std::vector<SplitRecording> &recordings, QString *error)
{
    recordings.clear();
    Splitter splitter(folder, snoreCaption, recordings);
    if (!splitter.splitFile(files.snu, true, error) || !splitter.splitFile(files.ppg, false, error)) {
        splitter.discard();
        return false;
    }
    return true;
}

} // namespace tl::review::backup
