#include "live/beds/bedsession.h"

#include "live/beds/bedlog.h"

#include <core/database/bedpatients.h>
#include <core/database/dberror.h>

#include <tl/platform/sounds.h>

#include <cmath>

namespace tl::live {
namespace {

const QString kDashes = QStringLiteral("--");

namespace kind = frames::kind;

// Beds make no sound: their alarms blink only.
class Silence final : public platform::ISounds
{
public:
    void playLoop(const QString &) override { }
    void stopLoop() override { }
    void playTone(const QString &) override { }
    void stopTone() override { }
    QString problem(const QString &) const override { return {}; }
    void beep() override { }
};

} // namespace

std::array<QString, 5> bedStatusPanels(const BedIdentity &id, const QString &battery, const BedStatusCaptions &captions)
{
    const auto labelled = [](const QString &caption, const QString &value) {
        return value.isEmpty() ? QString() : caption + QLatin1Char(' ') + value;
    };
    const auto orDashes = [](const QString &value) { return value.isEmpty() ? kDashes : value; };
    QString versions;
    if (!id.softwareVersion.isEmpty() || !id.hardwareVersion.isEmpty())
        versions = captions.software + orDashes(id.softwareVersion) + QLatin1Char(' ') + captions.hardware
                   + orDashes(id.hardwareVersion);
    return {id.productId, labelled(captions.uid, id.serialNumber), labelled(captions.battery, battery), versions,
            labelled(captions.userId, id.userId)};
}

BedSession::BedSession(BedSessionEnvironment env) : m_env(std::move(env)), m_silence(std::make_unique<Silence>())
{
    Q_ASSERT(m_env.database && m_env.scheduler);
    m_alarms = std::make_unique<LiveAlarms>(*m_env.scheduler, *m_silence, QString());
    m_alarms->setReadingsOnly(true);
    m_alarms->setSilent(true);
    m_tempPage.setSpan(m_timeSpanSeconds * kOneSecond);
    takeSettingsLimits();
    LiveTexts texts = m_env.texts;
    texts.noPatientNoRecord.clear(); // a bed without a patient is no fault
    m_records = std::make_unique<LiveRecordKeeper>(*m_env.database, m_env.dataDir, *m_env.scheduler, m_env.wallNow,
                                                   std::move(texts));
    m_records->message = [this](const QString &text) {
        if (!text.isEmpty() && message)
            message(text);
    };
    m_records->open(RecordPatient{});
    m_readout.modeName = m_env.modeNames[0];
}

BedSession::~BedSession() = default;

void BedSession::attach(BedEnvironment &env)
{
    env.recordSamples = [this] { return m_records->sampleCount(); };
    // StopBed stores a record of more than 30 samples; a shorter one is
    // dropped by the reset that follows, always: the next start never goes
    // on with it across the pause. A record that could not be stored is set
    // aside apart from the current one (a kept file, or memory) and outlives
    // the resets of the stop and the next start: the bed's next streaming
    // run or store stores it.
    env.saveRecord = [this] { m_records->stop(); };
    env.resetRecord = [this] {
        m_records->discard();
        m_lastSampleMs.reset();
    };
    env.observer = this;
}

const BedReadout &BedSession::readout() const
{
    // The values, the probe and the check-probe notice are the alarms':
    // the one place that knows whether a value is current.
    m_readout.spo2 = m_alarms->spo2Text();
    m_readout.pr = m_alarms->prText();
    m_readout.pi = m_alarms->piText();
    m_readout.probe = m_alarms->probeNotice();
    m_readout.checkProbe = m_alarms->checkProbeNotice();
    m_readout.soundsOff = m_alarms->soundsOff();
    if (m_readout.checkProbe)
        m_readout.beatPeriodMs = 0;
    return m_readout;
}

void BedSession::setTimeSpan(int seconds)
{
    m_timeSpanSeconds = seconds;
    m_trend.setSpan(seconds);
    m_tempPage.setSpan(seconds * kOneSecond);
}

void BedSession::followPatient()
{
    // The table cannot be read: the record keeps the patient it has.
    db::BedPatient p;
    try {
        p = db::patientOfBed(*m_env.database, m_env.bedNo);
    } catch (const db::DbError &e) {
        qCWarning(lcBeds) << "Bed" << m_env.bedNo << "patient not read:" << e.message();
        return;
    }
    m_records->setPatient({p.indexNo, p.name, p.caseId});
}

void BedSession::patientDeleted(int indexNo)
{
    // The keeper lets the records go first: whatever the message runs finds
    // a bed without the patient.
    if (m_records->forgetPatient(indexNo) && message)
        message(m_env.texts.bedPatientDeleted);
}

void BedSession::takeSettingsLimits()
{
    const AlarmLimits limits = m_env.settingsLimits ? m_env.settingsLimits() : AlarmLimits{};
    m_alarmSettings = frames::AlarmBlock{};
    m_alarmSettings.spo2Low = uint8_t(limits.spo2Low);
    m_alarmSettings.prLow = uint8_t(limits.prLow);
    m_alarmSettings.prHigh = uint8_t(limits.prHigh);
    m_deviceLimits = DeviceLimits{};
    m_deviceLimits.limits = limits;
    m_alarms->setLimits(limits);
    m_readout.alarmPanel = false;
}

// ---- the link's events ------------------------------------------------------------

void BedSession::linkStateChanged(BedLinkState state)
{
    if (m_bedView)
        m_bedView->linkStateChanged(state);
    if (m_view)
        m_view->linkStateChanged(LiveLinkState(int(state)));
}

void BedSession::targetChanged(const QString &name, const QString &address)
{
    if (m_bedView)
        m_bedView->targetChanged(name, address);
}

void BedSession::portOpened(int port, qint32 baud)
{
    if (m_bedView)
        m_bedView->portOpened(port, baud);
    if (m_view)
        m_view->portOpened(port, baud);
}

void BedSession::adapterConnecting(const QString &address, const QString &name)
{
    if (m_bedView)
        m_bedView->adapterConnecting(address, name);
    if (m_view)
        m_view->adapterDeviceFound(address, name);
}

void BedSession::identityChanged(const BedIdentity &identity)
{
    m_identity = identity;
    // The limit ranges follow this bed's own model.
    m_alarms->setModel(identity.productId);
    m_records->setUserId(identity.userId);
    if (m_bedView)
        m_bedView->identityChanged(identity);
    if (m_view) {
        m_view->identityChanged({identity.productId, identity.softwareVersion, identity.hardwareVersion,
                                 identity.serialNumber, identity.userId, identity.productId});
        m_view->modelOptionsChanged(modelOptions(identity.productId, identity.softwareVersion));
    }
}

void BedSession::familyProbe(bool off)
{
    m_alarms->familyProbe(off);
    if (m_bedView)
        m_bedView->familyProbe(off);
    if (m_view)
        m_view->familyProbe(off);
}

void BedSession::streamingStarted()
{
    // A new connection: whatever an earlier device answered is not this
    // one's, and the settings may have changed since.
    takeSettingsLimits();
    // A record left from an earlier run is stored when long enough.
    m_records->streamingRun();
    if (m_bedView)
        m_bedView->streamingStarted();
    if (m_view)
        m_view->monitoringStarted();
}

void BedSession::connected(const BedConnection &connection)
{
    if (m_bedView)
        m_bedView->connected(connection);
}

void BedSession::deviceListChanged()
{
    if (m_bedView)
        m_bedView->deviceListChanged();
}

void BedSession::noSignal(bool reconnecting)
{
    m_readout.rr = kDashes;
    m_readout.beatPeriodMs = 0;
    m_temp.valid = m_temp.low = m_temp.high = false;
    m_alarms->open(); // no value blinks
    m_alarms->noSignal();
    if (m_bedView)
        m_bedView->noSignal(reconnecting);
    if (m_view)
        m_view->noSignal(reconnecting);
}

void BedSession::stopped()
{
    const bool tempShown = m_temp.shown;
    m_readout = BedReadout{};
    m_readout.modeName = m_env.modeNames[0];
    m_temp = BedTemperature{};
    m_temp.shown = tempShown;
    m_lastSampleMs.reset();
    m_alarms->open();
    takeSettingsLimits();
    if (m_bedView)
        m_bedView->stopped();
}

// ---- the reports of the streaming scan ---------------------------------------------

void BedSession::streamFrame(const frames::DeviceFrame &f)
{
    // What the record says goes out once the whole frame is handled: the
    // patient followed, the second recorded, the view told.
    const LiveRecordKeeper::MessageHold hold(*m_records);
    // A record left over from an earlier run goes first.
    m_records->streamingRun();
    // Only a report with values hides the check-probe notice (the alarms'
    // second): status, wave and other reports keep no value current.

    if (isKind(f, kind::kParamReport) || isKind(f, kind::kFamilyParamReport)) {
        if (const auto report = frames::decodeParamReport(f))
            paramReport(f, *report);
    } else if (isKind(f, kind::kWaveReport) || isKind(f, kind::kFamilyWaveReport)) {
        const auto samples = frames::decodeWaveReport(f);
        if (samples && streaming() && m_view) {
            m_view->probeSignalSeen();
            m_view->waveSamples(*samples);
        }
    } else if (isKind(f, kind::kStatusReport)) {
        if (const auto status = frames::decodeStatusReport(f)) {
            if (status->probeOff && !*status->probeOff)
                m_alarms->hideProbeNotice();
            if (m_view)
                m_view->statusReport(*status);
        }
    } else if (isKind(f, kind::kGetAlarmItemAnswer) && f.len() == 4) {
        if (const auto item = frames::decodeAlarmItem(f)) {
            m_readout.alarmPanel = true;
            m_alarmSettings = frames::withAlarmItem(m_alarmSettings, *item);
            // A limit outside the model's range keeps the one in effect.
            if (item->item >= 2 && item->item <= 4) {
                const frames::AlarmBlock &d = m_alarmSettings;
                m_deviceLimits = acceptDeviceLimits(m_alarms->limits(), {d.spo2Low, d.prLow, d.prHigh},
                                                    m_alarms->ranges(), m_deviceLimits.refused, item->item - 2);
                m_alarms->setLimits(m_deviceLimits.limits);
            }
            if (m_view)
                m_view->alarmItem(*item);
        }
    } else if (isKind(f, kind::kGetAlarmBlockAnswer) && f.len() == 8) {
        if (const auto block = frames::decodeAlarmBlock(f)) {
            m_readout.alarmPanel = true;
            m_alarmSettings = *block;
            m_deviceLimits = acceptDeviceLimits(m_alarms->limits(), {block->spo2Low, block->prLow, block->prHigh},
                                                m_alarms->ranges(), m_deviceLimits.refused);
            m_alarms->setLimits(m_deviceLimits.limits);
            if (m_view)
                m_view->alarmBlock(*block);
        }
    } else if (isKind(f, kind::kTempReport)) {
        if (const auto temp = frames::decodeTempReport(f))
            tempReport(*temp);
    } else if (isKind(f, kind::kFlowSnoreReport)) {
        if (const auto pair = frames::decodeFlowSnoreReport(f)) {
            if (m_view)
                m_view->flowSnore(*pair);
        }
    } else if (isKind(f, kind::kRespRateReport)) {
        if (const auto rate = frames::decodeRespRateReport(f)) {
            m_readout.rr = *rate == 0 ? kDashes : QString::number(*rate);
            if (m_view)
                m_view->respRate(*rate);
        }
    } else if (isKind(f, kind::kGetBatteryAnswer) && f.len() == 3) {
        const int value = f.param(0).value_or(0);
        m_readout.battery = QString::number(value);
        if (m_view)
            m_view->battery(value);
    } else if (isKind(f, kind::kFamilyStatus) && f.len() == 3) {
        if (const auto family = frames::decodeFamilyStatus(f)) {
            m_alarms->familyProbe(family->probeOff);
            if (m_view)
                m_view->familyProbe(family->probeOff);
        }
    }
    if (m_bedView)
        m_bedView->streamFrame(f);
}

void BedSession::paramReport(const frames::DeviceFrame &f, const frames::ParamReport &r)
{
    if (!streaming())
        return;
    const qint64 nowMs = m_env.scheduler->nowMs();
    const TDateTime now = m_records->now();
    const int spo2 = r.spo2;
    const int pr = r.pulseRate;

    // Mode and the battery.
    m_readout.mode = r.measuringMode;
    m_readout.modeName = m_env.modeNames[size_t(r.measuringMode)];
    if (f.len() > 7) {
        if (const auto b = f.param(5))
            m_readout.battery = batteryText(*b);
    }

    // The values and their blinking first, every streamed second (no sound
    // on a bed): nothing the store does can hold them back.
    m_alarms->second({spo2, pr, r.noValidReading, r.perfusionIndexTenths});
    m_readout.beatPeriodMs = pr < 1 ? 0 : int(std::nearbyint(20000.0 / pr)); // halves to even

    // Then the record (mode and user-ID changes, start, gaps, 10,200
    // seconds), for the patient the bed holds now. What it did with the
    // second, or whether it could be stored, changes nothing of what the
    // bed shows.
    followPatient();
    const bool started = m_records->second(spo2, pr, r.measuringMode);

    // The trend charts, every streamed second too.
    if (started) {
        m_trend.startPage(now);
        if (!m_readout.startedAt)
            m_readout.startedAt = now;
    }
    const qint64 gapMs = m_lastSampleMs ? nowMs - *m_lastSampleMs : 0;
    // SpO2 above 100 is no value: a gap in the trend, as in the live window.
    m_trend.second(now, spo2 <= LiveAlarms::kMaxSpo2 ? spo2 : 0, pr, gapMs > TrendPager::kGapMs);

    m_lastSampleMs = nowMs;
    if (m_view)
        m_view->paramReport(r);
}

void BedSession::tempReport(const frames::TempReport &r)
{
    const TDateTime now = m_records->now();
    followPatient();
    const TempReading reading = m_records->temperature(r.fahrenheit, r.hundredths);
    m_temp.shown = true;
    m_temp.time = now;
    m_temp.celsius = reading.celsius;
    m_temp.fahrenheit = reading.fahrenheit;
    m_temp.stored = reading.stored;
    m_temp.low = r.limitState == 1;
    m_temp.high = r.limitState == 2;
    m_temp.valid = r.limitState == 0;

    m_tempPage.reading(now, reading.celsius, reading.fahrenheit);
    if (m_view)
        m_view->tempReport(r);
}

} // namespace tl::live
