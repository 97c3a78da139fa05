#include "live/session/livesession.h"

namespace tl::live {

LiveSession::LiveSession(LiveAlarms &alarms, LiveRecordKeeper *records) : m_alarms(alarms), m_records(records) { }

QStringList LiveSession::open(const RecordPatient &patient)
{
    m_alarms.open();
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
    // The keeper first: the limit alarms follow the record once it runs.
    if (m_records)
        m_records->second(report.spo2, report.pulseRate, report.measuringMode);
    const bool recording = m_records && m_records->recording();
    m_alarms.second({report.spo2, report.pulseRate, report.noValidReading, recording});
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
    m_alarms.reportArrived();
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
    // The device's own limits drive the blinking and the alarms.
    m_alarms.setLimits({block.spo2Low, block.prLow, block.prHigh});
    m_alarms.setSoundWarn(block.soundAlarm);
    m_alarms.setSoundPulse(block.pulseSound);
    if (m_view)
        m_view->alarmBlock(block);
}

void LiveSession::alarmItem(const frames::AlarmItem &item)
{
    // One setting answered alone: 1 alarm sound, 2 SpO2 low, 3 PR low,
    // 4 PR high, 5 pulse sound; other items change nothing.
    AlarmLimits limits = m_alarms.limits();
    switch (item.item) {
    case 1:
        m_alarms.setSoundWarn(item.value == 1);
        break;
    case 2:
        limits.spo2Low = item.value;
        break;
    case 3:
        limits.prLow = item.value;
        break;
    case 4:
        limits.prHigh = item.value;
        break;
    case 5:
        m_alarms.setSoundPulse(item.value == 1);
        break;
    default:
        break;
    }
    m_alarms.setLimits(limits);
    if (m_view)
        m_view->alarmItem(item);
}

} // namespace tl::live
