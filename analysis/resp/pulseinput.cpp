#include "pulseinput.h"

#include <cstring>

namespace tl::resp {

namespace {

// Space, tab, line feed, vertical tab, form feed, carriage return: one bit
// each in a mask (an end of input, -1, is none of them).
inline bool isSpace(int c)
{
    constexpr uint64_t kWhite =
        (uint64_t{1} << ' ') | (1u << '\t') | (1u << '\n') | (1u << '\v') | (1u << '\f') | (1u << '\r');
    return static_cast<unsigned>(c) <= ' ' && ((kWhite >> c) & 1) != 0;
}

int32_t clamp32(int64_t v) { return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// Up to eight digits at p (at least eight bytes readable): how many lead
// the bytes, and their value.
inline __attribute__((always_inline)) int leadingDigits(const unsigned char *p, uint64_t &value)
{
    uint64_t chunk;
    std::memcpy(&chunk, p, sizeof chunk);
    // Byte i of t is the value of character i when it is a digit; the high
    // nibble of a byte of `bad` is set from the first non-digit on.
    const uint64_t t = chunk ^ 0x3030303030303030u;
    const uint64_t bad = (t | (t + 0x0606060606060606u)) & 0xF0F0F0F0F0F0F0F0u;
    const int digits = bad == 0 ? 8 : __builtin_ctzll(bad) / 8;
    if (digits == 0) {
        value = 0;
        return 0;
    }
    // The digits moved to the top bytes (the first one most significant),
    // then joined pairwise: 2, 4, 8 digits per lane.
    uint64_t v = t << (8 * (8 - digits));
    v = ((v & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    v = ((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
    value = v;
    return digits;
}

// One number at p, ending before `end` (a character must follow it inside the
// buffer, or a refill could lengthen it). nullptr for anything the careful
// path has to judge: no digits, sixteen and more of them, a line near the
// end of the buffer.
const unsigned char *parseWhole(const unsigned char *p, const unsigned char *end, int32_t &value)
{
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (end - p < 17)
        return nullptr;
    uint64_t v = 0;
    int digits = leadingDigits(p, v);
    if (digits == 0)
        return nullptr;
    if (digits == 8) {
        uint64_t more = 0;
        const int extra = leadingDigits(p + 8, more);
        if (extra == 8)
            return nullptr;
        uint64_t scale = 1;
        for (int i = 0; i < extra; ++i)
            scale *= 10;
        v = v * scale + more;
        digits += extra;
    }
    const int64_t n = static_cast<int64_t>(v);
    value = clamp32(negative ? -n : n);
    return p + digits;
}

const unsigned char *skipWhite(const unsigned char *p, const unsigned char *end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

} // namespace

int PulseLineReader::refill()
{
    m_len = std::fread(m_buf, 1, sizeof m_buf, m_file);
    m_pos = 0;
    return m_len == 0 ? -1 : m_buf[0];
}

void PulseLineReader::skipSpace()
{
    for (int c = peek(); c >= 0 && isSpace(c); c = peek())
        ++m_pos;
}

bool PulseLineReader::readInt(int32_t &value)
{
    // Fast path: a short number wholly inside the buffer.
    if (m_len - m_pos > 12) {
        const unsigned char *p = m_buf + m_pos;
        bool neg = false;
        if (*p == '-' || *p == '+')
            neg = *p++ == '-';
        const unsigned char *digits = p;
        int64_t v = 0;
        while (*p >= '0' && *p <= '9' && p - digits < 10)
            v = v * 10 + (*p++ - '0');
        if (p > digits && p < m_buf + m_len && !(*p >= '0' && *p <= '9')) {
            v = neg ? -v : v;
            value = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
            m_pos = static_cast<size_t>(p - m_buf);
            return true;
        }
    }
    int c = peek();
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        ++m_pos;
        c = peek();
    }
    if (c < '0' || c > '9')
        return false;
    int64_t v = 0;
    for (; c >= '0' && c <= '9'; c = peek()) {
        if (v < (int64_t{1} << 40))
            v = v * 10 + (c - '0');
        ++m_pos;
    }
    if (negative)
        v = -v;
    value = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return true;
}

int PulseLineReader::next(int32_t &sample, int32_t &flag)
{
    // The usual line, "<up to 7 digits><white><digit><white>" followed by
    // what is not white, read from one eight-byte load.
    if (m_len - m_pos >= 24) {
        const unsigned char *p = m_buf + m_pos;
        uint64_t v = 0;
        const int n = leadingDigits(p, v);
        if (n > 0 && n < 8 && isSpace(p[n]) && p[n + 1] >= '0' && p[n + 1] <= '9' && isSpace(p[n + 2])
            && !isSpace(p[n + 3])) {
            sample = static_cast<int32_t>(v);
            flag = p[n + 1] - '0';
            m_pos += static_cast<size_t>(n + 3);
            return 2;
        }
    }
    // A whole line inside the buffer, white space on both sides within it, in
    // one pass over the bytes. Anything else takes the careful path below.
    {
        const unsigned char *end = m_buf + m_len;
        int32_t s = 0;
        int32_t f = 0;
        const unsigned char *p = skipWhite(m_buf + m_pos, end);
        if (p < end && (p = parseWhole(p, end, s)) && isSpace(*p)) {
            p = skipWhite(p, end);
            if (p < end && (p = parseWhole(p, end, f))) {
                p = skipWhite(p, end);
                if (p < end) {
                    sample = s;
                    flag = f;
                    m_pos = static_cast<size_t>(p - m_buf);
                    return 2;
                }
            }
        }
    }
    skipSpace();
    if (peek() < 0)
        return -1;
    if (!readInt(sample))
        return 0;
    skipSpace();
    if (peek() < 0 || !readInt(flag))
        return 1;
    skipSpace();
    return 2;
}

} // namespace tl::resp

namespace tl::resp {

size_t PulseLineReader::nextLines(int32_t *sample, int32_t *flag, size_t capacity, int32_t &last, int32_t &lastFlag,
                                  bool &more)
{
    size_t n = 0;
    while (n < capacity) {
        // The usual lines as next() reads them first, without a call per
        // line and with the read position in a register.
        size_t pos = m_pos;
        const size_t fastEnd = m_len >= 24 ? m_len - 24 : 0;
        const unsigned char *const buf = m_buf;
        size_t k = n;
        while (k < capacity && pos <= fastEnd && m_len >= 24) {
            const unsigned char *p = buf + pos;
            uint64_t v = 0;
            const int d = leadingDigits(p, v);
            if (d == 0 || d == 8)
                break;
            // The four bytes after the digits in one load (inside the buffer:
            // pos is at least 24 bytes from its end): a tab, the flag digit,
            // a line feed and a non-white byte are the usual line; any other
            // white space is checked byte by byte.
            uint32_t w;
            std::memcpy(&w, p + d, sizeof w);
            const unsigned flagDigit = ((w >> 8) & 0xFF) - '0';
            if (!((w & 0x00FF00FF) == 0x000A0009 && flagDigit <= 9 && (w >> 24) > ' ')
                && !(isSpace(p[d]) && flagDigit <= 9 && isSpace(p[d + 2]) && !isSpace(p[d + 3])))
                break;
            sample[k] = static_cast<int32_t>(v);
            flag[k] = static_cast<int32_t>(flagDigit);
            pos += static_cast<size_t>(d + 3);
            ++k;
        }
        if (k > n) {
            m_pos = pos;
            last = sample[k - 1];
            lastFlag = flag[k - 1];
            n = k;
            continue;
        }
        if (next(last, lastFlag) < 1) {
            more = false;
            break;
        }
        sample[n] = last;
        flag[n] = lastFlag;
        ++n;
    }
    return n;
}

} // namespace tl::resp
