#include "tl/platform/postedmessages.h"

#include "tl/platform/fakemessages.h"
#include "tl/platform/virtualscheduler.h"

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

// Boxes raised inside a timer's callback show once it has returned, in the
// order raised, a box raised again while it waits once; a box raised while
// the boxes show waits for the next round.
TEST(PostedMessages, ShowsAfterTheCallbackInOrderOncePerBox)
{
    VirtualScheduler scheduler;
    FakeMessages shown;
    PostedMessages posted(scheduler, shown);
    int shownInside = -1;
    auto callback = scheduler.createTimer([&] {
        posted.warning(QStringLiteral("line error"), QStringLiteral("Warning"));
        posted.information(QStringLiteral("erased"), QStringLiteral("Info"));
        posted.warning(QStringLiteral("line error"), QStringLiteral("Warning"));
        posted.information(QStringLiteral("line error"), QStringLiteral("Info")); // another caption: its own box
        posted.showWithDetails(QStringLiteral("not stored"), QStringLiteral("Info"), IMessages::Icon::Error,
                               QStringLiteral("disk full"));
        shownInside = shown.count();
    });
    callback->setSingleShot(true);
    callback->start(10);
    scheduler.advance(10);

    EXPECT_EQ(shownInside, 0);
    ASSERT_EQ(shown.count(), 4);
    EXPECT_EQ(shown.shown[0].text, QStringLiteral("line error"));
    EXPECT_EQ(shown.shown[0].icon, IMessages::Icon::Warning);
    EXPECT_EQ(shown.shown[1].text, QStringLiteral("erased"));
    EXPECT_EQ(shown.shown[2].caption, QStringLiteral("Info"));
    EXPECT_EQ(shown.shown[3].details, QStringLiteral("disk full"));
    EXPECT_EQ(posted.waiting(), 0);

    // Shown once, the same box raised again is shown again.
    callback->start(10);
    scheduler.advance(10);
    EXPECT_EQ(shown.count(), 8);
}

TEST(PostedMessages, ABoxRaisedWhileBoxesShowComesAfterThem)
{
    VirtualScheduler scheduler;
    struct Raising final : IMessages {
        FakeMessages log;
        IMessages *again = nullptr;
        Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override
        {
            // The box's own event loop runs a callback that raises another.
            if (again && text == QStringLiteral("first"))
                again->information(QStringLiteral("second"), caption);
            return log.show(text, caption, icon, buttons);
        }
    } target;
    PostedMessages posted(scheduler, target);
    target.again = &posted;
    posted.information(QStringLiteral("first"), QStringLiteral("Info"));
    EXPECT_EQ(target.log.count(), 0);
    scheduler.advance(0);
    ASSERT_EQ(target.log.count(), 2);
    EXPECT_EQ(target.log.shown[1].text, QStringLiteral("second"));
}

} // namespace
