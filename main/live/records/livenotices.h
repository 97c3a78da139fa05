#pragma once

// What the user must read from a receive path, a record keeper, a timer or
// an engine's callback, held for the window: the path only posts, and the
// window shows the notices from an event of its own, one at a time. A
// notice already waiting or on screen for the same source (a bed) with the
// same text is not posted twice, so a cause that repeats every second gives
// one notice until the user has read it. A box's nested event loop may post
// more while one is shown: they follow it from the same call, never inside
// it.

#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace tl::live {

class LiveNotices
{
public:
    struct Notice {
        int source = 0; // a bed's number; 0 the window's own
        QString text;
        bool operator==(const Notice &) const = default;
    };

    // Queues a notice (empty texts are dropped); `posted` runs when the
    // window has to be woken, once until it shows what waits.
    void post(int source, const QString &text);
    // The window's own event: each waiting notice in turn to `show`, which
    // may run a nested event loop (a box). A call while a notice is on
    // screen returns at once: the running one shows what came meanwhile.
    void showWaiting(const std::function<void(const Notice &)> &show);

    int waiting() const { return int(m_waiting.size()); }
    bool showing() const { return m_onScreen.has_value(); }

    // The window schedules showWaiting on its own event loop.
    std::function<void()> posted;

private:
    std::deque<Notice> m_waiting;
    std::optional<Notice> m_onScreen;
    bool m_woken = false;
};

} // namespace tl::live
