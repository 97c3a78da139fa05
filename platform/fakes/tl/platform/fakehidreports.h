#pragma once

// HID report devices for tests. A device's answers come from `onWrite`
// (called on the writer's thread for every output report, it may queue input
// reports) or from reports queued directly; a read with nothing queued
// answers at once as if its time-out had passed (no test ever waits).

#include <tl/platform/hidreports.h>

#include <QMutex>
#include <QQueue>

#include <atomic>
#include <functional>

namespace tl::platform {

class FakeHidReportDevice
{
public:
    HidReportInterface info;
    bool openFails = false;
    int outputLength = 65;
    int inputLength = 65;

    std::function<void(const QByteArray &report)> onWrite;
    void queueInput(const QByteArray &data);

    // What was done to it.
    QList<QByteArray> writes;
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<bool> readAfterClose{false};
    std::atomic<bool> open{false};

    bool takeInput(QByteArray &data);
    void recordWrite(const QByteArray &report);

private:
    QMutex m_mutex;
    QQueue<QByteArray> m_inputs;
};

class FakeHidReports final : public IHidReports
{
public:
    FakeHidReportDevice &add(uint16_t vendorId, uint16_t productId, const QString &path = QString());

    QList<HidReportInterface> interfaces() override;
    std::unique_ptr<IHidReportDevice> open(const QString &path) override;

    QList<std::shared_ptr<FakeHidReportDevice>> devices;
    int enumerations = 0;
};

} // namespace tl::platform
