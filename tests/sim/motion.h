// Generated three-axis motion text as the download side writes it for the
// sleep library: "x\ty\tz" lines, 10 samples per second. Integer-only and
// seeded, so the same arguments give the same bytes on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tl::sim {

// amplitude(second) is the peak-to-peak motion around the resting position in
// that second (0 = lying still).
std::string motionText(int lines, const std::function<int(int)> &amplitude, bool crlf = false, uint32_t seed = 1);

bool writeTextFile(const std::string &path, const std::string &text);

} // namespace tl::sim
