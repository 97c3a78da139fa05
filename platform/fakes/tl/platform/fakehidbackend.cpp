/*
 * Simulates HID bridges in memory. The backend and each opened device share one interface object,
 * so a test can set failures, feed input and inspect the record even after the device is gone.
 * Input crosses threads through a mutex-guarded queue: push() and fail() wake a reader waiting in
 * take(). Counters around the read let close() notice that another thread is still reading.
 */
#include <tl/platform/fakehidbackend.h>

#include <QDeadlineTimer>

namespace tl::platform {

void FakeHidInterface::push(const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_queue += bytes;
    m_ready.wakeAll();
}

void FakeHidInterface::fail()
{
    // Nothing resets the flag, so every later take() fails too, even with bytes still queued.
    QMutexLocker lock(&m_mutex);
    m_failed = true;
    m_ready.wakeAll();
}

// Waits at most once. Running out of time is no failure: it returns true with empty bytes, and
// false is kept for fail().
bool FakeHidInterface::take(QByteArray &bytes, int maxBytes, int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    if (m_queue.isEmpty() && !m_failed)
        m_ready.wait(&m_mutex, QDeadlineTimer(timeoutMs));
    if (m_failed)
        return false;
    // With 100 bytes queued and a limit of 65, this call yields 65 and the next one 35.
    bytes = m_queue.left(maxBytes);
    m_queue.remove(0, bytes.size());
    return true;
}

namespace {

class FakeDevice final : public IHidBridgeDevice
{
public:
    explicit FakeDevice(std::shared_ptr<FakeHidInterface> iface) : m_iface(std::move(iface)) { m_iface->open = true; }
    ~FakeDevice() override { close(); }

    bool attributes(uint16_t &vendorId, uint16_t &productId, uint16_t &version) override
    {
        if (m_iface->attributesFail)
            return false;
        vendorId = m_iface->info.vendorId;
        productId = m_iface->info.productId;
        version = m_iface->info.version;
        return true;
    }
    void bufferLengths(uint16_t &inputLength, uint16_t &outputLength) override { inputLength = outputLength = 65; }
    void setTimeouts(int readMs, int) override { m_iface->readTimeoutMs = readMs; }
    bool setRate(const Ch9326Rate &rate) override
    {
        // Logged before the result is decided, so refused rates appear in the record as well.
        m_iface->rates.append(rate);
        return !m_iface->setRateFails;
    }
    bool readConfig(QByteArray &block) override
    {
        if (m_iface->configReadFails)
            return false;
        block = m_iface->config;
        return true;
    }
    bool writeConfig(const QByteArray &block) override
    {
        // A failed write is logged too, but leaves the stored configuration as it was.
        m_iface->configWrites.append(block);
        if (m_iface->configWriteFails)
            return false;
        m_iface->config = block;
        return true;
    }
    bool write(const QByteArray &bytes) override
    {
        if (!m_iface->open)
            return false;
        // Recorded before the hook runs, so onWrite already finds this write in the list and may
        // push a reply.
        m_iface->writes.append(bytes);
        if (m_iface->onWrite)
            m_iface->onWrite(bytes);
        return true;
    }
    bool read(QByteArray &bytes, int maxBytes, int timeoutMs) override
    {
        ++m_iface->reads;
        if (!m_iface->open)
            m_iface->readAfterClose = true;
        // Raised for the whole wait, so that a close() from another thread sees the read in
        // progress and sets readAfterClose.
        ++m_iface->reading;
        const bool ok = m_iface->take(bytes, maxBytes, timeoutMs);
        --m_iface->reading;
        return ok;
    }
    void close() override
    {
        // The destructor calls this again after an explicit close; the test keeps closes from
        // counting twice.
        if (!m_iface->open)
            return;
        if (m_iface->reading > 0)
            m_iface->readAfterClose = true;
        m_iface->open = false;
        ++m_iface->closes;
    }

private:
    std::shared_ptr<FakeHidInterface> m_iface;
};

} // namespace

FakeHidInterface &FakeHidBackend::add(uint16_t vendorId, uint16_t productId, const QString &path)
{
    HidInterfaceInfo info;
    info.vendorId = vendorId;
    info.productId = productId;
    info.version = 0x0100;
    // The size is taken before appending, so the first interface without a path becomes
    // /dev/hidraw0.
    info.path = path.isEmpty() ? QStringLiteral("/dev/hidraw%1").arg(interfaces.size()) : path;
    interfaces.append(std::make_shared<FakeHidInterface>(info));
    // The list holds shared pointers, so this reference stays valid when more interfaces are
    // added.
    return *interfaces.last();
}

QList<HidInterfaceInfo> FakeHidBackend::enumerate(uint16_t vendorId)
{
    ++enumerations;
    QList<HidInterfaceInfo> found;
    for (const auto &i : interfaces) {
        if (i->info.vendorId == vendorId)
            found.append(i->info);
    }
    return found;
}

FakeHidInterface *FakeHidBackend::find(const QString &path)
{
    for (const auto &i : interfaces) {
        if (i->info.path == path)
            return i.get();
    }
    return nullptr;
}

std::unique_ptr<IHidBridgeDevice> FakeHidBackend::open(const QString &path, BridgeChip chip)
{
    for (const auto &i : interfaces) {
        if (i->info.path != path)
            continue;
        // Counts attempts, including failing ones, whereas openedAs grows only on success.
        ++i->opens;
        if (i->openFails)
            return nullptr;
        openedAs.append(chip);
        return std::make_unique<FakeDevice>(i);
    }
    return nullptr;
}

} // namespace tl::platform
