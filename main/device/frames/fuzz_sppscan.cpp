// The adapter's scan reports: any bytes, with and without a name list. Every
// accepted device has a usable address and a name without control bytes,
// and a list never passes its size.

#include "sppadapter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tl::frames;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    SppScanFilter filter;
    filter.listSize = data[0] % 8 + 1;
    if (data[0] & 0x80)
        filter.acceptedNames = {"TZ-93E", "SpO2_WQT", ""};
    const SppScanResult result = readSppScanReports(text, filter);
    if (result.accepted.size() > filter.listSize)
        std::abort();
    for (const SppScanDevice &d : result.accepted) {
        if (d.address.size() <= 5 || d.address.size() > kSppMaxAddress || d.name.empty())
            std::abort();
        for (const char c : d.address)
            if (c <= 0x20 || c >= 0x7F)
                std::abort();
        for (const char c : d.name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                std::abort();
    }
    return 0;
}
