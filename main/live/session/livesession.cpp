#include "live/session/livesession.h"

#include <optional>

namespace tl::live {

LiveSession::LiveSession(LiveAlarms &alarms, LiveRecordKeeper *records) : m_alarms(alarms), m_records(records) { }

QStringList LiveSession::open(const RecordPatient &patient)
{
    m_alarms.open();
    m_deviceLimits = DeviceLimits{m_alarms.limits(), {}};
    m_deviceSettings = frames::AlarmBlock{m_alarms.soundWarn(),
                                          uint8_t(m_alarms.limits().spo2Low),
                                          uint8_t(m_alarms.limits().prLow),
                                          uint8_t(m_alarms.limits().prHigh),
                                          m_alarms.soundPulse(),
                                          false};
    if (m_records)
        m_records->open(patient);
    return m_alarms.checkSounds();
}

void LiveSession::close()
{
    if (m_records)
        m_records->close();
    m_alarms.close();
}

void LiveSession::linkStateChanged(LiveLinkState state)
{
    if (m_view)
        m_view->linkStateChanged(state);
}

void LiveSession::portOpened(int portNumber, qint32 baud)
{
    if (m_view)
        m_view->portOpened(portNumber, baud);
}

void LiveSession::adapterDeviceFound(const QString &address, const QString &name)
{
    if (m_view)
        m_view->adapterDeviceFound(address, name);
}

void LiveSession::identityChanged(const DeviceIdentity &identity)
{
    // The limit ranges follow this view's own device.
    m_alarms.setModel(identity.productId);
    if (m_records)
        m_records->setUserId(identity.userId);
    if (m_view)
        m_view->identityChanged(identity);
}

void LiveSession::modelOptionsChanged(const ModelOptions &options)
{
    if (m_view)
        m_view->modelOptionsChanged(options);
}

void LiveSession::monitoringStarted()
{
    // A new streaming run: samples gathered before a record began are
    // kept only when long enough.
    if (m_records)
        m_records->streamingRun();
    if (m_view)
        m_view->monitoringStarted();
}

void LiveSession::noSignal(bool reconnecting)
{
    m_alarms.noSignal();
    if (m_view)
        m_view->noSignal(reconnecting);
}

void LiveSession::paramReport(const frames::ParamReport &report)
{
    // What the record says goes out once the view has the second too.
    std::optional<LiveRecordKeeper::MessageHold> hold;
    if (m_records)
        hold.emplace(*m_records);
    // The values and the limit alarms take every second first, so nothing
    // the store does (a slow disk, a retry of kept records) holds back a
    // blink or a sound; then the record takes it by its own rules.
    m_alarms.second({report.spo2, report.pulseRate, report.noValidReading, report.perfusionIndexTenths});
    if (m_records)
        m_records->second(report.spo2, report.pulseRate, report.measuringMode);
    if (m_view)
        m_view->paramReport(report);
}

void LiveSession::waveSamples(const std::vector<frames::WaveSample> &samples)
{
    if (m_view)
        m_view->waveSamples(samples);
}

void LiveSession::probeSignalSeen()
{
    // A wave report alone keeps no value current.
    if (m_view)
        m_view->probeSignalSeen();
}

void LiveSession::statusReport(const frames::StatusReport &report)
{
    if (report.probeOff && !*report.probeOff)
        m_alarms.hideProbeNotice();
    if (m_view)
        m_view->statusReport(report);
}

void LiveSession::familyProbe(bool off)
{
    m_alarms.familyProbe(off);
    if (m_view)
        m_view->familyProbe(off);
}

void LiveSession::tempReport(const frames::TempReport &report)
{
    if (m_records)
        m_lastTemp = m_records->temperature(report.fahrenheit, report.hundredths);
    if (m_view)
        m_view->tempReport(report);
}

void LiveSession::flowSnore(const frames::FlowSnoreSample &sample)
{
    if (m_view)
        m_view->flowSnore(sample);
}

void LiveSession::respRate(int rate)
{
    if (m_view)
        m_view->respRate(rate);
}

void LiveSession::battery(int value)
{
    if (m_view)
        m_view->battery(value);
}

void LiveSession::alarmBlock(const frames::AlarmBlock &block)
{
    // The device's limits drive the alarms when its model allows them. Its
    // buzzer and pulse-tone flags are shown, never applied: the program's
    // sounds follow the program's setting.
    m_deviceSettings = block;
    m_deviceLimits = acceptDeviceLimits(m_alarms.limits(), {block.spo2Low, block.prLow, block.prHigh},
                                        m_alarms.ranges(), m_deviceLimits.refused);
    m_alarms.setLimits(m_deviceLimits.limits);
    if (m_view)
        m_view->alarmBlock(block);
}

void LiveSession::alarmItem(const frames::AlarmItem &item)
{
    // One setting answered alone; a limit drives the alarms when the
    // model allows it.
    m_deviceSettings = frames::withAlarmItem(m_deviceSettings, item);
    if (item.item >= 2 && item.item <= 4) {
        const frames::AlarmBlock &d = m_deviceSettings;
        m_deviceLimits = acceptDeviceLimits(m_alarms.limits(), {d.spo2Low, d.prLow, d.prHigh}, m_alarms.ranges(),
                                            m_deviceLimits.refused, item.item - 2);
        m_alarms.setLimits(m_deviceLimits.limits);
    }
    if (m_view)
        m_view->alarmItem(item);
}

} // namespace tl::live
