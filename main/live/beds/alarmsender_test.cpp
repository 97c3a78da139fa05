#include "live/beds/alarmsender.h"

#include <tl/platform/stepqueue.h>
#include <tl/platform/virtualscheduler.h>

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

namespace tl::live {
namespace {

struct Sent {
    qint64 atMs;
    QByteArray bytes;
};

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
QByteArray bytesOf(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

struct Rig {
    platform::VirtualScheduler scheduler;
    QList<Sent> sent;
    QList<qint64> readBacks;
    int failAtWrite = -1; // 0-based write that fails
    AlarmSettingsSender sender{scheduler,
                               [this](const std::vector<uint8_t> &b) {
                                   sent.append({scheduler.nowMs(), bytesOf(b)});
                                   return failAtWrite != sent.size() - 1;
                               },
                               [this] { readBacks.append(scheduler.nowMs()); }};
};

// The five items in the order 1, 5, 2, 3, 4 at 0, 30, 60, 90, 120 ms, the
// block 50 ms after the last item, then the read-back.
TEST(AlarmSettingsSender, ItemsThenTheBlockWithTheirGapsThenTheReadBack)
{
    Rig rig;
    rig.sender.apply({true, 90, 50, 120, false, false});
    EXPECT_TRUE(rig.sent.isEmpty()) << "nothing is written inside the click";
    rig.scheduler.advance(1000);
    const QList<Sent> expected = {
        {0, hex("AA550F0492010100")},  {30, hex("AA550F0492050000")},  {60, hex("AA550F0492025A00")},
        {90, hex("AA550F0492033200")}, {120, hex("AA550F0492047800")}, {170, hex("AA550F098C01015A3278000095")},
    };
    ASSERT_EQ(rig.sent.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.sent[i].atMs, expected[i].atMs);
        // The items' CRC is the codec's; the header, item and value are checked here.
        EXPECT_EQ(rig.sent[i].bytes.left(i < 5 ? 7 : 13), expected[i].bytes.left(i < 5 ? 7 : 13));
    }
    EXPECT_EQ(rig.readBacks, QList<qint64>{170});
}

TEST(AlarmSettingsSender, AFailedWriteEndsTheSendingButNotTheReadBack)
{
    Rig rig;
    rig.failAtWrite = 1;
    rig.sender.apply({true, 90, 50, 120, true, true});
    rig.scheduler.advance(1000);
    EXPECT_EQ(rig.sent.size(), 2);
    EXPECT_EQ(rig.readBacks, QList<qint64>{170});
}

// A second Ok while the first sequence runs: the first is dropped, the
// device gets the newest settings once.
TEST(AlarmSettingsSender, TheNewestSettingsWin)
{
    Rig rig;
    rig.sender.apply({true, 90, 50, 120, false, false});
    rig.scheduler.advance(40);
    rig.sender.apply({false, 88, 45, 130, true, false});
    rig.scheduler.advance(1000);
    ASSERT_EQ(rig.sent.size(), 2 + 6);
    EXPECT_EQ(rig.sent.last().bytes.mid(5, 7), hex("0100582D820100"));
    EXPECT_EQ(rig.readBacks.size(), 1);
}

// Sharing the bed's request queue, the settings wait behind an alarm query
// under way: every alarm item keeps 30 ms from the one before, and a newer
// Ok still wins.
TEST(AlarmSettingsSender, BehindTheBedsOtherRequestsTheItemsKeepTheirSpacing)
{
    platform::VirtualScheduler scheduler;
    platform::StepQueue queue(scheduler);
    QList<qint64> at;
    AlarmSettingsSender sender(queue,
                               [&](const std::vector<uint8_t> &) {
                                   at << scheduler.nowMs();
                                   return true;
                               },
                               {});
    // A query under way: items 2..5 30 ms apart.
    for (int item = 2; item <= 5; ++item)
        queue.then(30, [&] { at << scheduler.nowMs(); });
    scheduler.advance(14);
    sender.apply({true, 90, 50, 120, false, false});
    scheduler.advance(1000);
    ASSERT_EQ(at.size(), 4 + 6);
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 30) << i;

    at.clear();
    sender.apply({true, 90, 50, 120, false, false});
    scheduler.advance(40);
    sender.apply({false, 88, 45, 130, true, false});
    scheduler.advance(1000);
    EXPECT_EQ(at.size(), 2 + 6);
}

} // namespace
} // namespace tl::live
