#pragma once

#include <deque>
#include <functional>

namespace tl {

// Observer calls held until the engine returns from the event it handles,
// so a window may open a modal box from any of them without the engine
// being inside a parse.
class NoteQueue
{
public:
    // Marks the engine busy with one event; the held calls run when the
    // outermost scope ends.
    class Scope
    {
    public:
        explicit Scope(NoteQueue &queue) : m_queue(queue) { ++m_queue.m_depth; }
        ~Scope()
        {
            if (--m_queue.m_depth == 0)
                m_queue.flush();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        NoteQueue &m_queue;
    };

    void push(std::function<void()> call)
    {
        m_calls.push_back(std::move(call));
        if (m_depth == 0)
            flush();
    }

private:
    void flush()
    {
        // A call may pump events and so come back here; the queue keeps order.
        while (!m_calls.empty()) {
            auto call = std::move(m_calls.front());
            m_calls.pop_front();
            call();
        }
    }

    int m_depth = 0;
    std::deque<std::function<void()>> m_calls;
};

} // namespace tl
