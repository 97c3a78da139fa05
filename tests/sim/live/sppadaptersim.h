#pragma once

// The Bluetooth serial adapter on a COM port: it takes text commands, each
// ended by CR, LF, NUL and a CRC-8/MAXIM byte, and drops any whose CRC does
// not match; "SPP:setScan on" makes it report the devices around it every
// half second as "SPP: dev addr <17-character address> public name =<name>"
// lines ended by CR, LF, NUL; "SPP:connect <address> public " connects it to
// one of them, after which it relays frames both ways unchanged until
// "SPP:disconnect" or the radio link drops. Its own answers are text lines
// that the host skips.
//
// With plain commands on it also takes what a person types at a terminal
// (the serial command tool sends that): "SPP:" or "SPP: ", the text and
// CR, LF, NUL with no check byte, the zero fill of a fixed-size block
// dropped between commands.

#include "bedsideoximeter.h"
#include "linefaults.h"

#include <tl/platform/scheduler.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl::sim {

class SppAdapterSim
{
public:
    explicit SppAdapterSim(platform::IScheduler &scheduler);
    ~SppAdapterSim();

    // A device within reach; the adapter does not own it.
    void addDevice(const QString &address, const QString &name, BedsideOximeter *device);

    // Bytes from the host.
    void receive(const QByteArray &bytes);
    // Where the adapter's bytes go (set by the transport).
    std::function<void(const QByteArray &)> transmit;
    // Faults on the way to the host (the serial side) and on the radio
    // link to the device (both directions).
    void setHostFaults(const LineFaults &faults) { m_toHost.setFaults(faults); }
    void setRadioFaults(const LineFaults &faults);

    // The radio link to the connected device is lost.
    void dropLink();

    // Commands without their check byte are taken as typed (see above);
    // off by default, as the adapter behind the program's own link.
    void setPlainCommands(bool on) { m_plain = on; }

    bool scanning() const { return m_scanning; }
    const QString &connectedAddress() const { return m_connected; }
    // Every command accepted, in order, and how many were dropped for
    // their CRC.
    QStringList commands;
    int badCrcCount = 0;

    // One command as the host sends it: text, CR LF NUL, CRC-8/MAXIM.
    static QByteArray command(const QByteArray &text);
    // One scan report line as the adapter sends it.
    static QByteArray scanReport(const QString &address, const QString &name);

private:
    struct Nearby {
        QString address;
        QString name;
        BedsideOximeter *device;
    };
    void parse();
    void run(const QByteArray &text);
    void reply(const QByteArray &text);
    void scanTick();
    void disconnectDevice();

    platform::IScheduler &m_scheduler;
    QList<Nearby> m_nearby;
    QByteArray m_rx;
    bool m_scanning = false;
    bool m_plain = false;
    QString m_connected;
    BedsideOximeter *m_device = nullptr;
    FaultyLine m_toHost;
    FaultyLine m_toDevice;
    FaultyLine m_fromDevice;
    std::unique_ptr<platform::ITimer> m_scanTimer;
};

} // namespace tl::sim
