#include "live/records/keptrecord.h"

#include "live/alarms/alarmtexts.h"

#include "core/database/counts.h"
#include "core/database/database.h"
#include "core/database/records.h"
#include "storage/records/recordpaths.h"

#include <tl/storedfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <cstring>

namespace tl::live {

namespace {

constexpr char kMagic[8] = {'T', 'L', 'L', 'I', 'V', 'R', 'C', '1'};
constexpr int kHeader = 26;
const QString kJournalSuffix = QStringLiteral(".live");
const QString kKeptSuffix = QStringLiteral(".rec");

void putInt(QByteArray &out, int offset, qint32 v) { qToLittleEndian(v, out.data() + offset); }
qint32 getInt(const QByteArray &in, int offset) { return qFromLittleEndian<qint32>(in.constData() + offset); }

QString startText(const records::TSpO2RecordFile &r)
{
    return toQDateTime(r.JH_time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

QString liveRecoveryFolder(const QString &dataDir) { return dataDir + QStringLiteral("/LiveRecovery"); }

QByteArray encodeKeptRecord(const KeptRecord &kept)
{
    const QByteArray name = kept.name.toUtf8().left(kKeptTextMax);
    const QByteArray ids = kept.ids.toUtf8().left(kKeptTextMax);
    QByteArray out(kHeader, '\0');
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    putInt(out, 8, kept.indexNo);
    putInt(out, 12, kept.modeNo);
    putInt(out, 16, kept.intv);
    out[20] = char(kept.asIs ? 1 : 0);
    qToLittleEndian(quint16(name.size()), out.data() + 22);
    qToLittleEndian(quint16(ids.size()), out.data() + 24);
    return out + name + ids + kept.record.toBytes();
}

std::optional<KeptRecord> decodeKeptRecord(const QByteArray &in)
{
    if (in.size() < kHeader || std::memcmp(in.constData(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const int n = qFromLittleEndian<quint16>(in.constData() + 22);
    const int m = qFromLittleEndian<quint16>(in.constData() + 24);
    if (n > kKeptTextMax || m > kKeptTextMax || in.size() != kHeader + n + m + records::TSpO2RecordFile::kSize)
        return std::nullopt;
    KeptRecord k;
    k.indexNo = getInt(in, 8);
    k.modeNo = getInt(in, 12);
    k.intv = getInt(in, 16);
    k.asIs = (in.at(20) & 1) != 0;
    if (k.indexNo < 1 || (uint8_t(in.at(20)) & ~1u) != 0 || in.at(21) != 0)
        return std::nullopt;
    k.name = QString::fromUtf8(in.constData() + kHeader, n);
    k.ids = QString::fromUtf8(in.constData() + kHeader + n, m);
    k.record = records::TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(in.constData()) + kHeader + n + m);
    return k;
}

bool storeKeptRecord(db::Database &db, const QString &dataDir, const KeptRecord &kept, const LiveTexts &texts,
                     QString &reason)
{
    const int indexNo = kept.indexNo;
    const QString folder = records::patientFolder(dataDir, indexNo);
    if (!QDir().mkpath(folder)) {
        reason = texts.folderCreateFail.arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const records::TSpO2RecordFile &r = kept.record;
    db::RecordRepository repository(db);
    int cureNo = 0;
    QString path;
    try {
        // A store reported failed after its COMMIT went through left the
        // record stored: it is never stored twice.
        if (repository.hasContinuousRecordAt(indexNo, r.JH_time))
            return true;
        db::Transaction tx(db);
        cureNo = repository.maxCureNo(db::RecordTable::CureInfo, indexNo) + 1;
        const QString name = records::spo2RecordFileName(cureNo);
        path = records::recordFilePath(dataDir, indexNo, name);
        QString error;
        if (!records::writeSpO2RecordFile(path, r, &error)) {
            reason = error;
            return false;
        }
        if (QFileInfo(path).size() != records::TSpO2RecordFile::kSize) {
            reason = QStringLiteral("%1 is short").arg(QDir::toNativeSeparators(path));
            QFile::remove(path);
            return false;
        }
        db::RowValues row{{QStringLiteral("Name"), kept.name},
                          {QStringLiteral("Start"), r.JH_time},
                          {QStringLiteral("Finish"), r.End_time},
                          {QStringLiteral("TFileName"), name}};
        if (!kept.asIs) {
            row.insert(QStringLiteral("ModeNo"), kept.modeNo);
            row.insert(QStringLiteral("Intv"), kept.intv);
            // Without a user ID the column holds empty text, never NULL.
            row.insert(QStringLiteral("IDs"), kept.ids.isNull() ? QStringLiteral("") : kept.ids);
        }
        const QList<int> numbers = repository.appendRecords(db::RecordTable::CureInfo, indexNo, {row});
        if (numbers != QList<int>{cureNo})
            throw db::DbError(QStringLiteral("record number %1 was taken").arg(cureNo));
        db::RecordCountRepository(db).updateColumn(indexNo, QStringLiteral("Spo2List"));
        tx.commit();
        return true;
    } catch (const db::DbError &e) {
        reason = e.message();
    }
    // The row did not get stored: its file goes, unless the database says
    // the row is there after all.
    bool rowThere = false;
    try {
        rowThere = cureNo > 0 && repository.hasContinuousRecordAt(indexNo, r.JH_time);
    } catch (const db::DbError &) {
        return false; // cannot tell: the file stays, the record is kept for another try
    }
    if (rowThere)
        return true; // the COMMIT went through after all
    if (!path.isEmpty())
        QFile::remove(path);
    return false;
}

bool RecordJournal::write(const KeptRecord &kept, QString &reason)
{
    if (!QDir().mkpath(m_folder)) {
        reason = QDir::toNativeSeparators(m_folder);
        return false;
    }
    const QString path = m_path.isEmpty()
                             ? m_folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) + kJournalSuffix
                             : m_path;
    if (!storeFile(path, encodeKeptRecord(kept), &reason))
        return false;
    m_path = path;
    return true;
}

bool RecordJournal::keep(const KeptRecord &kept, QString &reason, QString *keptPath)
{
    // Written up to date under the journal's name, then renamed: the record
    // is in one of the two names at every moment.
    if (!write(kept, reason))
        return false;
    QString target = m_path;
    target.chop(kJournalSuffix.size());
    target += kKeptSuffix;
    if (!renameDurably(m_path, target, &reason))
        return false; // the journal stays: the next start stores it
    m_path.clear();
    if (keptPath)
        *keptPath = target;
    return true;
}

void RecordJournal::drop()
{
    if (m_path.isEmpty())
        return;
    // A journal that will not go is stored again by no one: the next start
    // finds its row there and only removes it.
    removeStoredFile(m_path);
    m_path.clear();
}

RecoveryOutcome recoverKeptRecords(db::Database &db, const QString &dataDir, const LiveTexts &texts,
                                   bool includeJournals)
{
    RecoveryOutcome out;
    const QDir folder(liveRecoveryFolder(dataDir));
    if (!folder.exists())
        return out;
    // Temporaries of writes a killed run left (only where none runs now).
    if (includeJournals) {
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
            if (isStoredFileTemporary(name))
                removeStoredFile(folder.filePath(name));
        }
    }
    // Kept records before journals: a kept record is never older than a
    // journal of the same record left beside it.
    QStringList names = folder.entryList({QStringLiteral("*") + kKeptSuffix}, QDir::Files, QDir::Name);
    if (includeJournals)
        names += folder.entryList({QStringLiteral("*") + kJournalSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        QFile file(path);
        std::optional<KeptRecord> kept;
        if (file.open(QIODevice::ReadOnly)
            && file.size() <= kHeader + 2 * kKeptTextMax + records::TSpO2RecordFile::kSize)
            kept = decodeKeptRecord(file.readAll());
        file.close();
        if (!kept) {
            renameDurably(path, path + QStringLiteral(".bad"));
            out.failures << QDir::toNativeSeparators(path);
            continue;
        }
        try {
            if (db::RecordRepository(db).hasContinuousRecordAt(kept->indexNo, kept->record.JH_time)) {
                removeStoredFile(path);
                continue;
            }
        } catch (const db::DbError &e) {
            out.failures << e.message();
            continue;
        }
        QString reason;
        if (!storeKeptRecord(db, dataDir, *kept, texts, reason)) {
            out.failures << reason;
            continue;
        }
        removeStoredFile(path);
        out.stored << texts.recordRecovered.arg(kept->name, startText(kept->record))
                          .arg(qint64(kept->record.Datacnt) * kept->record.speed);
    }
    return out;
}

} // namespace tl::live
