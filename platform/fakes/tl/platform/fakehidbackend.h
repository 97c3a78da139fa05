#pragma once

// Bridges for tests: each fake interface keeps what was done to it, and its
// received bytes come from a queue a test (or a simulator) fills from any
// thread.

#include <tl/platform/hidbackend.h>

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>

namespace tl::platform {

class FakeHidInterface
{
public:
    explicit FakeHidInterface(HidInterfaceInfo interfaceInfo) : info(std::move(interfaceInfo)) { }

    HidInterfaceInfo info;
    bool openFails = false;
    bool attributesFail = false;
    bool setRateFails = false;
    bool configReadFails = false;
    bool configWriteFails = false;
    QByteArray config = QByteArray(kCh9329ConfigSize, '\0');

    // What the engine did.
    int opens = 0;
    int closes = 0;
    QList<Ch9326Rate> rates;
    QList<QByteArray> configWrites;
    QList<QByteArray> writes;
    int readTimeoutMs = 0;
    // A read was in progress (or came) after the interface was closed.
    std::atomic<bool> readAfterClose{false};
    std::atomic<int> reads{0};

    // Called on the writer's thread for every write.
    std::function<void(const QByteArray &)> onWrite;

    // Bytes the chip "received", for the reader; any thread.
    void push(const QByteArray &bytes);
    // Makes the next read fail (the device was unplugged).
    void fail();

    // Used by the fake device.
    bool take(QByteArray &bytes, int maxBytes, int timeoutMs);
    std::atomic<bool> open{false};
    std::atomic<int> reading{0};

private:
    QMutex m_mutex;
    QWaitCondition m_ready;
    QByteArray m_queue;
    bool m_failed = false;
};

class FakeHidBackend final : public IHidBackend
{
public:
    // Adds an interface; the backend keeps it.
    FakeHidInterface &add(uint16_t vendorId, uint16_t productId, const QString &path = QString());

    QList<HidInterfaceInfo> enumerate(uint16_t vendorId) override;
    std::unique_ptr<IHidBridgeDevice> open(const QString &path, BridgeChip chip) override;

    FakeHidInterface *find(const QString &path);
    QList<std::shared_ptr<FakeHidInterface>> interfaces;
    int enumerations = 0;
    QList<BridgeChip> openedAs;
};

} // namespace tl::platform
