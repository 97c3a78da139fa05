#include "pulseinput.h"

namespace tl::resp {

namespace {

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int PulseLineReader::peek()
{
    if (m_pos == m_len) {
        m_len = std::fread(m_buf, 1, sizeof m_buf, m_file);
        m_pos = 0;
        if (m_len == 0)
            return -1;
    }
    return m_buf[m_pos];
}

void PulseLineReader::skipSpace()
{
    for (int c = peek(); c >= 0 && isSpace(c); c = peek())
        ++m_pos;
}

bool PulseLineReader::readInt(int32_t& value)
{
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

int PulseLineReader::next(int32_t& sample, int32_t& flag)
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
