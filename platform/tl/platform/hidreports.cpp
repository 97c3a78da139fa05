/*
 * Lists the system's HID interfaces through hidapi and exchanges whole reports with one of them. A
 * path from the enumeration is handed back to open, which wraps the raw hidapi handle in a device
 * object that owns it. Reads and writes then go through that object until close or its destructor
 * releases the handle.
 */
#include <tl/platform/hidreports.h>

#include <hidapi.h>

namespace tl::platform {

namespace {

constexpr int kReportLength = 65;

class HidapiReportDevice final : public IHidReportDevice
{
public:
    explicit HidapiReportDevice(hid_device *device) : m_device(device) { }
    ~HidapiReportDevice() override { close(); }

    int outputReportLength() const override { return kReportLength; }
    int inputReportLength() const override { return kReportLength; }

    bool writeReport(const QByteArray &report) override
    {
        return m_device
               && hid_write(m_device, reinterpret_cast<const unsigned char *>(report.constData()),
                            size_t(report.size()))
                      >= 0;
    }

    bool readReport(QByteArray &data, int timeoutMs) override
    {
        // Cleared first, so a failure leaves no old bytes. A time-out gives n = 0, hence true with
        // empty data; n = -1 gives false.
        data.clear();
        if (!m_device)
            return false;
        unsigned char buffer[kReportLength];
        // Devices without numbered reports hand over the data bytes only.
        const int n = hid_read_timeout(m_device, buffer, sizeof buffer, timeoutMs);
        if (n < 0)
            return false;
        data = QByteArray(reinterpret_cast<const char *>(buffer), n);
        return true;
    }

    void close() override
    {
        if (m_device) {
            hid_close(m_device);
            // Nulled so that the destructor can run after an explicit close, and later reads and
            // writes return false.
            m_device = nullptr;
        }
    }

private:
    hid_device *m_device;
};

} // namespace

QList<HidReportInterface> HidapiReports::interfaces()
{
    hid_init();
    QList<HidReportInterface> out;
    // Zero ids match any vendor and product.
    hid_device_info *list = hid_enumerate(0, 0);
    for (hid_device_info *d = list; d; d = d->next)
        out.append({QString::fromLocal8Bit(d->path), d->vendor_id, d->product_id, d->release_number});
    hid_free_enumeration(list);
    return out;
}

std::unique_ptr<IHidReportDevice> HidapiReports::open(const QString &path)
{
    hid_init();
    hid_device *device = hid_open_path(path.toLocal8Bit().constData());
    if (!device)
        return nullptr;
    return std::make_unique<HidapiReportDevice>(device);
}

} // namespace tl::platform
