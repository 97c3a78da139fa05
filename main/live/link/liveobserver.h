#pragma once

#include <framemessages.h>

#include <QString>

#include <vector>

namespace tl::live {

// LiveLinkState: 0 idle (a port is being prepared), 1 identifying (adapter
// texts and identification answers are parsed), 6 streaming.
enum class LiveLinkState { Idle = 0, Identifying = 1, Streaming = 6 };

// What the device said about itself; texts empty until known.
struct DeviceIdentity {
    QString productId;
    QString softwareVersion;
    QString hardwareVersion;
    QString serialNumber;
    QString userId;
    QString btName; // the name the link matched (may carry ":<serial>")
};

// The alarm options a model offers (shown or hidden by the window).
struct ModelOptions {
    bool probeOffAlarm = false; // TZ-93E from software 4.7 on
    bool soundAlarm = true;     // not on the RM-44
    bool pulseSound = true;     // not on the RM-44 nor the KV-71
    bool operator==(const ModelOptions &) const = default;
};
ModelOptions modelOptions(const QString &productId, const QString &softwareVersion);

// The battery byte of a value report as the views show it: tenths of a
// volt in bits 4-0 ("3.0V"), else the level in bits 7-6.
QString batteryText(uint8_t byte);

// What the live link reports to the window, the alarms and the record
// keeper. Every call comes on the link's thread after the event that caused
// it was handled (never from inside a parse), so a handler may open a box.
class LiveObserver
{
public:
    virtual ~LiveObserver() = default;

    virtual void linkStateChanged(LiveLinkState state) { Q_UNUSED(state); }
    // The hunt opened a port and sent the adapter preamble.
    virtual void portOpened(int portNumber, qint32 baud)
    {
        Q_UNUSED(portNumber);
        Q_UNUSED(baud);
    }
    // An accepted scan report: the adapter is told to connect to it.
    virtual void adapterDeviceFound(const QString &address, const QString &name)
    {
        Q_UNUSED(address);
        Q_UNUSED(name);
    }
    virtual void identityChanged(const DeviceIdentity &identity) { Q_UNUSED(identity); }
    virtual void modelOptionsChanged(const ModelOptions &options) { Q_UNUSED(options); }
    // StartLiveMonitoring: the device is identified and the streams are
    // requested (rings emptied, sweep at 93 ms, probe-off count -1).
    virtual void monitoringStarted() { }
    // The open-wait gave up or the watchdog found the link dead: values
    // show "--", the check-probe notice shows and the no-signal alarm is
    // raised. `reconnecting`: the watchdog reopened the adapter's port.
    virtual void noSignal(bool reconnecting) { Q_UNUSED(reconnecting); }

    // Reports while streaming.
    virtual void paramReport(const frames::ParamReport &report) { Q_UNUSED(report); }
    virtual void waveSamples(const std::vector<frames::WaveSample> &samples) { Q_UNUSED(samples); }
    // A ParamReport or WaveReport: the probe-off timer starts again.
    virtual void probeSignalSeen() { }
    // A StatusReport (lblCheckProbe hidden); probeOff when it says so.
    virtual void statusReport(const frames::StatusReport &report) { Q_UNUSED(report); }
    // 51 02: probe off (true) or back (false).
    virtual void familyProbe(bool off) { Q_UNUSED(off); }
    virtual void tempReport(const frames::TempReport &report) { Q_UNUSED(report); }
    virtual void flowSnore(const frames::FlowSnoreSample &sample) { Q_UNUSED(sample); }
    virtual void respRate(int rate) { Q_UNUSED(rate); }
    virtual void battery(int value) { Q_UNUSED(value); }
    // The device's alarm settings (a block, or one item of one).
    virtual void alarmBlock(const frames::AlarmBlock &block) { Q_UNUSED(block); }
    virtual void alarmItem(const frames::AlarmItem &item) { Q_UNUSED(item); }
};

} // namespace tl::live
