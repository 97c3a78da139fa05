// Randomized monitoring runs in virtual time, for the single window's
// session and for a bed's session, over many seeds: stretches of normal
// values, values under each limit, pulse rates below 30, SpO2 0, probe off,
// silence, status-only and wave-only stretches, SpO2 above 100 (no value),
// mode and user-ID changes, patient assignment and removal (beds), another
// device on the bed with the program's limits changed meanwhile (beds), the
// 10,200th second, and stores that fail at random seconds. Every second it checks what the user gets:
// the value shown or "--", the blinking, the alarm sound looping or not, the
// check-probe notice. At the end the stored rows and files (patient, start,
// seconds, values) are compared with a small model of the recording rules
// written here, apart from the code.
//
// TL_SCENARIO_SEEDS sets the number of seeds (CI runs the default); a
// failing seed is printed and TL_SCENARIO_SEED=<n> replays it alone.
#include "live/beds/bedsession.h"
#include "live/records/keptrecord.h"
#include "live/session/livesession.h"

#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"

#include <deviceframe.h>

#include <tl/platform/fakesounds.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/storedfile.h>

#include <QDir>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <vector>

namespace tl::live {
namespace {

const TDateTime kWallStart = encodeDateTime(2026, 12, 17, 8, 0, 0);
const AlarmLimits kLimits{90, 50, 120};
constexpr int kStaleMs = 6000;
// After the probe or the reports come back the limit alarms wait about six
// seconds; the checks of limit alarms leave these seconds out.
constexpr int kSettleSeconds = 8;

// ---- the recording rules, as a model ------------------------------------------
//
// The rules the stored records must follow, kept in this one piece:
// - a record begins at the first second with SpO2 > 0 and PR >= 30;
// - each second of a running record is one sample, (SpO2, PR) when
//   PR >= 30 and SpO2 > 0, else (0, 0); a silence of T >= 5 s before a
//   second adds T - 2 empty samples;
// - a record ends and is stored at 10,200 samples; at a change of mode,
//   user ID or patient and at the end of the run it is stored when it holds
//   more than 30 samples; the next one begins with the next valid second;
// - a bed stores for the patient assigned to it; its record starts at the
//   assignment (the seconds before belong to no one) and a bed without a
//   patient stores nothing;
// - a failed store never changes what is recorded, only when it is stored:
//   once stores work again, everything is there.
// Stored: trailing empty samples cut down to one, Start the first second.
//
// Two of these rules come with the record keeper's own changes: with
// kKeeperKeepsFailedRecords off, seeds whose stores failed are checked for
// what the user saw only, and with kRecordStartsAtAssignment off a bed's
// record begun without a patient goes on for the patient assigned next.
constexpr bool kKeeperKeepsFailedRecords = true;
constexpr bool kRecordStartsAtAssignment = true;
// Another device comes to a bed by a reconnection (the record goes on) or
// by a stop and a new start (the record ends there). While earlier records
// wait in memory after failed stores, the keeper still carries a short
// record across a stop; until it no longer does, device changes come by
// reconnection only.
constexpr bool kStopEndsTheRecordWhileRecordsWait = false;

struct ModelRecord {
    int patient = 0;
    qint64 startMs = 0;
    std::vector<std::pair<int, int>> samples;
};

class RecordRules
{
public:
    void second(qint64 ms, int spo2, int pr, int mode, const QString &userId, int patient)
    {
        if (patient != m_patient) {
            const bool fromNoOne = m_patient < 1;
            if (!(fromNoOne && !kRecordStartsAtAssignment)) {
                storeIfLong();
                reset();
            }
            m_patient = patient;
        }
        if (mode != m_mode || userId != m_userId) {
            if (m_recording)
                storeIfLong();
            reset();
            m_mode = mode;
            m_userId = userId;
        }
        if (spo2 > 0 && pr >= 30 && !m_recording) {
            m_recording = true;
        }
        if (!m_recording)
            return;
        if (m_lastMs) {
            const qint64 gap = (ms - *m_lastMs) / 1000;
            if (gap >= 5) {
                for (qint64 k = 1; k <= gap - 2; ++k) {
                    append(0, 0, std::nullopt);
                    if (m_record.samples.size() >= 10'200) {
                        store();
                        reset();
                        m_recording = true;
                        break;
                    }
                }
            }
        }
        const bool valid = pr >= 30 && spo2 > 0;
        append(valid ? spo2 : 0, valid ? pr : 0, ms);
        if (m_record.samples.size() >= 10'200) {
            store();
            reset();
        }
        // The next silence is measured from this second, in a new record too.
        m_lastMs = ms;
    }
    // The end of a run, and a bed's stop.
    void end()
    {
        storeIfLong();
        reset();
    }
    void stop() { end(); }
    const std::vector<ModelRecord> &stored() const { return m_stored; }

private:
    // A record starts at its first reported second (empty seconds of a
    // silence before it do not move its start).
    void append(int spo2, int pr, std::optional<qint64> reportedMs)
    {
        if (reportedMs && !m_started) {
            m_record.startMs = *reportedMs;
            m_started = true;
        }
        m_record.samples.emplace_back(spo2, pr);
    }
    void storeIfLong()
    {
        if (m_record.samples.size() > 30)
            store();
    }
    void store()
    {
        if (m_patient < 1)
            return;
        ModelRecord r = m_record;
        r.patient = m_patient;
        size_t last = r.samples.size();
        while (last > 0 && r.samples[last - 1] == std::pair{0, 0})
            --last;
        if (last > 0 && last < r.samples.size())
            r.samples.resize(last + 1);
        m_stored.push_back(std::move(r));
    }
    void reset()
    {
        m_record = ModelRecord{};
        m_recording = false;
        m_started = false;
        m_lastMs.reset();
    }

    int m_patient = 0;
    int m_mode = 0;
    QString m_userId;
    bool m_recording = false;
    bool m_started = false;
    std::optional<qint64> m_lastMs;
    ModelRecord m_record;
    std::vector<ModelRecord> m_stored;
};

// ---- the scenario -------------------------------------------------------------

enum class Kind {
    Normal,
    Spo2Low,
    PrLow,
    PrHigh,
    PrBelow30,
    Spo2Zero,
    ProbeOff,
    Silence,
    StatusOnly,
    WaveOnly,
    ModeChange,
    UserIdChange,
    PatientChange,
    Spo2Over100,  // SpO2 101..127: no value for the view and the alarms, kept as it came by the record
    DeviceChange, // the bed stops and connects to another device, which may answer with its own limits
    Long,         // normal values past the 10,200th second of a record
};

struct Stretch {
    Kind kind = Kind::Normal;
    int seconds = 1;
    int spo2 = 97;
    int pr = 72;
};

// What one second sends.
struct SecondPlan {
    std::optional<std::pair<int, int>> values; // a ParamReport (SpO2, PR)
    bool probeOff = false;
    bool status = false;
    bool wave = false;
};

std::vector<Stretch> planStretches(QRandomGenerator &rng, bool bed)
{
    std::vector<Stretch> plan;
    const int count = rng.bounded(6, 30);
    const bool withLong = rng.bounded(100) < 8;
    for (int i = 0; i < count; ++i) {
        Stretch s;
        s.kind = Kind(rng.bounded(int(Kind::Long)));
        if ((s.kind == Kind::PatientChange || s.kind == Kind::DeviceChange) && !bed)
            s.kind = Kind::Normal;
        s.seconds = rng.bounded(1, 60);
        switch (s.kind) {
        case Kind::Normal:
            s.spo2 = rng.bounded(91, 101);
            s.pr = rng.bounded(51, 120);
            break;
        case Kind::Spo2Low:
            s.spo2 = rng.bounded(1, 91);
            break;
        case Kind::PrLow:
            s.pr = rng.bounded(30, 51);
            break;
        case Kind::PrHigh:
            s.pr = rng.bounded(120, 300);
            break;
        case Kind::PrBelow30:
            s.pr = rng.bounded(1, 30);
            break;
        case Kind::Spo2Zero:
            s.spo2 = 0;
            break;
        case Kind::Spo2Over100:
            s.spo2 = rng.bounded(101, 128);
            s.seconds = rng.bounded(1, 15);
            break;
        case Kind::Silence:
        case Kind::StatusOnly:
        case Kind::WaveOnly:
            s.seconds = rng.bounded(1, 15);
            break;
        default:
            break;
        }
        plan.push_back(s);
    }
    if (withLong) {
        Stretch s;
        s.kind = Kind::Long;
        s.seconds = 10'200 + rng.bounded(1, 200);
        plan.insert(plan.begin() + rng.bounded(int(plan.size()) + 1), s);
    }
    return plan;
}

// One session under test: the window's or a bed's.
class Subject
{
public:
    virtual ~Subject() = default;
    virtual void start() = 0;
    virtual void values(int spo2, int pr, bool probeOff, int mode) = 0;
    virtual void status() = 0;
    virtual void wave() = 0;
    virtual void userId(const QString &id) = 0;
    virtual void patient(int indexNo) = 0;
    // Another device on the bed (beds only), after a stop and a new start
    // or by a reconnection; the program's limits are `settings` by now, and
    // the new device answers the alarm query with `answered` or not at all.
    virtual void newDevice(bool stop, const AlarmLimits &settings, const std::optional<AlarmLimits> &answered)
    {
        Q_UNUSED(stop);
        Q_UNUSED(settings);
        Q_UNUSED(answered);
    }
    virtual void end() = 0;
    virtual const LiveAlarms &alarms() const = 0;
    // The values as the view shows them.
    virtual QString spo2() const = 0;
    virtual QString pr() const = 0;
    virtual bool checkProbe() const = 0;
};

QString patientName(int indexNo) { return QStringLiteral("Patient %1").arg(indexNo); }

class WindowSubject final : public Subject
{
public:
    WindowSubject(db::Database &db, const QString &dataDir, platform::VirtualScheduler &sched, bool soundWarn,
                  int patientNo)
        : m_sched(sched), m_alarms(sched, sounds, QStringLiteral("/lan")),
          m_keeper(db, dataDir, sched, fromMs(toMs(kWallStart) + sched.nowMs())), m_session(m_alarms, &m_keeper),
          m_patient(patientNo)
    {
        m_alarms.setSoundWarn(soundWarn);
        m_alarms.setLimits(kLimits);
    }
    void start() override
    {
        m_session.open({m_patient, patientName(m_patient)});
        m_session.monitoringStarted();
    }
    void values(int spo2, int pr, bool probeOff, int mode) override
    {
        frames::ParamReport r;
        r.spo2 = uint8_t(spo2);
        r.pulseRate = uint16_t(pr);
        r.perfusionIndexTenths = 20;
        r.noValidReading = probeOff;
        r.measuringMode = mode;
        m_session.paramReport(r);
    }
    void status() override
    {
        frames::StatusReport s;
        s.probeOff = false;
        s.waveStreamRunning = true;
        s.paramStreamRunning = false;
        m_session.statusReport(s);
    }
    void wave() override
    {
        m_session.probeSignalSeen();
        m_session.waveSamples(std::vector<frames::WaveSample>(50, frames::WaveSample{60, false}));
    }
    void userId(const QString &id) override
    {
        DeviceIdentity identity;
        identity.productId = QStringLiteral("TZ-93E");
        identity.userId = id;
        m_session.identityChanged(identity);
    }
    void patient(int) override { }
    void end() override { m_session.close(); }
    const LiveAlarms &alarms() const override { return m_alarms; }
    QString spo2() const override { return m_alarms.spo2Text(); }
    QString pr() const override { return m_alarms.prText(); }
    bool checkProbe() const override { return m_alarms.checkProbeNotice(); }

    platform::FakeSounds sounds;

private:
    platform::VirtualScheduler &m_sched;
    LiveAlarms m_alarms;
    LiveRecordKeeper m_keeper;
    LiveSession m_session;
    int m_patient;
};

std::vector<uint8_t> paramParams(int spo2, int pr, bool probeOff, int mode)
{
    return {uint8_t(spo2), uint8_t(pr & 0xFF), uint8_t(pr >> 8), 20, uint8_t((mode << 6) | (probeOff ? 0x02 : 0))};
}

class BedSubject final : public Subject
{
public:
    BedSubject(db::Database &db, const QString &dataDir, platform::VirtualScheduler &sched) : m_db(db)
    {
        BedSessionEnvironment env;
        env.bedNo = 1;
        env.database = &db;
        env.dataDir = dataDir;
        env.scheduler = &sched;
        env.wallNow = fromMs(toMs(kWallStart) + sched.nowMs());
        env.modeNames = {QStringLiteral("Spot"), QStringLiteral("Continuous"), QStringLiteral("Sleep")};
        env.settingsLimits = [this] { return m_settings; };
        m_session = std::make_unique<BedSession>(env);
        m_session->attach(m_hooks);
        patient(0);
    }
    void start() override
    {
        m_identity.productId = QStringLiteral("TZ-93E");
        m_session->identityChanged(m_identity);
        m_session->streamingStarted();
    }
    void values(int spo2, int pr, bool probeOff, int mode) override
    {
        m_session->streamFrame({0x0F, 0x01, paramParams(spo2, pr, probeOff, mode)});
    }
    void status() override { m_session->streamFrame({0x0F, 0x00, {0x00, 0x00, 0x20, 0x00}}); }
    void wave() override { m_session->streamFrame({0x0F, 0x02, std::vector<uint8_t>(50, 60)}); }
    void userId(const QString &id) override
    {
        m_identity.userId = id;
        m_session->identityChanged(m_identity);
    }
    void patient(int indexNo) override
    {
        m_db.exec(QStringLiteral("delete from BT_tmp where BedN=1"));
        if (indexNo > 0)
            m_db.exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, Name) values (1, :i, :n)"),
                      {{QStringLiteral("i"), indexNo}, {QStringLiteral("n"), patientName(indexNo)}});
    }
    void newDevice(bool stop, const AlarmLimits &settings, const std::optional<AlarmLimits> &answered) override
    {
        m_settings = settings;
        if (stop) {
            end();
            m_session->stopped();
        } else {
            m_session->noSignal(true);
        }
        m_session->identityChanged(m_identity);
        m_session->streamingStarted();
        if (answered)
            m_session->streamFrame(
                {0x0F,
                 0x0C,
                 {1, uint8_t(answered->spo2Low), uint8_t(answered->prLow), uint8_t(answered->prHigh), 0, 1}});
    }
    void end() override
    {
        // StopBed: a record of more than 30 samples is stored, then emptied.
        if (m_hooks.recordSamples() > 30)
            m_hooks.saveRecord();
        m_hooks.resetRecord();
    }
    const LiveAlarms &alarms() const override { return m_session->alarms(); }
    QString spo2() const override { return m_session->readout().spo2; }
    QString pr() const override { return m_session->readout().pr; }
    bool checkProbe() const override { return m_session->readout().checkProbe; }

private:
    db::Database &m_db;
    AlarmLimits m_settings = kLimits; // the program's limits now
    std::unique_ptr<BedSession> m_session;
    BedEnvironment m_hooks;
    BedIdentity m_identity;
};

struct StoredRecord {
    int patient = 0;
    QString name;
    qint64 startMs = 0;
    std::vector<std::pair<int, int>> samples;
};

class Scenario : public core::testing::DatabaseTest
{
protected:
    int m_compared = 0;

    void TearDown() override { setWriteFaultHook(nullptr); }

    std::vector<StoredRecord> storedRecords()
    {
        std::vector<StoredRecord> out;
        QSqlQuery q = db().run(
            QStringLiteral("select IndexNo, Name, Start, TFileName from CureInfo_Table order by IndexNo, CureNo"));
        while (q.next()) {
            StoredRecord r;
            r.patient = q.value(0).toInt();
            r.name = q.value(1).toString();
            r.startMs = toMs(q.value(2).toDouble()) - toMs(kWallStart);
            records::TSpO2RecordFile file;
            if (records::readSpO2Record(records::recordFilePath(f.g.paths.dataDir, r.patient, q.value(3).toString()),
                                        file)) {
                for (int i = 0; i < file.Datacnt; ++i)
                    r.samples.emplace_back(file.spo2[size_t(i)], file.pr[size_t(i)]);
            }
            out.push_back(std::move(r));
        }
        return out;
    }

    // One seed; false with the first difference in `why`.
    bool run(quint32 seed, bool bed, QString &why)
    {
        db().exec(QStringLiteral("delete from CureInfo_Table"));
        db().exec(QStringLiteral("delete from BT_tmp"));
        QDir(liveRecoveryFolder(f.g.paths.dataDir)).removeRecursively();
        QRandomGenerator rng(seed);
        platform::VirtualScheduler sched;
        const bool soundWarn = rng.bounded(4) != 0;
        const int windowPatient = rng.bounded(1, 4);
        std::unique_ptr<Subject> subject;
        WindowSubject *window = nullptr;
        if (bed) {
            subject = std::make_unique<BedSubject>(db(), f.g.paths.dataDir, sched);
        } else {
            auto w = std::make_unique<WindowSubject>(db(), f.g.paths.dataDir, sched, soundWarn, windowPatient);
            window = w.get();
            subject = std::move(w);
        }

        bool failing = false;
        int failedStores = 0;
        setWriteFaultHook([&](WriteStep step, const QString &) {
            if (failing && (step == WriteStep::Create || step == WriteStep::Commit)) {
                ++failedStores;
                return true;
            }
            return false;
        });

        RecordRules rules;
        // The limits in effect: the program's, or those the connected
        // device answered, for that connection only.
        AlarmLimits limits = kLimits;
        int mode = 0;
        QString userId;
        int patient = bed ? 0 : windowPatient;
        std::optional<qint64> lastValuesMs;
        qint64 lastUnsettledMs = -1'000'000; // probe off or values stale
        bool unsettled = false;
        int lastShade = -1; // the last blinking second's background: -1 none, 0 plain, 1 shaded
        subject->start();

        // The last seconds sent, for the message of a failing seed.
        QStringList history;
        const auto fail = [&](qint64 ms, const QString &what) {
            why = QStringLiteral("second %1: %2\n  last seconds sent: %3")
                      .arg(ms / 1000)
                      .arg(what, history.join(QStringLiteral(", ")));
            return false;
        };

        for (const Stretch &stretch : planStretches(rng, bed)) {
            switch (stretch.kind) {
            case Kind::ModeChange:
                mode = (mode + 1 + rng.bounded(2)) % 3;
                break;
            case Kind::UserIdChange:
                userId = QStringLiteral("U%1").arg(rng.bounded(1, 5));
                subject->userId(userId);
                break;
            case Kind::PatientChange:
                patient = rng.bounded(4); // 0: the bed's patient is removed
                subject->patient(patient);
                break;
            case Kind::DeviceChange: {
                const auto someLimits = [&] {
                    return AlarmLimits{rng.bounded(86, 96), rng.bounded(40, 61), rng.bounded(110, 141)};
                };
                const AlarmLimits settings = rng.bounded(2) == 0 ? kLimits : someLimits();
                std::optional<AlarmLimits> answered;
                if (rng.bounded(2) == 0)
                    answered = someLimits();
                const bool stop = kStopEndsTheRecordWhileRecordsWait && rng.bounded(2) == 0;
                subject->newDevice(stop, settings, answered);
                if (stop)
                    rules.stop();
                limits = answered.value_or(settings);
                // Nothing is shown or blinks until the new device sends.
                lastValuesMs.reset();
                lastShade = -1;
                history << QStringLiteral("new device%1 %2/%3/%4")
                               .arg(stop ? QStringLiteral(" after a stop") : QString())
                               .arg(limits.spo2Low)
                               .arg(limits.prLow)
                               .arg(limits.prHigh);
                break;
            }
            default:
                break;
            }
            for (int s = 0; s < stretch.seconds; ++s) {
                const qint64 ms = sched.nowMs();
                if (rng.bounded(100) == 0)
                    failing = !failing;
                SecondPlan plan;
                switch (stretch.kind) {
                case Kind::Silence:
                    break;
                case Kind::StatusOnly:
                    plan.status = true;
                    break;
                case Kind::WaveOnly:
                    plan.wave = true;
                    break;
                case Kind::ProbeOff:
                    plan.values = {0, 0};
                    plan.probeOff = true;
                    plan.wave = true;
                    break;
                default:
                    plan.values = {stretch.spo2, stretch.pr};
                    plan.wave = rng.bounded(2) == 0;
                    break;
                }
                history << (plan.values ? QStringLiteral("%1/%2%3")
                                              .arg(plan.values->first)
                                              .arg(plan.values->second)
                                              .arg(plan.probeOff ? QStringLiteral(" off") : QString())
                            : plan.status ? QStringLiteral("status")
                            : plan.wave   ? QStringLiteral("wave")
                                          : QStringLiteral("silence"));
                if (history.size() > 12)
                    history.removeFirst();
                if (plan.values) {
                    subject->values(plan.values->first, plan.values->second, plan.probeOff, mode);
                    rules.second(ms, plan.values->first, plan.values->second, mode, userId, patient);
                    lastValuesMs = ms;
                }
                if (plan.status)
                    subject->status();
                if (plan.wave)
                    subject->wave();
                sched.advance(900);

                // What the user gets this second.
                const qint64 now = sched.nowMs();
                const bool stale = lastValuesMs && now - *lastValuesMs >= kStaleMs;
                const bool shown = plan.values && !plan.probeOff;
                const bool spo2Value = shown && plan.values->first >= 1 && plan.values->first <= 100;
                const QString spo2 = spo2Value ? QString::number(plan.values->first) : QStringLiteral("--");
                const QString pr =
                    shown && plan.values->second >= 1 ? QString::number(plan.values->second) : QStringLiteral("--");
                if (plan.values || stale) {
                    if (subject->spo2() != spo2 || subject->pr() != pr)
                        return fail(ms, QStringLiteral("shows %1/%2, expected %3/%4")
                                            .arg(subject->spo2(), subject->pr(), spo2, pr));
                }
                if (subject->checkProbe() != stale)
                    return fail(ms, QStringLiteral("check-probe notice %1").arg(subject->checkProbe()));
                // The grace after the probe or the reports come back runs
                // from the first second with values again.
                if (stale || plan.probeOff)
                    unsettled = true;
                if (unsettled) {
                    lastUnsettledMs = ms;
                    if (plan.values && !plan.probeOff && !stale)
                        unsettled = false;
                }
                const bool settled = ms - lastUnsettledMs > kSettleSeconds * 1000;
                const LiveAlarms &alarms = subject->alarms();
                if (stale || plan.probeOff) {
                    if (alarms.spo2Blinking() || alarms.prBlinking())
                        return fail(ms, QStringLiteral("blinks without current values"));
                } else if (plan.values && settled) {
                    // SpO2 above 100 is no reading.
                    const int v = plan.values->first > 100 ? 0 : plan.values->first;
                    const int p = plan.values->second;
                    // A bed blinks on readings only; the window counts none
                    // at all as an alarm.
                    const bool spo2Alarm = v <= limits.spo2Low && (!bed || v >= 1);
                    const bool prAlarm = !(limits.prLow < p && p < limits.prHigh) && (!bed || p >= 1);
                    if (alarms.spo2Blinking() != spo2Alarm || alarms.prBlinking() != prAlarm)
                        return fail(ms, QStringLiteral("blinks %1/%2, expected %3/%4")
                                            .arg(alarms.spo2Blinking())
                                            .arg(alarms.prBlinking())
                                            .arg(spo2Alarm)
                                            .arg(prAlarm));
                    // The background alternates each second while it blinks.
                    const bool shade = alarms.spo2Shaded() || alarms.prShaded();
                    if ((spo2Alarm || prAlarm) && lastShade == int(shade))
                        return fail(ms, QStringLiteral("the blinking background did not alternate"));
                    lastShade = (spo2Alarm || prAlarm) ? int(shade) : -1;
                    if (window && soundWarn && (spo2Alarm || prAlarm) && window->sounds.looping.isEmpty())
                        return fail(ms, QStringLiteral("a limit alarm without its sound"));
                    if (window && !spo2Alarm && !prAlarm && !window->sounds.looping.isEmpty())
                        return fail(ms, QStringLiteral("an alarm sound without an alarm"));
                } else {
                    lastShade = -1;
                }
                if (window && soundWarn && stale && window->sounds.looping.isEmpty())
                    return fail(ms, QStringLiteral("stale values without the probe alarm sound"));
                if (window && !soundWarn && !window->sounds.looping.isEmpty())
                    return fail(ms, QStringLiteral("a sound with alarm sounds off"));
                if (alarms.soundsOff() != (bed || !soundWarn))
                    return fail(ms, QStringLiteral("alarm sounds off shown %1").arg(alarms.soundsOff()));
                sched.advance(100);
            }
        }
        // Stores work again at the end, as on a disk with room again.
        failing = false;
        subject->end();
        rules.end();
        subject.reset();
        setWriteFaultHook(nullptr);
        // What a failed store set aside is stored by the next start at the latest.
        recoverKeptRecords(db(), f.g.paths.dataDir, LiveTexts{}, true);

        if (failedStores > 0 && !kKeeperKeepsFailedRecords)
            return true;
        ++m_compared;
        std::vector<StoredRecord> got = storedRecords();
        std::stable_sort(got.begin(), got.end(), [](const StoredRecord &a, const StoredRecord &b) {
            return std::pair(a.patient, a.startMs) < std::pair(b.patient, b.startMs);
        });
        std::vector<ModelRecord> want = rules.stored();
        // A record set aside by a failed store is stored after later ones:
        // compare each patient's records in the order they began.
        std::stable_sort(want.begin(), want.end(), [](const ModelRecord &a, const ModelRecord &b) {
            return std::pair(a.patient, a.startMs) < std::pair(b.patient, b.startMs);
        });
        if (got.size() != want.size())
            return fail(sched.nowMs(),
                        QStringLiteral("%1 records stored, the rules make %2").arg(got.size()).arg(want.size()));
        for (size_t i = 0; i < got.size(); ++i) {
            const QString which = QStringLiteral("record %1: ").arg(i);
            if (got[i].patient != want[i].patient || got[i].name != patientName(want[i].patient))
                return fail(sched.nowMs(), which + QStringLiteral("patient %1").arg(got[i].patient));
            if (got[i].startMs != want[i].startMs)
                return fail(sched.nowMs(), which
                                               + QStringLiteral("starts at %1 s, expected %2 s")
                                                     .arg(got[i].startMs / 1000)
                                                     .arg(want[i].startMs / 1000));
            if (got[i].samples != want[i].samples)
                return fail(sched.nowMs(), which
                                               + QStringLiteral("%1 seconds, expected %2 (or other values)")
                                                     .arg(got[i].samples.size())
                                                     .arg(want[i].samples.size()));
        }
        return true;
    }

    void runSeeds(bool bed)
    {
        const QByteArray one = qgetenv("TL_SCENARIO_SEED");
        const int count =
            qEnvironmentVariableIsSet("TL_SCENARIO_SEEDS") ? qEnvironmentVariableIntValue("TL_SCENARIO_SEEDS") : 150;
        std::vector<quint32> seeds;
        if (!one.isEmpty())
            seeds.push_back(one.toUInt());
        else
            for (int i = 0; i < count; ++i)
                seeds.push_back(quint32(1000 + i));
        for (quint32 seed : seeds) {
            QString why;
            if (!run(seed, bed, why)) {
                ADD_FAILURE() << "seed " << seed << " (replay: TL_SCENARIO_SEED=" << seed << "): " << why.toStdString();
                return;
            }
        }
        // Most seeds get to the stored records (the rest had stores fail).
        RecordProperty("seeds", int(seeds.size()));
        RecordProperty("recordsCompared", m_compared);
        if (seeds.size() >= 20) {
            EXPECT_GT(m_compared, 0);
        }
    }
};

TEST_F(Scenario, SingleWindowOverManySeeds) { runSeeds(false); }

TEST_F(Scenario, BedOverManySeeds) { runSeeds(true); }

} // namespace
} // namespace tl::live
