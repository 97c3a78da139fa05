// The value-frame scanner on any bytes: every event lies inside the input
// with a whole frame after it, accepted frames carry what the bytes say, and
// the consumed length ends an accepted frame.
#include "valueframe.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tl::live::simple;
    const ValueFrameScan scan = scanValueFrames(data, size);
    int lastAccepted = -1;
    for (const ValueFrameEvent &e : scan.events) {
        if (e.offset < 0 || size_t(e.offset) + kValueFrameSize > size)
            std::abort();
        if (e.accepted) {
            if (e.spo2 != data[e.offset + 4] || e.pulseRate != data[e.offset + 5])
                std::abort();
            lastAccepted = e.offset;
        }
    }
    if (scan.consumed != (lastAccepted < 0 ? 0 : lastAccepted + kValueFrameSize))
        std::abort();
    return 0;
}
