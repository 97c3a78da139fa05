// Notices posted from receive paths and shown by the window, one at a time.
#include "live/records/livenotices.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

using tl::live::LiveNotices;

// Two beds failing every second while the first box waits for the user,
// whose nested event loop delivers more seconds and a second show request:
// each bed's cause is shown once, in the order posted, never one box
// inside another; once read, the same cause is shown again.
TEST(LiveNotices, EachCauseOnceAndNeverOneBoxInsideAnother)
{
    LiveNotices notices;
    int woken = 0;
    notices.posted = [&] { ++woken; };
    const QString full = QStringLiteral("The record could not be stored (disk full).");
    const QString lost = QStringLiteral("The record of Ann Lee from 2026-12-17 10:00:00 is lost.");

    for (int second = 0; second < 5; ++second) {
        notices.post(3, full);
        notices.post(5, full);
    }
    notices.post(3, QString());
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(notices.waiting(), 2);

    QStringList shown;
    int depth = 0;
    int deepest = 0;
    std::function<void(const LiveNotices::Notice &)> show = [&](const LiveNotices::Notice &n) {
        deepest = std::max(deepest, ++depth);
        shown << QStringLiteral("%1: %2").arg(n.source).arg(n.text);
        // The first box's event loop: the same beds fail again, bed 3 loses
        // a record, and the window's posted show arrives.
        if (shown.size() == 1) {
            notices.post(3, full);
            notices.post(5, full);
            notices.post(3, lost);
            notices.showWaiting(show);
        }
        --depth;
    };
    notices.showWaiting(show);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(woken, 1) << "the running show takes what came meanwhile";
    EXPECT_EQ(notices.waiting(), 0);
    EXPECT_FALSE(notices.showing());
    // What was on screen or waiting is not repeated; the new cause follows.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("3: ") + full, QStringLiteral("5: ") + full, QStringLiteral("3: ") + lost}));

    // Read and closed: the same cause later is a new notice.
    notices.post(5, full);
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(notices.waiting(), 1);
}
