// The process-wide ring must start empty here: no other test of the analysis
// test program calls LPFilter(), and CTest runs each case in a process of
// its own.
#include "numeric.h"

#include <gtest/gtest.h>

TEST(LPFilter, ProcessRingPassesFirst428InputsThenFilters)
{
    for (int i = 0; i < 428; ++i)
        ASSERT_EQ(LPFilter(static_cast<float>(i)), static_cast<float>(i));
    // The 429th call filters the ramp 0..428: symmetric taps give its centre.
    EXPECT_NEAR(LPFilter(428.0f), 214.0f, 214.0f * 1e-5f);
    // The ring carries on: a constant settles once it fills the ring.
    float out = 0;
    for (int i = 0; i < 429; ++i)
        out = LPFilter(-77.0f);
    EXPECT_NEAR(out, -77.0f, 77.0f * 1e-5f);
}
