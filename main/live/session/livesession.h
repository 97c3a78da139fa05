#pragma once

// One live view's engines put together: what the link reports goes to the
// view's alarms and record keeper, then on to the window (when there is
// one). GUI-free, so the window and the tests drive the same wiring.

#include "live/alarms/livealarms.h"
#include "live/link/liveobserver.h"
#include "live/records/liverecordkeeper.h"

namespace tl::live {

class LiveSession final : public LiveObserver
{
public:
    // `records` may be null (no database): nothing is stored; the values
    // and alarms run all the same.
    LiveSession(LiveAlarms &alarms, LiveRecordKeeper *records);
    // A window makes its keeper anew each time it opens.
    void setRecords(LiveRecordKeeper *records) { m_records = records; }

    // The window's own observer: every call reaches it after the engines
    // have taken it, so what it shows is already up to date.
    void setView(LiveObserver *view) { m_view = view; }

    // The window opens for this patient (below 1: nothing is stored). The
    // sound files that cannot play are returned for the window's warning.
    QStringList open(const RecordPatient &patient);
    // The window closes: the record is saved when long enough, sounds stop.
    void close();

    LiveAlarms &alarms() { return m_alarms; }
    LiveRecordKeeper *records() { return m_records; }

    // LiveObserver.
    void linkStateChanged(LiveLinkState state) override;
    void portOpened(int portNumber, qint32 baud) override;
    void adapterDeviceFound(const QString &address, const QString &name) override;
    void identityChanged(const DeviceIdentity &identity) override;
    void modelOptionsChanged(const ModelOptions &options) override;
    void monitoringStarted() override;
    void noSignal(bool reconnecting) override;
    void paramReport(const frames::ParamReport &report) override;
    void waveSamples(const std::vector<frames::WaveSample> &samples) override;
    void probeSignalSeen() override;
    void statusReport(const frames::StatusReport &report) override;
    void familyProbe(bool off) override;
    void tempReport(const frames::TempReport &report) override;
    void flowSnore(const frames::FlowSnoreSample &sample) override;
    void respRate(int rate) override;
    void battery(int value) override;
    void alarmBlock(const frames::AlarmBlock &block) override;
    void alarmItem(const frames::AlarmItem &item) override;

    // The temperature reading the keeper made of the last report.
    const TempReading &lastTemperature() const { return m_lastTemp; }
    // The device's alarm settings as it last told them (the program's until
    // it answers), for the alarm panel; its flags are only shown.
    const frames::AlarmBlock &deviceSettings() const { return m_deviceSettings; }
    // The limits in effect and those the device answered outside its
    // model's ranges.
    const DeviceLimits &deviceLimits() const { return m_deviceLimits; }

private:
    LiveAlarms &m_alarms;
    LiveRecordKeeper *m_records;
    LiveObserver *m_view = nullptr;
    TempReading m_lastTemp;
    frames::AlarmBlock m_deviceSettings;
    DeviceLimits m_deviceLimits;
};

} // namespace tl::live
