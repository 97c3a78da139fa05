/*
 * Runs a three-stage pipeline over a ring of blocks: one thread parses lines, a second filters
 * them, and the caller takes finished blocks through next(). A block changes hands only through
 * the counters m_read and m_ready, changed under m_mutex, while the work on its contents runs
 * unlocked. All stages wait on one condition variable, so every change notifies all of them.
 */
#include "pulseahead.h"
#include "pulseinput.h"
#include "respdetector.h"

namespace tl::resp {

PulseReadAhead::PulseReadAhead(std::FILE *file, size_t blockLines)
{
    for (PulseBlock &b : m_slots) {
        b.sample.resize(blockLines);
        b.flag.resize(blockLines);
        b.lowPassed.resize(blockLines);
        b.slope.resize(blockLines);
    }
    // The threads start only once the slots have their final size, because read() takes a block's
    // capacity from it.
    m_reader = std::thread([this, file] { read(file); });
    m_filter = std::thread([this] { filter(); });
}

PulseReadAhead::~PulseReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
    m_filter.join();
}

const PulseBlock *PulseReadAhead::next()
{
    std::unique_lock lock(m_mutex);
    if (m_holding) {
        // The block handed out last is done with: its slot may be filled again.
        m_holding = false;
        m_head = (m_head + 1) % kSlots;
        --m_ready;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_ready > 0 || m_ended; });
    if (m_ready == 0)
        return nullptr;
    m_holding = true;
    return &m_slots[m_head];
}

void PulseReadAhead::read(std::FILE *file)
{
    PulseLineReader reader(file);
    // Kept across lines: a flag that cannot be read keeps the one before, as
    // with the reader used line by line.
    int32_t sample = 0;
    int32_t flag = 0;
    bool more = true;
    while (more) {
        int tail = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_ready + m_read < kSlots; });
            if (m_stop)
                break;
            // The index stays valid after unlocking, since next() and filter() keep this sum the
            // same modulo kSlots. With m_head 4, m_ready 2 and m_read 1 it is 1, and still 1 once
            // next() has made them 5, 1 and 1.
            tail = (m_head + m_ready + m_read) % kSlots;
        }
        PulseBlock &b = m_slots[tail];
        const size_t capacity = b.sample.size();
        size_t n = 0;
        while (n < capacity) {
            if (reader.next(sample, flag) < 1) {
                more = false;
                break;
            }
            b.sample[n] = sample;
            b.flag[n] = flag;
            ++n;
        }
        b.size = n;
        std::lock_guard lock(m_mutex);
        // Input that ends exactly on a block boundary leaves an empty block, which is not
        // published.
        if (n > 0)
            ++m_read;
        m_changed.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_readEnded = true;
    m_changed.notify_all();
}

void PulseReadAhead::filter()
{
    // One filter state serves the blocks in order, so block boundaries do not show in the output.
    PulseFilters filters;
    for (;;) {
        int at = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_read > 0 || m_readEnded; });
            if (m_stop || m_read == 0) {
                m_ended = true;
                m_changed.notify_all();
                return;
            }
            at = (m_head + m_ready) % kSlots;
        }
        PulseBlock &b = m_slots[at];
        filters.filterBlock(b.sample.data(), b.size, b.lowPassed.data(), b.slope.data());
        std::lock_guard lock(m_mutex);
        --m_read;
        ++m_ready;
        m_changed.notify_all();
    }
}

} // namespace tl::resp
