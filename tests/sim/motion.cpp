/*
 * Builds motion text in memory line by line, looking up the amplitude for the second each line
 * falls in, and writes such text to disk unchanged.
 */
#include "motion.h"

#include <cstdio>

namespace tl::sim {

std::string motionText(int lines, const std::function<int(int)> &amplitude, bool crlf, uint32_t seed)
{
    std::string out;
    out.reserve(static_cast<size_t>(lines) * 20);
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    char line[64];
    for (int i = 0; i < lines; ++i) {
        const int amp = amplitude(i / 10);
        int v[3];
        for (int axis = 0; axis < 3; ++axis) {
            const int base = 2048 + axis * 300;
            // With amp 10 the draw is 0..10, less 5, so the first axis runs 2043..2053; amp 0
            // gives the bare base and draws nothing.
            v[axis] = amp > 0 ? base + static_cast<int>(next() % static_cast<uint32_t>(amp + 1)) - amp / 2 : base;
        }
        const int n = std::snprintf(line, sizeof line, "%d\t%d\t%d%s", v[0], v[1], v[2], crlf ? "\r\n" : "\n");
        out.append(line, static_cast<size_t>(n));
    }
    return out;
}

bool writeTextFile(const std::string &path, const std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is tested first so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

} // namespace tl::sim
