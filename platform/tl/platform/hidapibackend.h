#pragma once

#include <tl/platform/hidbackend.h>

namespace tl::platform {

// The bridges through hidapi (hidraw). UART bytes travel in fixed-size
// reports whose first byte is the number of payload bytes that follow
// (32-byte reports on the CH9326, 64-byte on the CH9329); the chips'
// settings travel in feature reports.
class HidapiBackend final : public IHidBackend
{
public:
    HidapiBackend();
    ~HidapiBackend() override;

    QList<HidInterfaceInfo> enumerate(uint16_t vendorId) override;
    std::unique_ptr<IHidBridgeDevice> open(const QString &path, BridgeChip chip) override;
};

} // namespace tl::platform
