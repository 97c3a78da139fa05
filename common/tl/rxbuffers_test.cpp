#include "tl/rxbuffers.h"

#include <QList>
#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(RxBuffers, RingRefusesMoreThanItHoldsAndAssemblyStaysBounded)
{
    RxRing ring;
    EXPECT_FALSE(ring.append(QByteArray(RxRingSize + 1, 'x')));
    EXPECT_EQ(ring.available(), 0);
    ASSERT_TRUE(ring.append(QByteArray(RxRingSize, 'a')));
    RxAssembly assembly;
    assembly.fillFrom(ring);
    EXPECT_EQ(assembly.size(), RxRingSize);
    // Copying stops at the limit; the rest waits in the ring.
    ASSERT_TRUE(ring.append(QByteArray(150, 'b')));
    assembly.fillFrom(ring);
    EXPECT_EQ(assembly.size(), RxAssemblyLimit);
    EXPECT_EQ(ring.available(), 50);
    // Near the limit the assembly starts again rather than overflow.
    assembly.fillFrom(ring);
    EXPECT_EQ(assembly.bytes(), QByteArray(50, 'b'));
}

// A receive the parser has not caught up with resyncs the link: ring and
// assembly are emptied, so bytes already parsed are never parsed again.
TEST(RxBuffers, OverrunEmptiesRingAndAssemblyBeforeTheNewPiece)
{
    RxRing ring;
    RxAssembly assembly;
    QList<QByteArray> seen;
    auto parseNothing = [&] { seen << QByteArray(); };
    feedReceived(ring, assembly, QByteArray(2000, 'a'), parseNothing);
    assembly.fillFrom(ring);
    ASSERT_TRUE(ring.append(QByteArray(1500, 'b'))); // left pending
    feedReceived(ring, assembly, QByteArray(2000, 'c'), [&] {
        assembly.fillFrom(ring);
        seen << assembly.bytes();
    });
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.last(), QByteArray(2000, 'c'));
    EXPECT_EQ(ring.available(), 0);

    // A block larger than the ring arrives in pieces, each parsed.
    int parses = 0;
    ring.reset();
    assembly.clear();
    feedReceived(ring, assembly, QByteArray(7000, 'd'), [&] {
        ++parses;
        assembly.fillFrom(ring);
        assembly.consume(assembly.size());
    });
    EXPECT_EQ(parses, 3);
}

} // namespace
} // namespace tl
