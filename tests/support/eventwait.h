#pragma once

// Waiting in tests for what the event loop delivers.

#include <QDeadlineTimer>
#include <QEventLoop>

namespace tl::testsupport {

// Runs the event loop until the condition holds; the limit only ends a
// test that has already failed.
template <typename F> bool spinUntil(F condition, int limitMs = 10000)
{
    const QDeadlineTimer limit(limitMs);
    QEventLoop loop;
    while (!condition() && !limit.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

} // namespace tl::testsupport
