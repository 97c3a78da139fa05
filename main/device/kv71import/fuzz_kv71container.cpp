// The container scanner on any bytes: no read outside the data, whatever
// the count and positions say.
#include "kv71container.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tl::kv71::SplitResult r = tl::kv71::scanKv71Container(std::span(data, size), tl::kv71::Kv71Texts{});
    for (const auto &rec : r.recordings)
        if (static_cast<uint64_t>(rec.position) + tl::kv71::kHeadSize + rec.head.dataLen > size)
            __builtin_trap();
    return 0;
}
