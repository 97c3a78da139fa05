// Reading ahead of the respiration engine: one thread reads the pulse-wave
// lines in blocks, a second runs the front filters on them (respdetector.h),
// while the engine works through the block before. The lines and their order
// are those PulseLineReader gives one by one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace tl::resp {

struct PulseBlock {
    std::vector<int32_t> sample;
    std::vector<int32_t> flag;
    std::vector<int32_t> lowPassed;
    std::vector<int32_t> slope;
    size_t size = 0;
};

class PulseReadAhead
{
public:
    explicit PulseReadAhead(std::FILE *file, size_t blockLines = 8192);
    // Stops the reading (the rest of the file is left unread) and waits for it.
    ~PulseReadAhead();
    PulseReadAhead(const PulseReadAhead &) = delete;
    PulseReadAhead &operator=(const PulseReadAhead &) = delete;

    // The next block of lines, valid until the following call; nullptr once
    // the input has ended.
    const PulseBlock *next();

private:
    static constexpr int kSlots = 6;
    void read(std::FILE *file);
    void filter();

    // The slots form a ring from m_head: m_ready filtered blocks (the first
    // one handed out while m_holding), then m_read blocks read but not yet
    // filtered, then free slots.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    PulseBlock m_slots[kSlots];
    int m_head = 0;
    int m_ready = 0;
    int m_read = 0;
    bool m_holding = false;
    bool m_readEnded = false;
    bool m_ended = false;
    bool m_stop = false;
    std::thread m_reader;
    std::thread m_filter;
};

} // namespace tl::resp
