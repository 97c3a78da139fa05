#include "live/records/liverecordkeeper.h"

#include "core/database/counts.h"
#include "core/database/database.h"
#include "core/database/records.h"
#include "storage/records/recordpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace tl::live {

namespace {

TDateTime wholeSeconds(TDateTime t)
{
    const MsTime ms = toMs(t);
    return fromMs(ms - ((ms % kMsPerSecond) + kMsPerSecond) % kMsPerSecond);
}

} // namespace

TempReading temperatureOf(bool fahrenheit, int raw)
{
    TempReading r;
    const double value = (raw / 100) + ((raw % 100) / 10) / 10.0;
    if (fahrenheit) {
        r.fahrenheit = value;
        r.celsius = ((5 * raw - 16000) / 90) / 10.0;
    } else {
        r.celsius = value;
        r.fahrenheit = (9 * raw / 50) / 10.0 + 32;
    }
    return r;
}

LiveRecordKeeper::LiveRecordKeeper(db::Database &db, QString dataDir, platform::IScheduler &scheduler,
                                   TDateTime wallNow, LiveTexts texts)
    : m_db(db), m_dataDir(std::move(dataDir)), m_scheduler(scheduler), m_wallAnchor(wallNow),
      m_msAnchor(scheduler.nowMs()), m_texts(std::move(texts))
{
    reset();
}

LiveRecordKeeper::~LiveRecordKeeper() = default;

TDateTime LiveRecordKeeper::now() const { return fromMs(toMs(m_wallAnchor) + (m_scheduler.nowMs() - m_msAnchor)); }

void LiveRecordKeeper::open(const RecordPatient &patient)
{
    m_patient = patient;
    m_sampleInterval = 1;
    m_currentMode = m_recordMode = 0;
    m_userId.clear();
    m_recordIds.clear();
    m_pending = Pending::None;
    m_noPatientShown = m_failureShown = false;
    reset();
    if (m_patient.indexNo < 1)
        report(m_texts.noPatientNoRecord, m_noPatientShown);
}

bool LiveRecordKeeper::setPatient(const RecordPatient &patient)
{
    if (patient.indexNo == m_patient.indexNo) {
        m_patient.name = patient.name;
        return true;
    }
    if (m_patient.indexNo >= 1 && m_record.Datacnt > 0) {
        if (m_record.Datacnt >= kMinSamples && !save())
            return false;
        reset();
    }
    m_patient = patient;
    return true;
}

void LiveRecordKeeper::reset()
{
    m_hasLast = false;
    m_recording = false;
    m_record = records::TSpO2RecordFile{};
    m_record.speed = uint8_t(m_sampleInterval);
    m_record.mode = uint8_t(m_recordMode + 1);
    m_pending = Pending::None;
}

void LiveRecordKeeper::report(const QString &text, bool &shown)
{
    if (shown)
        return;
    shown = true;
    if (message)
        message(text);
}

void LiveRecordKeeper::appendSample(int spo2, int pr, TDateTime t)
{
    const int i = m_record.Datacnt;
    m_record.spo2[size_t(i)] = spo2;
    m_record.pr[size_t(i)] = pr;
    m_record.Datacnt = i + 1;
    m_record.End_time = t;
}

bool LiveRecordKeeper::retryPending()
{
    if (m_pending == Pending::None)
        return true;
    const Pending was = m_pending;
    if (!save())
        return false;
    if (was == Pending::Change) {
        m_recordMode = m_currentMode;
        m_recordIds = m_userId;
    }
    reset();
    return true;
}

bool LiveRecordKeeper::second(int spo2, int pulseRate, int mode)
{
    const qint64 nowMs = m_scheduler.nowMs();
    const TDateTime t = now();
    m_currentMode = mode;
    m_lastRecorded = false;
    if (!retryPending() && m_pending == Pending::Change)
        return false; // this second belongs to the next record, which cannot begin yet

    if (m_pending == Pending::None && (m_currentMode != m_recordMode || m_userId != m_recordIds)) {
        if (m_recording && m_record.Datacnt >= kMinSamples && !save()) {
            m_pending = Pending::Change;
            return false;
        }
        m_recordMode = m_currentMode;
        m_recordIds = m_userId;
        reset();
    }

    bool started = false;
    if (spo2 != 0 && pulseRate >= 30 && !m_recording) {
        m_recording = true;
        started = true;
    }
    if (!m_recording)
        return false;
    m_lastRecorded = true;

    // A silence of five seconds or more becomes empty seconds, two short of
    // its length.
    if (m_hasLast && m_pending == Pending::None) {
        const qint64 gap = (nowMs - m_lastMs) / 1000;
        if (gap >= kGapSeconds) {
            for (qint64 k = 1; k <= gap - 2; ++k) {
                appendSample(0, 0, m_lastTime + double(k) * kOneSecond);
                if (m_record.Datacnt >= kSaveAt) {
                    m_record.End_time = m_lastTime;
                    if (save()) {
                        reset();
                        m_recording = true; // this second goes on in the next record
                    } else {
                        m_pending = Pending::Full;
                    }
                    break;
                }
            }
        }
    }
    m_record.End_time = t;
    if (m_record.JH_time == 0)
        m_record.JH_time = t;
    // A failed save keeps its record; nothing goes past the sample arrays.
    if (m_record.Datacnt < kMaxSamples) {
        const bool valid = pulseRate >= 30 && spo2 > 0;
        appendSample(valid ? spo2 : 0, valid ? pulseRate : 0, t);
    }
    if (m_pending == Pending::None && m_record.Datacnt >= kSaveAt) {
        if (save())
            reset();
        else
            m_pending = Pending::Full;
    }
    m_hasLast = true;
    m_lastMs = nowMs;
    m_lastTime = t;
    return started;
}

void LiveRecordKeeper::streamingRun()
{
    if (!m_recording && m_record.Datacnt >= kMinSamples)
        save();
    if (!m_recording && m_record.Datacnt > 0)
        reset();
}

void LiveRecordKeeper::close()
{
    if (m_record.Datacnt >= kMinSamples)
        save();
    reset();
}

void LiveRecordKeeper::stop()
{
    if (m_record.Datacnt >= kMinSamples && !save()) {
        m_recording = false;
        m_hasLast = false;
        m_pending = Pending::None;
        return;
    }
    reset();
}

bool LiveRecordKeeper::save()
{
    if (m_patient.indexNo < 1) {
        report(m_texts.noPatientNoRecord, m_noPatientShown);
        return true; // nothing to store for no one
    }
    QString reason;
    if (storeRecord(reason)) {
        m_failureShown = false;
        return true;
    }
    report(m_texts.recordSaveFailed.arg(reason), m_failureShown);
    return false;
}

bool LiveRecordKeeper::storeRecord(QString &reason)
{
    const int indexNo = m_patient.indexNo;
    const QString folder = records::patientFolder(m_dataDir, indexNo);
    if (!QDir().mkpath(folder)) {
        reason = m_texts.folderCreateFail.arg(QDir::toNativeSeparators(folder));
        return false;
    }

    // Trailing empty seconds are cut down to one.
    records::TSpO2RecordFile r = m_record;
    int last = r.Datacnt - 1;
    while (last >= 0 && r.spo2[size_t(last)] <= 0 && r.pr[size_t(last)] <= 0)
        --last;
    if (last >= 0 && last + 1 < r.Datacnt)
        r.Datacnt = last + 2;
    r.JH_time = wholeSeconds(r.JH_time);
    r.End_time = wholeSeconds(r.JH_time + double(r.Datacnt) * m_sampleInterval * kOneSecond);
    r.mode = uint8_t(m_recordMode + 1);
    r.speed = uint8_t(m_sampleInterval);
    // Samples past Datacnt are never read; stored as 0 so the file says
    // only what the record holds.
    std::fill(r.spo2.begin() + r.Datacnt, r.spo2.end(), 0);
    std::fill(r.pr.begin() + r.Datacnt, r.pr.end(), 0);
    return storeFile(r, true, reason);
}

bool LiveRecordKeeper::storeAsIs(const records::TSpO2RecordFile &record)
{
    if (m_patient.indexNo < 1) {
        report(m_texts.noPatientNoRecord, m_noPatientShown);
        return true;
    }
    QString reason;
    const QString folder = records::patientFolder(m_dataDir, m_patient.indexNo);
    if (!QDir().mkpath(folder))
        reason = m_texts.folderCreateFail.arg(QDir::toNativeSeparators(folder));
    else if (storeFile(record, false, reason)) {
        m_failureShown = false;
        return true;
    }
    report(m_texts.recordSaveFailed.arg(reason), m_failureShown);
    return false;
}

bool LiveRecordKeeper::storeFile(const records::TSpO2RecordFile &r, bool liveColumns, QString &reason)
{
    const int indexNo = m_patient.indexNo;
    db::RecordRepository repository(m_db);
    int cureNo = 0;
    QString path;
    try {
        db::Transaction tx(m_db);
        cureNo = repository.maxCureNo(db::RecordTable::CureInfo, indexNo) + 1;
        const QString name = records::spo2RecordFileName(cureNo);
        path = records::recordFilePath(m_dataDir, indexNo, name);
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
        db::RowValues row{{QStringLiteral("Name"), m_patient.name},
                          {QStringLiteral("Start"), r.JH_time},
                          {QStringLiteral("Finish"), r.End_time},
                          {QStringLiteral("TFileName"), name}};
        if (liveColumns) {
            row.insert(QStringLiteral("ModeNo"), m_recordMode + 1);
            row.insert(QStringLiteral("Intv"), m_sampleInterval);
            row.insert(QStringLiteral("IDs"), m_recordIds);
        }
        const QList<int> numbers = repository.appendRecords(db::RecordTable::CureInfo, indexNo, {row});
        if (numbers != QList<int>{cureNo})
            throw db::DbError(QStringLiteral("record number %1 was taken").arg(cureNo));
        db::RecordCountRepository(m_db).updateColumn(indexNo, QStringLiteral("Spo2List"));
        tx.commit();
        return true;
    } catch (const db::DbError &e) {
        reason = e.message();
    }
    // The row did not get stored: its file goes, unless the database says
    // the row is there after all.
    bool rowThere = false;
    try {
        rowThere = cureNo > 0 && repository.maxCureNo(db::RecordTable::CureInfo, indexNo) >= cureNo;
    } catch (const db::DbError &) {
        rowThere = true; // cannot tell: keep the file
    }
    if (!path.isEmpty() && !rowThere)
        QFile::remove(path);
    return false;
}

TempReading LiveRecordKeeper::temperature(bool fahrenheit, int raw)
{
    TempReading reading = temperatureOf(fahrenheit, raw);
    reading.time = now();
    if (m_patient.indexNo < 1) {
        report(m_texts.noPatientNoRecord, m_noPatientShown);
        return reading;
    }
    try {
        db::Transaction tx(m_db);
        db::RecordRepository(m_db).appendRecords(db::RecordTable::TempDot, m_patient.indexNo,
                                                 {{{QStringLiteral("EndTi"), wholeSeconds(reading.time)},
                                                   {QStringLiteral("TempVal"), reading.celsius},
                                                   {QStringLiteral("TempFVal"), reading.fahrenheit},
                                                   {QStringLiteral("IDs"), m_recordIds}}});
        // One row more: counted on, not recounted (a patient can have many).
        db::RecordCountRepository(m_db).addToColumn(m_patient.indexNo, QStringLiteral("TempDot"), 1);
        tx.commit();
        reading.stored = true;
        m_failureShown = false;
    } catch (const db::DbError &e) {
        report(m_texts.recordSaveFailed.arg(e.message()), m_failureShown);
    }
    return reading;
}

} // namespace tl::live
