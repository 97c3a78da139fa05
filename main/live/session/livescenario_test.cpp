// Randomized monitoring runs in virtual time, for the single window's
// session and for a bed's session, over many seeds: stretches of normal
// values, values under each limit, pulse rates below 30, SpO2 0, probe off,
// silence, status-only and wave-only stretches, SpO2 above 100 (no value),
// mode and user-ID changes, patient assignment and removal and stops with a
// pause (beds), another device on a bed by a reconnection or by a stop and
// a new start with the program's limits changed meanwhile, the wall clock
// set back, the 10,200th second (also reached inside a silence), and
// stores that fail: at random stretches, or at every store of a whole run,
// with a message handler that runs the next seconds at once as a box's
// nested event loop would. Every second it checks what the user gets: the
// value shown or "--", the blinking, the alarm sound looping or not, the
// check-probe notice. At the end the stored rows and files (patient, start,
// seconds, values) are compared with a model of the recording rules written
// here from the rules themselves, apart from the code.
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
#include <functional>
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
// What the stored records must be, from the rules of a live record's life,
// written apart from the record keeper. The model is fed the seconds as they
// were planned (reported or not), never what the code did with them:
//
// 1. A record belongs to one patient, one measuring mode and one device
//    user ID. A second reported under another of any of them ends the
//    record: it is stored when it holds more than 30 samples, else dropped.
//    A bed's stop ends it the same way, and so does the end of the run.
//    Another device on a bed by a stop and a new start ends it there like
//    any stop; by a reconnection (the same user ID) the record goes on.
// 2. A record begins at the first reported second with SpO2 > 0 and
//    PR >= 30; its start is the wall clock at that second (a clock set back
//    earlier moves it; the seconds inside a record never move).
// 3. Each reported second of a running record is one sample: (SpO2, PR)
//    when PR >= 30 and SpO2 > 0, else (0, 0); an SpO2 above 100, shown as
//    no value, is kept as it came. Between two reported seconds T whole
//    seconds apart, T >= 5 adds T - 2 empty samples first.
// 4. A record is full at 10,200 samples and is stored then. Filled by a
//    reported second, the next record begins at the next valid second. Filled
//    by the empty samples of a silence, the rest of the silence is not
//    filled and the second that ended the silence is the first sample of the
//    next record, which goes on from there (its start: that second).
// 5. A bed stores for the patient assigned to it when the record began; a
//    record never outlives its patient's assignment, and a bed without a
//    patient stores nothing. The window stores for its one patient.
// 6. A failed store (every store failing for a while, a message handler
//    running the next seconds meanwhile) changes nothing of the above, only
//    when a record reaches the database: once stores work, everything is
//    there.
// Stored form: trailing empty samples cut down to one.

struct ModelRecord {
    int patient = 0;
    qint64 startMs = 0; // wall clock, from kWallStart
    std::vector<std::pair<int, int>> samples;
};

class RecordingModel
{
public:
    static constexpr size_t kFull = 10'200;

    struct Key {
        int patient = 0;
        int mode = 0;
        QString userId;
        bool operator==(const Key &) const = default;
    };

    // A reported second at ms (monotonic) with the wall clock at wallMs.
    void reported(qint64 ms, qint64 wallMs, int spo2, int pr, const Key &key)
    {
        if (!(key == m_key)) {
            end(); // rule 1
            m_key = key;
        }
        const bool valid = spo2 > 0 && pr >= 30;
        const std::pair<int, int> sample = valid ? std::pair{spo2, pr} : std::pair{0, 0};
        if (!m_open) {
            if (!valid)
                return; // rule 2: nothing begins on an invalid second
            begin(ms, wallMs, sample);
            return;
        }
        const qint64 apart = (ms - m_lastMs) / 1000;
        for (qint64 k = 1; apart >= 5 && k <= apart - 2; ++k) {
            m_record.samples.emplace_back(0, 0);
            if (m_record.samples.size() == kFull) {
                store(); // rule 4, inside a silence
                begin(ms, wallMs, sample);
                return;
            }
        }
        m_record.samples.push_back(sample);
        m_lastMs = ms;
        if (m_record.samples.size() == kFull) {
            store(); // rule 4, by a reported second
            m_open = false;
        }
    }
    // A bed's stop, or the end of the run.
    void end()
    {
        if (m_open && m_record.samples.size() > 30)
            store();
        m_open = false;
    }
    const std::vector<ModelRecord> &stored() const { return m_stored; }

private:
    void begin(qint64 ms, qint64 wallMs, std::pair<int, int> first)
    {
        m_open = true;
        m_record = ModelRecord{m_key.patient, wallMs, {first}};
        m_lastMs = ms;
    }
    void store()
    {
        if (m_key.patient < 1)
            return; // rule 5
        ModelRecord r = m_record;
        auto last = std::find_if(r.samples.rbegin(), r.samples.rend(), [](auto s) { return s != std::pair{0, 0}; });
        const size_t keep = size_t(r.samples.rend() - last);
        if (keep > 0 && keep < r.samples.size())
            r.samples.resize(keep + 1);
        m_stored.push_back(std::move(r));
    }

    Key m_key;
    bool m_open = false;
    qint64 m_lastMs = 0;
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
    Spo2Over100,     // SpO2 101..127: no value for the view and the alarms, kept as it came by the record
    DeviceChange,    // another device on a bed, which may answer with its own limits
    ClockBack,       // the wall clock set back (a day and more), values go on
    StopStart,       // a bed stopped, a pause, started again (the window: values)
    Long,            // normal values past the 10,200th second of a record
    FullThenSilence, // a record filled to within a few seconds of 10,200, then a silence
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
    const bool withFull = rng.bounded(100) < 12;
    for (int i = 0; i < count; ++i) {
        Stretch s;
        s.kind = Kind(rng.bounded(int(Kind::Long)));
        if ((s.kind == Kind::PatientChange || s.kind == Kind::StopStart || s.kind == Kind::DeviceChange) && !bed)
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
        case Kind::StopStart:
            s.seconds = rng.bounded(1, 90); // the pause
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
    if (withFull) {
        // A new record (a new user ID) of 10,200 - k valid seconds, then a
        // silence: with k = 0 the record is full at its last second, else
        // the silence fills it.
        Stretch s;
        s.kind = Kind::FullThenSilence;
        const int k = rng.bounded(7);
        s.seconds = 10'200 - k;
        s.spo2 = k + rng.bounded(3, 13); // the silence's seconds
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
    // A bed's stop (StopBed's share of the record) and its next start.
    virtual void stop() { }
    virtual void restart() { }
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
    // Seconds the record keeper refused while busy.
    virtual int refused() = 0;
    virtual const LiveAlarms &alarms() const = 0;
    // The values as the view shows them.
    virtual QString spo2() const = 0;
    virtual QString pr() const = 0;
    virtual bool checkProbe() const = 0;
};

QString patientName(int indexNo) { return QStringLiteral("Patient %1").arg(indexNo); }
QString patientCaseId(int indexNo) { return QStringLiteral("P-%1").arg(indexNo); }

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
    // The record keeper's messages.
    void onMessage(std::function<void()> handler)
    {
        m_keeper.message = [handler](const QString &) { handler(); };
    }
    int refused() override { return m_keeper.refusedSeconds(); }
    void start() override
    {
        m_session.open({m_patient, patientName(m_patient), patientCaseId(m_patient)});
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
    void onMessage(std::function<void()> handler)
    {
        m_session->message = [handler](const QString &) { handler(); };
    }
    int refused() override { return m_session->records().refusedSeconds(); }
    void stop() override { end(); }
    void restart() override { m_session->streamingStarted(); }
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
            m_db.exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, Name, CaseID) values (1, :i, :n, :c)"),
                      {{QStringLiteral("i"), indexNo},
                       {QStringLiteral("n"), patientName(indexNo)},
                       {QStringLiteral("c"), patientCaseId(indexNo)}});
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
    int m_failedStores = 0;

    void SetUp() override
    {
        DatabaseTest::SetUp();
        for (int i = 1; i <= 3; ++i)
            core::testing::addRegisterPatient(db(), i, patientCaseId(i), patientName(i));
    }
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

        // How stores fail: never; everything at random stretches; or every
        // store into a patient folder, the whole run long (kept files work).
        const int faults = rng.bounded(3);
        bool failing = false;
        int failedStores = 0;
        setWriteFaultHook([&](WriteStep step, const QString &path) {
            const bool fails = faults == 1   ? failing
                               : faults == 2 ? failing && !path.contains(QLatin1String("LiveRecovery"))
                                             : false;
            if (fails && (step == WriteStep::Create || step == WriteStep::Commit)) {
                ++failedStores;
                return true;
            }
            return false;
        });
        failing = faults == 2;
        // A message handler that runs the next seconds at once, as a box's
        // nested event loop would deliver them (0: it returns at once).
        const int handlerSeconds = rng.bounded(3) == 0 ? 0 : rng.bounded(1, 40);

        // The seconds, planned whole before any is sent; the model takes
        // them as planned.
        struct Step {
            qint64 ms = 0;
            SecondPlan plan;
            int mode = 0;
            std::optional<QString> newUserId;
            std::optional<int> newPatient;
            qint64 clockBackMs = 0;
            // Another device on the bed before this second.
            struct NewDevice {
                bool stop = false; // by a stop and a new start, else a reconnection
                AlarmLimits settings;
                std::optional<AlarmLimits> answered;
            };
            std::optional<NewDevice> newDevice;
            // The limits in effect: the program's, or those the connected
            // device answered, for that connection only.
            AlarmLimits limits = kLimits;
            bool stop = false;    // a bed's stop before this second
            bool restart = false; // its start again before this second
            bool toggleFailing = false;
        };
        std::vector<Step> steps;
        {
            int mode = 0;
            AlarmLimits settings = kLimits; // the program's limits
            AlarmLimits limits = kLimits;
            bool restartNext = false;
            int userIds = 0;
            for (const Stretch &stretch : planStretches(rng, bed)) {
                Step first;
                switch (stretch.kind) {
                case Kind::ModeChange:
                    mode = (mode + 1 + rng.bounded(2)) % 3;
                    break;
                case Kind::UserIdChange:
                    first.newUserId = QStringLiteral("U%1").arg(rng.bounded(1, 5));
                    break;
                case Kind::FullThenSilence:
                    first.newUserId = QStringLiteral("F%1").arg(++userIds);
                    break;
                case Kind::PatientChange:
                    first.newPatient = rng.bounded(4); // 0: the bed's patient is removed
                    break;
                case Kind::ClockBack:
                    first.clockBackMs = 86'400'000 + qint64(rng.bounded(3'600)) * 1000;
                    break;
                case Kind::StopStart:
                    first.stop = true;
                    // The start after the pause is a new connection: the
                    // program's limits until the device answers (here it
                    // does not).
                    limits = settings;
                    break;
                case Kind::DeviceChange: {
                    const auto someLimits = [&] {
                        return AlarmLimits{rng.bounded(86, 96), rng.bounded(40, 61), rng.bounded(110, 141)};
                    };
                    Step::NewDevice device;
                    device.settings = rng.bounded(2) == 0 ? kLimits : someLimits();
                    settings = device.settings;
                    if (rng.bounded(2) == 0)
                        device.answered = someLimits();
                    device.stop = rng.bounded(2) == 0;
                    limits = device.answered.value_or(device.settings);
                    first.newDevice = device;
                    break;
                }
                default:
                    break;
                }
                const int total = stretch.seconds + (stretch.kind == Kind::FullThenSilence ? stretch.spo2 : 0);
                for (int i = 0; i < total; ++i) {
                    Step step = i == 0 ? first : Step{};
                    step.ms = qint64(steps.size()) * 1000;
                    step.mode = mode;
                    step.limits = limits;
                    step.restart = std::exchange(restartNext, false);
                    step.toggleFailing = faults == 1 && rng.bounded(100) == 0;
                    SecondPlan &plan = step.plan;
                    switch (stretch.kind) {
                    case Kind::Silence:
                    case Kind::StopStart:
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
                    case Kind::FullThenSilence:
                        if (i < stretch.seconds)
                            plan.values = {97, 72};
                        break;
                    default:
                        plan.values = {stretch.spo2, stretch.pr};
                        plan.wave = rng.bounded(2) == 0;
                        break;
                    }
                    steps.push_back(std::move(step));
                }
                if (stretch.kind == Kind::StopStart)
                    restartNext = true;
            }
        }

        // The model over the plan.
        RecordingModel model;
        {
            RecordingModel::Key key{bed ? 0 : windowPatient, 0, {}};
            qint64 shiftMs = 0;
            for (const Step &step : steps) {
                if (step.newUserId)
                    key.userId = *step.newUserId;
                if (step.newPatient)
                    key.patient = *step.newPatient;
                shiftMs -= step.clockBackMs;
                if (step.stop || (step.newDevice && step.newDevice->stop))
                    model.end();
                key.mode = step.mode;
                if (step.plan.values)
                    model.reported(step.ms, step.ms + shiftMs, step.plan.values->first, step.plan.values->second, key);
            }
            model.end();
        }

        std::optional<qint64> lastValuesMs;
        qint64 lastUnsettledMs = -1'000'000; // probe off or values stale
        bool unsettled = false;
        int lastShade = -1; // the last blinking second's background: -1 none, 0 plain, 1 shaded
        sched.setWallClock(toQDateTime(kWallStart));
        subject->start();

        // The last seconds sent, for the message of a failing seed.
        QStringList history;
        std::optional<QString> failure;
        const auto fail = [&](qint64 ms, const QString &what) {
            why = QStringLiteral("second %1: %2\n  faults %4, handler seconds %5; last seconds sent: %3")
                      .arg(ms / 1000)
                      .arg(what, history.join(QStringLiteral(", ")))
                      .arg(faults)
                      .arg(handlerSeconds);
            return false;
        };

        size_t next = 0;
        int depth = 0;
        bool stopping = false;
        // One planned second: sent, then what the user gets checked (unless
        // the message handler ran later seconds meanwhile: they were checked).
        std::function<void()> runNext = [&] {
            if (failure || next >= steps.size())
                return;
            const Step &step = steps[next++];
            const qint64 ms = step.ms;
            if (ms > sched.nowMs())
                sched.advance(ms - sched.nowMs());
            if (step.toggleFailing)
                failing = !failing;
            if (step.clockBackMs)
                sched.setWallClock(sched.wallClock().addMSecs(-step.clockBackMs));
            if (step.stop) {
                // A stopping bed's port is closed: what its stop says cannot
                // bring its next seconds.
                stopping = true;
                subject->stop();
                stopping = false;
            }
            if (step.restart)
                subject->restart();
            if (step.newDevice) {
                // The port is closed and opened again meanwhile: nothing
                // said on the way brings the next seconds.
                stopping = true;
                subject->newDevice(step.newDevice->stop, step.newDevice->settings, step.newDevice->answered);
                stopping = false;
                // Nothing is shown or blinks until the new device sends.
                lastValuesMs.reset();
                lastShade = -1;
                history << QStringLiteral("new device%1 %2/%3/%4")
                               .arg(step.newDevice->stop ? QStringLiteral(" after a stop") : QString())
                               .arg(step.limits.spo2Low)
                               .arg(step.limits.prLow)
                               .arg(step.limits.prHigh);
            }
            if (step.newUserId)
                subject->userId(*step.newUserId);
            if (step.newPatient)
                subject->patient(*step.newPatient);
            const SecondPlan &plan = step.plan;
            history << (plan.values ? QStringLiteral("%1/%2%3")
                                          .arg(plan.values->first)
                                          .arg(plan.values->second)
                                          .arg(plan.probeOff ? QStringLiteral(" off") : QString())
                        : plan.status ? QStringLiteral("status")
                        : plan.wave   ? QStringLiteral("wave")
                                      : QStringLiteral("silence"));
            if (history.size() > 12)
                history.removeFirst();

            // What the user must get this second, from the plan alone.
            if (plan.values)
                lastValuesMs = ms;
            const bool stale = lastValuesMs && ms + 900 - *lastValuesMs >= kStaleMs;
            // The grace after the probe or the reports come back runs from
            // the first second with values again.
            if (stale || plan.probeOff)
                unsettled = true;
            if (unsettled) {
                lastUnsettledMs = ms;
                if (plan.values && !plan.probeOff && !stale)
                    unsettled = false;
            }
            const bool settled = ms - lastUnsettledMs > kSettleSeconds * 1000;

            const size_t before = next;
            if (plan.values)
                subject->values(plan.values->first, plan.values->second, plan.probeOff, step.mode);
            if (plan.status)
                subject->status();
            if (plan.wave)
                subject->wave();
            if (next != before) {
                lastShade = -1; // later seconds ran inside this one and were checked
                return;
            }
            sched.advance(ms + 900 - sched.nowMs());

            const bool shown = plan.values && !plan.probeOff;
            const bool spo2Value = shown && plan.values->first >= 1 && plan.values->first <= 100;
            const QString spo2 = spo2Value ? QString::number(plan.values->first) : QStringLiteral("--");
            const QString pr =
                shown && plan.values->second >= 1 ? QString::number(plan.values->second) : QStringLiteral("--");
            const auto check = [&]() -> bool {
                if (plan.values || stale) {
                    if (subject->spo2() != spo2 || subject->pr() != pr)
                        return fail(ms, QStringLiteral("shows %1/%2, expected %3/%4")
                                            .arg(subject->spo2(), subject->pr(), spo2, pr));
                }
                if (subject->checkProbe() != stale)
                    return fail(ms, QStringLiteral("check-probe notice %1").arg(subject->checkProbe()));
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
                    const AlarmLimits &limits = step.limits;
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
                return true;
            };
            if (!check())
                failure = why;
        };
        const auto handler = [&] {
            if (depth >= 3 || handlerSeconds == 0 || stopping)
                return;
            // The second under way is not checked: the alternation starts anew.
            lastShade = -1;
            ++depth;
            for (int i = 0; i < handlerSeconds; ++i)
                runNext();
            --depth;
        };
        if (window)
            window->onMessage(handler);
        else
            static_cast<BedSubject &>(*subject).onMessage(handler);

        while (!failure && next < steps.size())
            runNext();
        if (failure)
            return false;
        if (subject->refused() != 0)
            return fail(sched.nowMs(), QStringLiteral("%1 seconds refused").arg(subject->refused()));

        // Stores work again at the end, as on a disk with room again.
        m_failedStores += failedStores;
        failing = false;
        subject->end();
        subject.reset();
        setWriteFaultHook(nullptr);
        // What a failed store set aside is stored by the next start at the latest.
        recoverKeptRecords(db(), f.g.paths.dataDir, LiveTexts{}, true);

        ++m_compared;
        std::vector<StoredRecord> got = storedRecords();
        std::stable_sort(got.begin(), got.end(), [](const StoredRecord &a, const StoredRecord &b) {
            return std::pair(a.patient, a.startMs) < std::pair(b.patient, b.startMs);
        });
        std::vector<ModelRecord> want = model.stored();
        // A record set aside by a failed store is stored after later ones:
        // compare each patient's records in the order they began.
        std::stable_sort(want.begin(), want.end(), [](const ModelRecord &a, const ModelRecord &b) {
            return std::pair(a.patient, a.startMs) < std::pair(b.patient, b.startMs);
        });
        // Each side as (patient, start in s, seconds), for a failing seed.
        QStringList gotList, wantList;
        for (const StoredRecord &r : got)
            gotList << QStringLiteral("(%1 %2 %3)").arg(r.patient).arg(r.startMs / 1000).arg(r.samples.size());
        for (const ModelRecord &r : want)
            wantList << QStringLiteral("(%1 %2 %3)").arg(r.patient).arg(r.startMs / 1000).arg(r.samples.size());
        history = {QStringLiteral("\n  stored ") + gotList.join(QLatin1Char(' ')),
                   QStringLiteral("\n  the rules ") + wantList.join(QLatin1Char(' '))};
        if (got.size() != want.size())
            return fail(sched.nowMs(),
                        QStringLiteral("%1 records stored, the rules make %2").arg(got.size()).arg(want.size()));
        for (size_t i = 0; i < got.size(); ++i) {
            const QString which = QStringLiteral("record %1: ").arg(i);
            if (got[i].patient != want[i].patient || got[i].name != patientName(want[i].patient))
                return fail(sched.nowMs(), which + QStringLiteral("patient %1").arg(got[i].patient));
            if (got[i].startMs != want[i].startMs)
                return fail(sched.nowMs(), which
                                               + QStringLiteral("starts at %1 ms, expected %2 ms (samples %3)")
                                                     .arg(got[i].startMs)
                                                     .arg(want[i].startMs)
                                                     .arg(got[i].samples == want[i].samples ? "alike" : "differ"));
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
        RecordProperty("failedStores", m_failedStores);
        if (seeds.size() >= 20) {
            EXPECT_GT(m_compared, 0);
        }
    }
};

TEST_F(Scenario, SingleWindowOverManySeeds) { runSeeds(false); }

TEST_F(Scenario, BedOverManySeeds) { runSeeds(true); }

} // namespace
} // namespace tl::live
