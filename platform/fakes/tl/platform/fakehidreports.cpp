/*
 * Simulates HID report devices in memory. Opening a path gives a handle that shares the device's
 * record with the test, which queues input reports and reads back the writes and the open and
 * close counts. The input queue and the write list are changed under a mutex.
 */
#include "fakehidreports.h"

#include <QMutexLocker>

namespace tl::platform {

namespace {

class FakeOpenDevice final : public IHidReportDevice
{
public:
    explicit FakeOpenDevice(std::shared_ptr<FakeHidReportDevice> device) : m_device(std::move(device))
    {
        // Counted here, so an open refused through openFails does not raise the number.
        ++m_device->opens;
        m_device->open = true;
    }
    ~FakeOpenDevice() override { close(); }

    int outputReportLength() const override { return m_device->outputLength; }
    int inputReportLength() const override { return m_device->inputLength; }

    bool writeReport(const QByteArray &report) override
    {
        if (!m_open)
            return false;
        m_device->recordWrite(report);
        // Called after recordWrite() has released the mutex, so the hook may call queueInput() to
        // answer the report.
        if (m_device->onWrite)
            m_device->onWrite(report);
        return true;
    }

    // Ignores the timeout and never waits: with nothing queued it returns true with empty data.
    // Only a read on a closed handle fails, and that is noted in readAfterClose.
    bool readReport(QByteArray &data, int) override
    {
        data.clear();
        if (!m_open) {
            m_device->readAfterClose = true;
            return false;
        }
        m_device->takeInput(data);
        return true;
    }

    void close() override
    {
        // m_open belongs to this handle, so an explicit close followed by the destructor counts
        // once.
        if (!m_open)
            return;
        m_open = false;
        m_device->open = false;
        ++m_device->closes;
    }

private:
    std::shared_ptr<FakeHidReportDevice> m_device;
    bool m_open = true;
};

} // namespace

void FakeHidReportDevice::queueInput(const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    m_inputs.enqueue(data);
}

bool FakeHidReportDevice::takeInput(QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    if (m_inputs.isEmpty())
        return false;
    // One call takes one whole report, so report boundaries are kept.
    data = m_inputs.dequeue();
    return true;
}

void FakeHidReportDevice::recordWrite(const QByteArray &report)
{
    QMutexLocker lock(&m_mutex);
    writes.append(report);
}

FakeHidReportDevice &FakeHidReports::add(uint16_t vendorId, uint16_t productId, const QString &path)
{
    auto d = std::make_shared<FakeHidReportDevice>();
    d->info = {path.isEmpty() ? QStringLiteral("/dev/hidraw%1").arg(devices.size()) : path, vendorId, productId,
               0x0100};
    devices.append(d);
    return *d;
}

QList<HidReportInterface> FakeHidReports::interfaces()
{
    ++enumerations;
    QList<HidReportInterface> out;
    for (const auto &d : std::as_const(devices))
        out.append(d->info);
    return out;
}

std::unique_ptr<IHidReportDevice> FakeHidReports::open(const QString &path)
{
    for (const auto &d : std::as_const(devices))
        if (d->info.path == path) {
            if (d->openFails)
                return nullptr;
            return std::make_unique<FakeOpenDevice>(d);
        }
    return nullptr;
}

} // namespace tl::platform
