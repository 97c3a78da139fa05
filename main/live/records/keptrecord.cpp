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

#include <cmath>
#include <cstring>

namespace tl::live {

namespace {

constexpr char kMagic1[8] = {'T', 'L', 'L', 'I', 'V', 'R', 'C', '1'};
constexpr char kMagic2[8] = {'T', 'L', 'L', 'I', 'V', 'R', 'C', '2'};
constexpr int kHeader1 = 26;
constexpr int kHeader2 = 44;
constexpr int kCountAt = 81'964; // Datacnt inside the record
const QString kJournalSuffix = QStringLiteral(".live");
const QString kKeptSuffix = QStringLiteral(".rec");
const QString kAsideSuffix = QStringLiteral(".aside");
const QString kBadSuffix = QStringLiteral(".bad");

void putInt(QByteArray &out, int offset, qint32 v) { qToLittleEndian(v, out.data() + offset); }
qint32 getInt(const QByteArray &in, int offset) { return qFromLittleEndian<qint32>(in.constData() + offset); }

QString startText(const records::TSpO2RecordFile &r)
{
    return toQDateTime(r.JH_time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString idText(const QUuid &id) { return id.toString(QUuid::Id128); }

// The record's patient row holds the patient it was taken for.
bool samePatient(const KeptRecord &kept, const db::RecordRepository::PatientRow &row)
{
    if (row.name != kept.name)
        return false;
    // A record of version 1 carries no CaseID: the number and the name decide.
    return kept.caseId.isNull() || row.caseId.compare(kept.caseId, Qt::CaseInsensitive) == 0;
}

} // namespace

QString liveRecoveryFolder(const QString &dataDir) { return dataDir + QStringLiteral("/LiveRecovery"); }

QByteArray encodeKeptRecord(const KeptRecord &kept)
{
    const QByteArray name = kept.name.toUtf8().left(kKeptTextMax);
    const QByteArray ids = kept.ids.toUtf8().left(kKeptTextMax);
    const QByteArray caseId = kept.caseId.toUtf8().left(kKeptTextMax);
    QByteArray out(kHeader2, '\0');
    std::memcpy(out.data(), kMagic2, sizeof kMagic2);
    putInt(out, 8, kept.indexNo);
    putInt(out, 12, kept.modeNo);
    putInt(out, 16, kept.intv);
    out[20] = char(kept.asIs ? 1 : 0);
    qToLittleEndian(quint16(name.size()), out.data() + 22);
    qToLittleEndian(quint16(ids.size()), out.data() + 24);
    qToLittleEndian(quint16(caseId.size()), out.data() + 26);
    out.replace(28, 16, kept.recordId.toRfc4122());
    return out + name + ids + caseId + kept.record.toBytes();
}

std::optional<KeptRecord> decodeKeptRecord(const QByteArray &in)
{
    if (in.size() < kHeader1)
        return std::nullopt;
    const bool v2 = std::memcmp(in.constData(), kMagic2, sizeof kMagic2) == 0;
    if (!v2 && std::memcmp(in.constData(), kMagic1, sizeof kMagic1) != 0)
        return std::nullopt;
    const int header = v2 ? kHeader2 : kHeader1;
    if (in.size() < header)
        return std::nullopt;
    const int n = qFromLittleEndian<quint16>(in.constData() + 22);
    const int m = qFromLittleEndian<quint16>(in.constData() + 24);
    const int c = v2 ? qFromLittleEndian<quint16>(in.constData() + 26) : 0;
    if (n > kKeptTextMax || m > kKeptTextMax || c > kKeptTextMax
        || in.size() != header + n + m + c + records::TSpO2RecordFile::kSize)
        return std::nullopt;
    KeptRecord k;
    k.indexNo = getInt(in, 8);
    k.modeNo = getInt(in, 12);
    k.intv = getInt(in, 16);
    k.asIs = (in.at(20) & 1) != 0;
    if (k.indexNo < 1 || (uint8_t(in.at(20)) & ~1u) != 0 || in.at(21) != 0)
        return std::nullopt;
    const int recordAt = header + n + m + c;
    // The reader clamps a count past the arrays; a file that says so is damaged.
    const qint32 count = getInt(in, recordAt + kCountAt);
    if (count < 0 || count > records::TSpO2RecordFile::kMaxSamples)
        return std::nullopt;
    k.name = QString::fromUtf8(in.constData() + header, n);
    k.ids = QString::fromUtf8(in.constData() + header + n, m);
    if (v2) {
        k.caseId = QString::fromUtf8(in.constData() + header + n + m, c);
        if (k.caseId.isNull())
            k.caseId = QStringLiteral(""); // carried, though empty
        k.recordId = QUuid::fromRfc4122(QByteArrayView(in.constData() + 28, 16));
    }
    k.record = records::TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(in.constData()) + recordAt);
    return k;
}

QString keptRecordDamage(const KeptRecord &kept)
{
    const records::TSpO2RecordFile &r = kept.record;
    // Days from 1900 to the end of 9999: anything else is no time of a record.
    static const TDateTime kEarliest = encodeDateTime(1900, 1, 1);
    static const TDateTime kLatest = encodeDateTime(9999, 12, 31);
    if (!std::isfinite(r.JH_time) || r.JH_time < kEarliest || r.JH_time > kLatest)
        return QStringLiteral("the start is no time");
    if (!std::isfinite(r.End_time) || r.End_time > kLatest)
        return QStringLiteral("the end is no time");
    if (r.End_time < r.JH_time)
        return QStringLiteral("the end lies before the start");
    if (r.Datacnt < 1 || r.Datacnt > records::TSpO2RecordFile::kMaxSamples)
        return QStringLiteral("the sample count %1 does not fit the record").arg(r.Datacnt);
    if (r.speed < 1)
        return QStringLiteral("no interval");
    // Modes 1..3 (the record's); a record kept as is may hold none (0).
    if (r.mode > 3 || (!kept.asIs && r.mode < 1))
        return QStringLiteral("the mode %1 is not one of the record's").arg(r.mode);
    if (!kept.asIs && (kept.modeNo < 1 || kept.modeNo > 3 || kept.intv < 1))
        return QStringLiteral("the mode %1 or the interval %2 is not one of the record's")
            .arg(kept.modeNo)
            .arg(kept.intv);
    return {};
}

bool keptRecordStored(db::Database &db, const QString &dataDir, const KeptRecord &kept)
{
    db::RecordRepository repository(db);
    if (!kept.recordId.isNull())
        return repository.hasLiveRecord(idText(kept.recordId));
    // Without an id: the same start, end and sample count.
    const records::TSpO2RecordFile &r = kept.record;
    for (const auto &[fileName, finish] : repository.continuousRecordsAt(kept.indexNo, r.JH_time)) {
        if (std::abs(finish - r.End_time) > 0.5 / 86'400'000.0)
            continue;
        records::TSpO2RecordFile stored;
        if (records::readSpO2Record(records::recordFilePath(dataDir, kept.indexNo, fileName), stored)
            && stored.Datacnt == r.Datacnt)
            return true;
    }
    return false;
}

QString leaveKeptFileAside(const QString &path, KeptRefusal why)
{
    const QString target = path + (why == KeptRefusal::Damaged ? kBadSuffix : kAsideSuffix);
    return renameDurably(path, target) ? target : path;
}

QString leftAsideText(const LiveTexts &texts, KeptRefusal why, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (why) {
    case KeptRefusal::NotPatient:
        return texts.recordNotPatient.arg(file);
    case KeptRefusal::Doubtful:
        return texts.recordDoubtful.arg(file);
    default:
        return texts.recordDamaged.arg(file);
    }
}

bool storeKeptRecord(db::Database &db, const QString &dataDir, const KeptRecord &kept, const LiveTexts &texts,
                     QString &reason, KeptRefusal *refusal)
{
    if (refusal)
        *refusal = KeptRefusal::None;
    auto refuse = [&](KeptRefusal why, const QString &text) {
        if (refusal)
            *refusal = why;
        reason = text;
        return false;
    };
    if (const QString damage = keptRecordDamage(kept); !damage.isEmpty())
        return refuse(KeptRefusal::Damaged, damage);
    const int indexNo = kept.indexNo;
    const records::TSpO2RecordFile &r = kept.record;
    db::RecordRepository repository(db);
    try {
        // Only under the patient it was taken for, never one who took the
        // number over, and no folder or row for a patient who is gone.
        const auto row = repository.patient(indexNo);
        if (!row || !samePatient(kept, *row))
            return refuse(KeptRefusal::NotPatient, QStringLiteral("its patient is not in the register as it was"));
        // A store reported failed after its COMMIT went through left the
        // record stored: it is never stored twice.
        if (keptRecordStored(db, dataDir, kept))
            return true;
        // A record of an older version's file that starts with a stored one
        // may be a shorter copy of it (its journal lags the store by up to a
        // minute): left aside rather than stored twice or dropped.
        if (kept.recordId.isNull() && !repository.continuousRecordsAt(indexNo, r.JH_time).isEmpty())
            return refuse(KeptRefusal::Doubtful, QStringLiteral("a record starts at the same second"));
    } catch (const db::DbError &e) {
        reason = e.message();
        return false;
    }
    const QString folder = records::patientFolder(dataDir, indexNo);
    if (!QDir().mkpath(folder)) {
        reason = texts.folderCreateFail.arg(QDir::toNativeSeparators(folder));
        return false;
    }
    int cureNo = 0;
    QString path;
    try {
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
        if (!kept.recordId.isNull())
            repository.noteLiveRecord(idText(kept.recordId), indexNo, cureNo);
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
        rowThere = cureNo > 0 && keptRecordStored(db, dataDir, kept);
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
    m_recordId = QUuid::createUuid();
    if (keptPath)
        *keptPath = target;
    return true;
}

bool RecordJournal::keepAside(const KeptRecord &kept, QString &reason, QString *keptPath)
{
    if (!write(kept, reason))
        return false;
    QString target = m_path;
    target.chop(kJournalSuffix.size());
    target += kKeptSuffix + kAsideSuffix;
    if (!renameDurably(m_path, target, &reason))
        return false; // the journal stays: the next start leaves it aside
    m_path.clear();
    m_recordId = QUuid::createUuid();
    if (keptPath)
        *keptPath = target;
    return true;
}

void RecordJournal::drop()
{
    m_recordId = QUuid::createUuid();
    if (m_path.isEmpty())
        return;
    // A journal that will not go is stored again by no one: the next start
    // finds its row there and only removes it.
    removeStoredFile(m_path);
    m_path.clear();
}

namespace {

std::optional<KeptRecord> readKeptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kHeader2 + 3 * kKeptTextMax + records::TSpO2RecordFile::kSize)
        return std::nullopt;
    return decodeKeptRecord(file.readAll());
}

} // namespace

QStringList keptFilesOfPatient(const QString &dataDir, int indexNo, const QString &name, const QString &caseId)
{
    QStringList out;
    const QDir folder(liveRecoveryFolder(dataDir));
    const db::RecordRepository::PatientRow row{name, caseId};
    for (const QString &file : folder.entryList(
             {QStringLiteral("*") + kKeptSuffix, QStringLiteral("*") + kJournalSuffix}, QDir::Files, QDir::Name)) {
        const auto kept = readKeptFile(folder.filePath(file));
        if (kept && kept->indexNo == indexNo && samePatient(*kept, row))
            out << folder.filePath(file);
    }
    return out;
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
        const std::optional<KeptRecord> kept = readKeptFile(path);
        if (!kept) {
            out.setAside << leftAsideText(texts, KeptRefusal::Damaged, leaveKeptFileAside(path, KeptRefusal::Damaged));
            continue;
        }
        try {
            // The program ended between the store and the removal of its
            // file: only the file goes.
            if (keptRecordDamage(*kept).isEmpty() && keptRecordStored(db, dataDir, *kept)) {
                removeStoredFile(path);
                continue;
            }
        } catch (const db::DbError &e) {
            out.failures << e.message();
            continue;
        }
        QString reason;
        KeptRefusal refusal = KeptRefusal::None;
        if (!storeKeptRecord(db, dataDir, *kept, texts, reason, &refusal)) {
            if (refusal != KeptRefusal::None)
                out.setAside << leftAsideText(texts, refusal, leaveKeptFileAside(path, refusal));
            else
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
