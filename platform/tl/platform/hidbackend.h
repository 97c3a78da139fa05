#pragma once

// The USB HID-to-UART bridge chips as the bridge engine uses them: find the
// chip maker's HID interfaces, open one, read its attributes, configure the
// UART, write bytes to the UART and read the bytes it received. The chips'
// report framing stays inside an implementation (hidapi on Linux, a fake in
// tests).

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace tl::platform {

inline constexpr uint16_t kBridgeVendorId = 0x1A86;
inline constexpr uint16_t kCh9326ProductId = 0xE010;
inline constexpr int kCh9329ConfigSize = 128;

// Which chip an open bridge is (hid_type).
enum class BridgeChip : int { None = 0, Ch9326 = 1, Ch9329 = 2 };

struct HidInterfaceInfo {
    QString path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
};

// The UART framing of the CH9326 rate call: rate code, parity code, stop
// bits code, data bits code, packet interval (the program always asks for
// 11, 4, 1, 4, 0x30).
struct Ch9326Rate {
    int rate = 11;
    int check = 4;
    int stop = 1;
    int data = 4;
    int interval = 0x30;
};

class IHidBridgeDevice
{
public:
    virtual ~IHidBridgeDevice() = default;

    virtual bool attributes(uint16_t &vendorId, uint16_t &productId, uint16_t &version) = 0;
    virtual void bufferLengths(uint16_t &inputLength, uint16_t &outputLength) = 0;
    virtual void setTimeouts(int readMs, int writeMs) = 0;
    // CH9326 only.
    virtual bool setRate(const Ch9326Rate &rate) = 0;
    // CH9329 only: the 128-byte configuration block.
    virtual bool readConfig(QByteArray &block) = 0;
    virtual bool writeConfig(const QByteArray &block) = 0;
    // Bytes for the chip's UART.
    virtual bool write(const QByteArray &bytes) = 0;
    // Bytes the chip's UART received, waiting up to timeoutMs for them;
    // empty when none came, false when the device failed. Called from the
    // reader thread only.
    virtual bool read(QByteArray &bytes, int maxBytes, int timeoutMs) = 0;
    virtual void close() = 0;
};

class IHidBackend
{
public:
    virtual ~IHidBackend() = default;
    // Every HID interface of this vendor.
    virtual QList<HidInterfaceInfo> enumerate(uint16_t vendorId) = 0;
    // Opens an interface as the given chip; null on failure.
    virtual std::unique_ptr<IHidBridgeDevice> open(const QString &path, BridgeChip chip) = 0;
};

// The chip of an interface: the CH9326 by its product id, any other bridge
// of the vendor is taken for a CH9329.
BridgeChip chipOf(uint16_t vendorId, uint16_t productId);

} // namespace tl::platform
