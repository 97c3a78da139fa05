#pragma once

// HID devices spoken to in whole reports (the sleep screener's set-up link):
// every HID interface of the system in order, opened by its path; output
// reports written with their report ID, input reports read with a time-out.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace tl::platform {

struct HidReportInterface {
    QString path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
};

class IHidReportDevice
{
public:
    virtual ~IHidReportDevice() = default;
    // Report lengths including the report ID byte.
    virtual int outputReportLength() const = 0;
    virtual int inputReportLength() const = 0;
    // One output report: the report ID byte, then the data, zero-padded to
    // the output report length by the caller.
    virtual bool writeReport(const QByteArray &report) = 0;
    // One input report's data bytes (after the report ID), waiting up to
    // timeoutMs; empty when none came; false when the device failed. Any
    // thread, one reader at a time.
    virtual bool readReport(QByteArray &data, int timeoutMs) = 0;
    virtual void close() = 0;
};

class IHidReports
{
public:
    virtual ~IHidReports() = default;
    // Every present HID interface, in the system's order.
    virtual QList<HidReportInterface> interfaces() = 0;
    virtual std::unique_ptr<IHidReportDevice> open(const QString &path) = 0;
};

// On hidapi. Report lengths are the 65 bytes (ID and 64 data bytes) of the
// full-speed reports; hidapi does not give the descriptor's lengths.
class HidapiReports final : public IHidReports
{
public:
    QList<HidReportInterface> interfaces() override;
    std::unique_ptr<IHidReportDevice> open(const QString &path) override;
};

} // namespace tl::platform
