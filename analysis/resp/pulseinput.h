// Reader of the pulse-wave text: the grammar of the formatted input
// "%d\t%d\n", where the tab and the line break match any run of white space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tl::resp {

class PulseLineReader
{
public:
    explicit PulseLineReader(std::FILE *file) : m_file(file) { }

    // Reads the next sample and flag. Returns how many of the two were read
    // (a flag that cannot be read leaves `flag` as it was), or -1 when the
    // input ends before the sample. Values beyond 32 bits are clamped.
    int next(int32_t &sample, int32_t &flag);
    // Up to `capacity` lines into sample[] and flag[], each as next() reads
    // it into `last` and `lastFlag` (which carry over from one call to the
    // next, so an unreadable flag keeps the one before). Stops where next()
    // reads no sample (answers 0 or -1), clearing `more`. Returns how many
    // lines were stored.
    size_t nextLines(int32_t *sample, int32_t *flag, size_t capacity, int32_t &last, int32_t &lastFlag, bool &more);

private:
    int peek() { return m_pos < m_len ? m_buf[m_pos] : refill(); }
    int refill();
    void skipSpace();
    bool readInt(int32_t &value);

    std::FILE *m_file;
    unsigned char m_buf[1 << 16];
    size_t m_pos = 0;
    size_t m_len = 0;
};

} // namespace tl::resp
