/*
 * Passes blocks from their producer to a writer thread through a bounded queue, while emptied
 * buffers travel back through m_spare. One mutex guards this exchange but is released during the
 * write itself, so put() can queue while the disk is busy. The device on top gathers writes of any
 * size into blocks. Only finish() gets queued blocks written; destruction alone drops them.
 */
#include "backgroundfile.h"

#include <algorithm>

namespace tl::kv71 {

BackgroundFile::BackgroundFile(const QString &path) : m_file(path)
{
    m_failed = !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    m_writer = std::thread([this] { run(); });
}

BackgroundFile::~BackgroundFile()
{
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_state = State::Stopping;
    }
    m_work.notify_one();
    m_writer.join();
}

void BackgroundFile::put(QByteArray &block)
{
    std::unique_lock lock(m_mutex);
    // A failure also ends this wait, since a failed writer clears the queue and its blocks are no
    // longer wanted.
    while (m_queue.size() >= kQueued && !m_failed) {
        m_putWaits = true;
        m_room.wait(lock);
        m_putWaits = false;
    }
    if (m_failed) {
        block.resize(0);
        return;
    }
    m_queue.push_back(std::move(block));
    if (m_spare.empty()) {
        block = QByteArray();
    } else {
        block = std::move(m_spare.back());
        m_spare.pop_back();
    }
    // One block alone wakes nobody; it waits for a second one or for finish().
    const bool wake = m_writerWaits && m_queue.size() >= kWakeWriter;
    lock.unlock();
    if (wake)
        m_work.notify_one();
}

bool BackgroundFile::finish()
{
    if (m_writer.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_state = State::Finishing;
        }
        m_work.notify_one();
        m_writer.join();
    }
    if (m_file.isOpen())
        m_file.close();
    return !m_failed && m_file.error() == QFileDevice::NoError;
}

void BackgroundFile::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_queue.size() < kWakeWriter && m_state == State::Writing) {
            m_writerWaits = true;
            m_work.wait(lock);
            m_writerWaits = false;
        }
        // Stopping leaves at once, even with blocks queued; Finishing leaves only when the queue
        // is empty.
        if (m_state == State::Stopping || (m_queue.empty() && m_state == State::Finishing))
            break;
        QByteArray block = std::move(m_queue.front());
        m_queue.pop_front();
        const bool failed = m_failed;
        lock.unlock();
        const bool written = failed || m_file.write(block) == block.size();
        block.resize(0);
        lock.lock();
        m_failed = m_failed || !written;
        if (m_failed)
            m_queue.clear();
        m_spare.push_back(std::move(block));
        // With 4 queued, taking one leaves 3 and put() sleeps on; at 4 - 2 = 2 it is woken.
        if (m_putWaits && (m_failed || m_queue.size() <= kQueued - kWakeWriter))
            m_room.notify_one();
    }
    m_state = State::Ended;
}

BackgroundFileDevice::BackgroundFileDevice(const QString &path, qsizetype blockSize)
    : m_file(path), m_blockSize(blockSize)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    m_block.reserve(blockSize);
}

bool BackgroundFileDevice::finish()
{
    if (!m_block.isEmpty())
        m_file.put(m_block);
    close();
    return m_file.finish();
}

qint64 BackgroundFileDevice::writeData(const char *data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        // With blocks of 1000, two writes of 777 go as 777, then 223 to fill the block, and 554
        // start the next.
        const qsizetype room = m_blockSize - m_block.size();
        const qsizetype n = qsizetype(std::min<qint64>(room, size - done));
        m_block.append(data + done, n);
        done += n;
        if (m_block.size() >= m_blockSize) {
            m_file.put(m_block);
            // Until spare buffers come back, put() returns a new one without capacity.
            if (m_block.capacity() < m_blockSize)
                m_block.reserve(m_blockSize);
        }
    }
    return size;
}

} // namespace tl::kv71
