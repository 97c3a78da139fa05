// Any bytes as OXIMETER.DAT: the reader must stay within the file and its
// bounds whatever the counts, positions and byte counts say.
#include "device/datafiles/datafiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const tl::datafiles::DataFileContents c = tl::datafiles::readOximeterDat(file);
    if (c.records.size() > tl::datafiles::kMaxHeads)
        __builtin_trap();
    for (const auto &r : c.records)
        if (r.sampleCount() > tl::datafiles::kMaxSamples || r.spo2.size() != r.pr.size())
            __builtin_trap();
    return 0;
}
