#pragma once

// What a radio link or a tired cable does to bytes on their way: some lost,
// some changed, writes cut into pieces that arrive a little apart, or
// nothing at all. Every choice comes from the seed, so a failing run can be
// played again.

#include <tl/platform/scheduler.h>

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <random>

namespace tl::sim {

struct LineFaults {
    double loseRate = 0;    // each byte lost with this chance
    double corruptRate = 0; // each byte XORed with a random non-zero value
    int pieceSize = 0;      // writes cut into pieces of at most this many bytes (0: whole)
    int pieceDelayMs = 0;   // virtual time between pieces
    bool silent = false;    // nothing gets through
    uint32_t seed = 1;
};

// One direction of a line. send() applies the faults and hands the bytes
// to deliver, at once or piece by piece on the scheduler; order is kept.
class FaultyLine
{
public:
    FaultyLine(platform::IScheduler &scheduler, std::function<void(const QByteArray &)> deliver);
    ~FaultyLine();

    void setFaults(const LineFaults &faults);
    const LineFaults &faults() const { return m_faults; }
    void send(const QByteArray &bytes);
    // Bytes waiting for their piece's turn.
    int pendingBytes() const;
    // Forgets what waits (the line was cut).
    void drop() { m_queue.clear(); }

private:
    void deliverNext();

    platform::IScheduler &m_scheduler;
    std::function<void(const QByteArray &)> m_deliver;
    LineFaults m_faults;
    std::mt19937 m_random;
    QList<QByteArray> m_queue;
    std::unique_ptr<platform::ITimer> m_timer;
};

} // namespace tl::sim
