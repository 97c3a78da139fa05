#include "hrvanalysis.h"

#include <gtest/gtest.h>

#include <vector>

TEST(HrvBands, BinRanges)
{
    // One unit of power in a single bin at a time: which bands count it.
    struct Case {
        int bin;
        float tp, vlf, lf, hf;
    };
    const std::vector<Case> cases = {
        {2, 0, 0, 0, 0},   {3, 1, 1, 0, 0},   {39, 1, 1, 0, 0},  {40, 1, 0, 1, 0},   {152, 1, 0, 1, 0},
        {153, 1, 0, 0, 1}, {408, 1, 0, 0, 1}, {409, 0, 0, 0, 0}, {4095, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        std::vector<double> power(4096, 0.0);
        power[static_cast<size_t>(c.bin)] = 1.0;
        THrvParameter r{};
        tl::hrv::bandPowers(power.data(), r);
        EXPECT_EQ(r.TP, c.tp) << c.bin;
        EXPECT_EQ(r.VLF, c.vlf) << c.bin;
        EXPECT_EQ(r.LF, c.lf) << c.bin;
        EXPECT_EQ(r.HF, c.hf) << c.bin;
    }
}
