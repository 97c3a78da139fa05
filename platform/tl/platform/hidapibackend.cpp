/*
 * Reaches the bridge chips through hidapi. The backend lists interfaces and opens one by its path,
 * and the device object it returns cuts outgoing bytes into HID reports and joins the incoming
 * ones. The chip passed to open() fixes the report size and decides whether setRate() or the
 * config block calls work. After close() the handle is null, and the calls that need it return
 * false.
 */
#include <tl/platform/hidapibackend.h>

#include <hidapi.h>

#include <QList>

namespace tl::platform {

// Under the bridge vendor id, every product id other than kCh9326ProductId counts as a Ch9329.
BridgeChip chipOf(uint16_t vendorId, uint16_t productId)
{
    if (vendorId != kBridgeVendorId)
        return BridgeChip::None;
    return productId == kCh9326ProductId ? BridgeChip::Ch9326 : BridgeChip::Ch9329;
}

namespace {

// Report layout per chip: report size (without the report id) and the
// feature report numbers of the settings.
struct ChipFraming {
    int reportSize;
};

ChipFraming framingOf(BridgeChip chip) { return chip == BridgeChip::Ch9326 ? ChipFraming{32} : ChipFraming{64}; }

class HidapiDevice final : public IHidBridgeDevice
{
public:
    // Takes over the open handle, which the destructor releases through close().
    HidapiDevice(hid_device *device, BridgeChip chip, HidInterfaceInfo info)
        : m_device(device), m_chip(chip), m_info(std::move(info)), m_framing(framingOf(chip))
    { }
    ~HidapiDevice() override { close(); }

    bool attributes(uint16_t &vendorId, uint16_t &productId, uint16_t &version) override
    {
        // A vendor id of zero counts as attributes unknown; open() fills it in only when its
        // enumeration lists the path.
        if (!m_device || m_info.vendorId == 0)
            return false;
        vendorId = m_info.vendorId;
        productId = m_info.productId;
        version = m_info.version;
        return true;
    }

    void bufferLengths(uint16_t &inputLength, uint16_t &outputLength) override
    {
        // One byte more than the report size, for the report id: 33 or 65.
        inputLength = outputLength = uint16_t(m_framing.reportSize + 1);
    }

    void setTimeouts(int readMs, int writeMs) override
    {
        m_readTimeout = readMs;
        m_writeTimeout = writeMs;
    }

    bool setRate(const Ch9326Rate &rate) override
    {
        if (!m_device || m_chip != BridgeChip::Ch9326)
            return false;
        // Feature report 0: the five UART settings, zero padded.
        unsigned char report[1 + 32] = {};
        report[1] = uint8_t(rate.rate);
        report[2] = uint8_t(rate.check);
        report[3] = uint8_t(rate.stop);
        report[4] = uint8_t(rate.data);
        report[5] = uint8_t(rate.interval);
        return hid_send_feature_report(m_device, report, sizeof report) >= 0;
    }

    bool readConfig(QByteArray &block) override
    {
        if (!m_device || m_chip != BridgeChip::Ch9329)
            return false;
        unsigned char report[1 + kCh9329ConfigSize] = {};
        const int n = hid_get_feature_report(m_device, report, sizeof report);
        // hidapi counts the report id in its result, so a full answer is one byte longer than the
        // block. A shorter one fails and leaves the caller's block as it was.
        if (n < 1 + kCh9329ConfigSize)
            return false;
        block = QByteArray(reinterpret_cast<const char *>(report + 1), kCh9329ConfigSize);
        return true;
    }

    bool writeConfig(const QByteArray &block) override
    {
        // The exact size keeps the copy below inside the report buffer.
        if (!m_device || m_chip != BridgeChip::Ch9329 || block.size() != kCh9329ConfigSize)
            return false;
        unsigned char report[1 + kCh9329ConfigSize] = {};
        std::copy(block.begin(), block.end(), report + 1);
        return hid_send_feature_report(m_device, report, sizeof report) >= 0;
    }

    bool write(const QByteArray &bytes) override
    {
        if (!m_device)
            return false;
        // One byte of each report holds the count, which leaves 31 or 63 for data.
        const int payload = m_framing.reportSize - 1;
        // With 32-byte reports, 40 bytes go out as 31 and then 9, each in a full-size report
        // padded with zeros. Empty input sends nothing and succeeds.
        for (int from = 0; from < bytes.size(); from += payload) {
            const int n = qMin(payload, int(bytes.size()) - from);
            QByteArray report(1 + m_framing.reportSize, '\0'); // report id 0 first
            report[1] = char(n);
            report.replace(2, n, bytes.mid(from, n));
            // On failure the reports before this one have already gone out.
            if (hid_write(m_device, reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size()))
                < 0)
                return false;
        }
        return true;
    }

    bool read(QByteArray &bytes, int maxBytes, int timeoutMs) override
    {
        bytes.clear();
        if (!m_device)
            return false;
        unsigned char report[1 + 64] = {};
        // The limit is checked between reports, and each report is taken whole.
        while (bytes.size() < maxBytes) {
            // Waits up to timeoutMs only while nothing has been collected; after that it just
            // drains the reports already queued.
            const int n =
                hid_read_timeout(m_device, report, size_t(m_framing.reportSize), bytes.isEmpty() ? timeoutMs : 0);
            if (n < 0)
                return false;
            // Zero means that no report came in time. That is a success, possibly with no bytes.
            if (n == 0)
                break;
            // The count byte comes first here, with no report id before it. It is capped by what
            // arrived: a count of 40 in a 32-byte report yields 31 bytes.
            const int count = qMin(int(report[0]), n - 1);
            bytes.append(reinterpret_cast<const char *>(report + 1), count);
        }
        return true;
    }

    void close() override
    {
        if (m_device) {
            hid_close(m_device);
            // Lets close() run again, as it does from the destructor, without closing the handle
            // twice.
            m_device = nullptr;
        }
    }

private:
    hid_device *m_device;
    BridgeChip m_chip;
    HidInterfaceInfo m_info;
    ChipFraming m_framing;
    int m_readTimeout = 3000;
    int m_writeTimeout = 3000;
};

} // namespace

HidapiBackend::HidapiBackend() { hid_init(); }

HidapiBackend::~HidapiBackend() = default;

QList<HidInterfaceInfo> HidapiBackend::enumerate(uint16_t vendorId)
{
    QList<HidInterfaceInfo> found;
    // A product id of 0 matches every product of the vendor.
    hid_device_info *list = hid_enumerate(vendorId, 0);
    for (hid_device_info *d = list; d; d = d->next) {
        // hidapi takes vendor 0 as a wildcard, so the id is compared again here.
        if (d->vendor_id != vendorId)
            continue;
        // The path is converted into a QString of its own, because the list is freed before
        // returning.
        found.append({QString::fromLocal8Bit(d->path), d->vendor_id, d->product_id, d->release_number});
    }
    hid_free_enumeration(list);
    return found;
}

std::unique_ptr<IHidBridgeDevice> HidapiBackend::open(const QString &path, BridgeChip chip)
{
    HidInterfaceInfo info;
    info.path = path;
    // The attributes come from the enumeration of this path.
    hid_device_info *list = hid_enumerate(kBridgeVendorId, 0);
    for (hid_device_info *d = list; d; d = d->next) {
        if (QString::fromLocal8Bit(d->path) == path) {
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.version = d->release_number;
        }
    }
    hid_free_enumeration(list);
    // Opening uses only the path, so it is tried even when the enumeration did not list it.
    hid_device *device = hid_open_path(path.toLocal8Bit().constData());
    if (!device)
        return nullptr;
    // From here on the returned object owns the handle.
    return std::make_unique<HidapiDevice>(device, chip, info);
}

} // namespace tl::platform
