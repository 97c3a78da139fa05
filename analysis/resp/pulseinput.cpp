#include "pulseinput.h"

namespace tl::resp {

namespace {

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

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
