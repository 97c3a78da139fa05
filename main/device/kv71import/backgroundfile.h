#pragma once

// A working file written on a thread of its own: the import builds the next
// block of a text or sleep file while the last one goes to the page cache,
// which for a night's tens of megabytes costs as long as building them.
// Blocks are written whole and in the order handed over; at most a few wait,
// and their buffers are used again, so nothing of a night is held whole.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tl::kv71 {

class BackgroundFile
{
public:
    // Opens the file (emptied) and starts its writer.
    explicit BackgroundFile(const QString &path);
    // Stops the writer without waiting for what is queued, and joins it.
    ~BackgroundFile();
    BackgroundFile(const BackgroundFile &) = delete;
    BackgroundFile &operator=(const BackgroundFile &) = delete;

    // Queues `block` to be written and hands back an empty buffer in its
    // place; waits while the queue is full. After a failed write the blocks
    // are dropped. Not after finish().
    void put(QByteArray &block);
    // Writes what is queued, joins the writer and closes the file: false when
    // the file could not be opened or a write failed.
    bool finish();

private:
    enum class State { Writing, Finishing, Stopping, Ended };
    // Blocks waiting at most; the writer is woken when a few wait, and put()
    // when half the room is free again: each wake-up is a switch of threads,
    // as dear as writing a small block.
    static constexpr size_t kQueued = 4;
    static constexpr size_t kWakeWriter = 2;

    void run();

    QFile m_file; // the writer's thread only while it runs
    std::mutex m_mutex;
    std::condition_variable m_work; // the writer waits for a block or an end
    std::condition_variable m_room; // put() waits for room in the queue
    // Guarded by m_mutex: blocks waiting, spare buffers, the writer's state
    // (set by the owner, Ended by the writer), whether a write failed, and
    // who waits (a wake-up is a system call, made only for a waiting side).
    std::deque<QByteArray> m_queue;
    std::vector<QByteArray> m_spare;
    State m_state = State::Writing;
    bool m_failed = false;
    bool m_writerWaits = false;
    bool m_putWaits = false;
    std::thread m_writer;
};

// A BackgroundFile as a write-only device, for writers that take one (the
// sleep file's): what is written is gathered into blocks of `blockSize`.
class BackgroundFileDevice : public QIODevice
{
public:
    BackgroundFileDevice(const QString &path, qsizetype blockSize);
    // The last block handed over, the file finished: false when any write failed.
    bool finish();

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    BackgroundFile m_file;
    QByteArray m_block;
    qsizetype m_blockSize;
};

} // namespace tl::kv71
