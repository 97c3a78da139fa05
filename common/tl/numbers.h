#pragma once

#include <QString>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tl {

// Nearest integer with halves going to the even neighbour ("Round" and
// "nearest integer" throughout the program). NaN gives 0.
int64_t roundHalfEven(double value);

// printf-style number text that always uses "." as the decimal point,
// whatever the system locale (files must read the same on every machine).
// Example: formatNumber("%5.1f", 97.25) == " 97.2".
QString formatNumber(const char *format, double value);

namespace detail {
// "0000" .. "9999", four characters each.
inline constexpr std::array<char, 40'000> kDecimalQuads = [] {
    std::array<char, 40'000> quads{};
    for (int i = 0; i < 10'000; ++i) {
        quads[size_t(4 * i)] = char('0' + i / 1000);
        quads[size_t(4 * i + 1)] = char('0' + i / 100 % 10);
        quads[size_t(4 * i + 2)] = char('0' + i / 10 % 10);
        quads[size_t(4 * i + 3)] = char('0' + i % 10);
    }
    return quads;
}();

inline int decimalDigits4(uint32_t v) { return v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1; }
} // namespace detail

// Writes `value` in decimal (as std::to_chars does) at `out`, which has room
// for ten characters; returns the end. Four digits at a time from a table:
// the texts the step programs read hold millions of numbers. The leading
// digits are copied as four characters too (one move, where a copy of one
// to four is a loop): the characters past the end, within the room, are
// scratch.
inline char *writeDecimal(char *out, uint32_t value)
{
    const char *quads = detail::kDecimalQuads.data();
    // The four characters from the first digit of a quad stay inside the
    // table: a quad with fewer than four digits is not the last.
    if (value < 10'000) {
        const int n = detail::decimalDigits4(value);
        std::memcpy(out, quads + 4 * value + 4 - n, 4);
        return out + n;
    }
    if (value < 100'000'000) {
        const uint32_t high = value / 10'000;
        const uint32_t low = value % 10'000;
        const int n = detail::decimalDigits4(high);
        std::memcpy(out, quads + 4 * high + 4 - n, 4);
        std::memcpy(out + n, quads + 4 * low, 4);
        return out + n + 4;
    }
    return std::to_chars(out, out + 10, value).ptr;
}

} // namespace tl
