// The respiration program's input path: pulse-wave text through the line
// reader into the engine, as the program reads its input file.
#include "pulseinput.h"
#include "respengine.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::FILE *in = ::fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!in)
        return 0;
    {
        int64_t rates = 0;
        tl::resp::RespEngine engine([&rates](int32_t) { ++rates; });
        tl::resp::PulseLineReader reader(in);
        int32_t sample = 0;
        int32_t flag = 0;
        bool ok = true;
        while (ok && reader.next(sample, flag) >= 1)
            ok = engine.feed(sample, flag);
        if (ok)
            engine.finish();
    }
    std::fclose(in);
    return 0;
}
