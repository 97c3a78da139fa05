// The frame scanner fed the input whole and cut into reads (the first byte
// sets their sizes): both give the same frames.

#include "deviceframe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace tl::frames;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const unsigned seed = data[0];
    const std::span<const uint8_t> stream(data + 1, size - 1);
    // Room for the whole input: the overflow rule is not what is compared.
    constexpr size_t kCapacity = 8192;

    FrameScanner whole(kCapacity, kAnyDirection);
    whole.feed(stream);
    const std::vector<DeviceFrame> expected = whole.takeFrames();

    FrameScanner cut(kCapacity, kAnyDirection);
    std::vector<DeviceFrame> got;
    size_t from = 0;
    unsigned step = seed;
    while (from < stream.size()) {
        step = step * 33 + 7;
        const size_t n = std::min<size_t>(stream.size() - from, step % 23 + 1);
        cut.feed(stream.subspan(from, n));
        for (auto &frame : cut.takeFrames())
            got.push_back(std::move(frame));
        from += n;
    }
    if (got != expected || cut.pending() != whole.pending())
        std::abort();
    return 0;
}
