#pragma once

#include "tl/platform/serialports.h"

namespace tl::platform {

// Ports a test lists, such as the slave sides of pseudo-terminal pairs.
class FakeSerialPortSource final : public ISerialPortSource
{
public:
    QList<SerialDevice> devices() const override { return ports; }

    void add(const QString &devicePath, bool usb = false) { ports.append({devicePath, QString(), usb, std::nullopt}); }
    // A port of a chosen kind, whatever its name (a pty as a Bluetooth port).
    void add(const QString &devicePath, SerialPortKind kind) { ports.append({devicePath, QString(), false, kind}); }
    void remove(const QString &devicePath)
    {
        ports.removeIf([&](const SerialDevice &d) { return d.devicePath == devicePath; });
    }

    QList<SerialDevice> ports;
};

} // namespace tl::platform
