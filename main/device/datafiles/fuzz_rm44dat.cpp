// Any bytes as RM-44.DAT: three sections of counts, head tables and rings
// read without passing the file's end or the lists' bounds.
#include "device/datafiles/datafiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const tl::datafiles::DataFileContents c = tl::datafiles::readRm44Dat(file);
    if (c.records.size() > tl::datafiles::kMaxHeads || c.temperatures.size() > tl::datafiles::kMaxSpotEntries
        || c.spotChecks.size() > tl::datafiles::kMaxSpotEntries)
        __builtin_trap();
    for (const auto &r : c.records)
        if (r.sampleCount() > tl::datafiles::kMaxSamples || r.deviceId.size() > tl::datafiles::kRm44IdLength)
            __builtin_trap();
    return 0;
}
