// The sleep library's C entry: the input is a list of (x, y, z) triples,
// 32-bit little-endian each, fed again and again until 40 minutes of
// samples have gone in; the command triples in it take effect.
#include "nollispe.h"

#include <cstdlib>
#include <cstring>

namespace {

int32_t le32(const uint8_t *p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t triples = size / 12;
    Trebbick_Interface(0xFFFE, 0xFFFE, 0xFFFE);
    if (triples > 0) {
        for (size_t i = 0; i < 40 * 600; ++i) {
            const uint8_t *p = data + (i % triples) * 12;
            Trebbick_Interface(le32(p), le32(p + 4), le32(p + 8));
        }
    }
    Trebbick_Interface(0xFFFF, 0xFFFF, 0xFFFF);
    if (Acc_Res.Len > kSleepMaxEpochs)
        std::abort();
    if (Acc_Res.Len >= 10 && Acc_Res.Awake_Time + Acc_Res.Restless_Time + Acc_Res.Restful_Time != Acc_Res.Len)
        std::abort();
    return 0;
}
