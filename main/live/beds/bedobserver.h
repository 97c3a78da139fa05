#pragma once

#include <deviceframe.h>

#include <QString>

namespace tl::live {

// BedLinkState: what the receive side expects. 0 idle (nothing parsed),
// 1 identifying (adapter texts and identity answers), 6 streaming.
enum class BedLinkState { Idle = 0, Identifying = 1, Streaming = 6 };

// What a bed's device said about itself; empty until known.
struct BedIdentity {
    QString productId;
    QString softwareVersion;
    QString hardwareVersion;
    QString serialNumber;
    QString userId;
    bool operator==(const BedIdentity &) const = default;
};

// MarkBedConnected's record of the connection.
struct BedConnection {
    QString device;
    int port = 0;
    QString address;
    bool adapter = false; // BT_40
    bool operator==(const BedConnection &) const = default;
};

// What one bed's link reports to its frame (display, record, device list).
// Calls come after the event that caused them was handled, never from
// inside a parse, so a handler may open a box or stop the bed.
class BedObserver
{
public:
    virtual ~BedObserver() = default;

    virtual void linkStateChanged(BedLinkState state) { Q_UNUSED(state); }
    // The target of a connection step or scan report (lblAddr).
    virtual void targetChanged(const QString &name, const QString &address)
    {
        Q_UNUSED(name);
        Q_UNUSED(address);
    }
    // A port opened and the adapter preamble started.
    virtual void portOpened(int port, qint32 baud)
    {
        Q_UNUSED(port);
        Q_UNUSED(baud);
    }
    // The adapter is asked to connect to a scanned device.
    virtual void adapterConnecting(const QString &address, const QString &name)
    {
        Q_UNUSED(address);
        Q_UNUSED(name);
    }
    virtual void identityChanged(const BedIdentity &identity) { Q_UNUSED(identity); }
    // A 51 02 answer while identifying: the probe is off (or back).
    virtual void familyProbe(bool off) { Q_UNUSED(off); }
    // CompleteBedIdentification: wave buffers emptied, streaming enabled,
    // the stream requests sent.
    virtual void streamingStarted() { }
    // MarkBedConnected: devOpen.ini, BT_tmp and the shared slots written;
    // the connect time-out stops and the connection panel closes.
    virtual void connected(const BedConnection &connection) { Q_UNUSED(connection); }
    // LsBT_tmp changed: the device lists refresh.
    virtual void deviceListChanged() { }
    // The open-wait gave up or the watchdog found no frame for five ticks:
    // read-outs "--", check-probe shown, wave buffers emptied.
    // `reconnecting`: the adapter is asked to reconnect, the bed stays connected.
    virtual void noSignal(bool reconnecting) { Q_UNUSED(reconnecting); }
    // A frame the streaming scan handled, for the display and the record.
    virtual void streamFrame(const frames::DeviceFrame &frame) { Q_UNUSED(frame); }
    // StopBed finished: the bed is idle with its Start button.
    virtual void stopped() { }
};

} // namespace tl::live
