// Reading ahead of the respiration engine: a second thread reads the
// pulse-wave lines and runs the front filters on them (respdetector.h), in
// blocks, while the engine works through the block before. The lines and
// their order are those PulseLineReader gives one by one.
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
    static constexpr int kSlots = 4;
    void run(std::FILE *file);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    PulseBlock m_slots[kSlots];
    int m_filled = 0;       // blocks ready, from m_head on
    int m_head = 0;         // the block next() hands out next
    bool m_holding = false; // the consumer still reads the block before m_head
    bool m_ended = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace tl::resp
