/*
 * Checks that the minimum, maximum and null flag a pyramid gives for a range of samples equal
 * those of a plain scan over the same points. Ranges are half-open, and the expected span comes
 * from one helper that reads the series directly. The tests fill a series, call build or append,
 * and only then query, because the pyramid has to take in each change to the series first. The
 * generators have fixed seeds, so a failing range comes back on the next run.
 */
#include "charts/render/minmaxpyramid.h"

#include "charts/model/sampleseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace tl::charts;

namespace {

// Scans first up to but not including last. An empty range returns the span untouched, so the
// comparisons rely on a new span having any and hasNull false.
MinMaxPyramid::Span bruteForce(const SampleSeries &s, int first, int last)
{
    MinMaxPyramid::Span span;
    for (int i = first; i < last; ++i) {
        if (s.isNull(i)) {
            span.hasNull = true;
            continue;
        }
        // The first value seeds both bounds, so a new span's own min and max never enter the
        // result. With 97 then 90 the span goes from 97..97 to 90..97.
        if (!span.any) {
            span.min = span.max = s.y(i);
            span.any = true;
        }
        span.min = std::min(span.min, s.y(i));
        span.max = std::max(span.max, s.y(i));
    }
    return span;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct PyramidCase {
    const char *name;
    int count;
    int kind; // 0 constant, 1 step, 2 random with nulls
};

class PyramidTest : public ::testing::TestWithParam<PyramidCase>
{
};

} // namespace

// Every range answered from the pyramid equals a plain scan of the points,
// including the null flags that make a bucket a break.
TEST_P(PyramidTest, QueryEqualsBruteForce)
{
    const PyramidCase c = GetParam();
    std::mt19937 rng(1234);
    SampleSeries s;
    for (int i = 0; i < c.count; ++i) {
        const tl::MsTime t = i * 1000;
        // The step falls a third of the way in: 172'801 / 3 is 57'600, so points 0 to 57'599 are
        // 90 and the rest 97.
        if (c.kind == 0)
            s.addPoint(t, 95.0);
        else if (c.kind == 1)
            s.addPoint(t, i < c.count / 3 ? 90.0 : 97.0);
        else if (rng() % 97 == 0)
            s.addNull(t);
        else
            s.addPoint(t, double(rng() % 1000) / 10.0);
    }
    MinMaxPyramid pyramid;
    pyramid.build(s);
    ASSERT_TRUE(pyramid.isBuiltFor(s));

    // Per pixel column of a 1000-column chart, then random ranges.
    std::vector<std::pair<int, int>> ranges;
    // Each column ends where the next begins, so together they cover the series once. With 15
    // points most columns are empty: column 66 gives 0..0 and column 67 gives 1..1, while column
    // 66's end at 67 * 15 / 1000 = 1 makes it 0..1.
    for (int col = 0; col < 1000; ++col)
        ranges.emplace_back(int(int64_t(c.count) * col / 1000), int(int64_t(c.count) * (col + 1) / 1000));
    for (int k = 0; k < 500; ++k) {
        // The modulus is count + 1 so that count itself can be drawn as an exclusive end. Two
        // equal draws make an empty range, which must also match.
        int a = int(rng() % uint32_t(c.count + 1));
        int b = int(rng() % uint32_t(c.count + 1));
        ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
    ranges.emplace_back(0, c.count);
    for (const auto &[a, b] : ranges) {
        const auto want = bruteForce(s, a, b);
        const auto got = pyramid.query(a, b);
        ASSERT_EQ(got.any, want.any) << a << ".." << b;
        ASSERT_EQ(got.hasNull, want.hasNull) << a << ".." << b;
        // Bounds mean something only when a value was found. Exact equality holds because minimum
        // and maximum pick stored values and compute nothing new.
        if (want.any) {
            ASSERT_EQ(got.min, want.min) << a << ".." << b;
            ASSERT_EQ(got.max, want.max) << a << ".." << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PyramidTest,
                         ::testing::Values(PyramidCase{"constant", 28'800, 0}, PyramidCase{"step", 172'801, 1},
                                           PyramidCase{"random", 50'003, 2}, PyramidCase{"short", 15, 2},
                                           // Series and level 0 past the size kept in huge pages.
                                           PyramidCase{"huge", 600'007, 2}, PyramidCase{"leaf", 16, 2}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(PyramidTest, AllNullBlocksHoldNoValue)
{
    SampleSeries s;
    for (int i = 0; i < 64; ++i)
        s.addNull(tl::MsTime(i));
    s.addPoint(tl::MsTime(64), 5.0);
    MinMaxPyramid pyramid;
    pyramid.build(s);
    const auto gap = pyramid.query(0, 64);
    EXPECT_FALSE(gap.any);
    EXPECT_TRUE(gap.hasNull);
    // One value joins 64 nulls. If the nulls counted as zero, the minimum would be 0 instead of 5.
    const auto tail = pyramid.query(0, 65);
    EXPECT_TRUE(tail.any);
    EXPECT_EQ(tail.min, 5.0);
}

// A pyramid grown point by point and piece by piece, as a live chart grows,
// answers every range as a plain scan does at every step.
TEST(PyramidTest, AppendedPiecesAnswerLikeAScan)
{
    std::mt19937 rng(99);
    SampleSeries s;
    MinMaxPyramid pyramid;
    int t = 0;
    for (int step = 0; step < 300; ++step) {
        // Single points first, so the pyramid passes through every small size, then pieces of 0 to
        // 69 points. A piece of 0 makes append run with nothing new.
        const int piece = step < 100 ? 1 : int(rng() % 70);
        for (int k = 0; k < piece; ++k, ++t) {
            if (rng() % 53 == 0)
                s.addNull(t);
            else
                s.addPoint(tl::MsTime(t), double(rng() % 1000) / 10.0);
        }
        pyramid.append(s);
        ASSERT_TRUE(pyramid.isBuiltFor(s));
        for (int k = 0; k < 20; ++k) {
            const int a = int(rng() % uint32_t(s.count() + 1));
            const int b = int(rng() % uint32_t(s.count() + 1));
            const auto want = bruteForce(s, std::min(a, b), std::max(a, b));
            const auto got = pyramid.query(std::min(a, b), std::max(a, b));
            ASSERT_EQ(got.any, want.any);
            ASSERT_EQ(got.hasNull, want.hasNull);
            if (want.any) {
                ASSERT_EQ(got.min, want.min);
                ASSERT_EQ(got.max, want.max);
            }
        }
    }
    // A cleared series (a sweep starting over) is taken in anew.
    s.clear();
    // The count drops to 1, so append cannot carry on from where it stopped. The old values ran up
    // to 99.9, and one left behind could show as a maximum above 3.
    s.addPoint(tl::MsTime(0), 3.0);
    pyramid.append(s);
    EXPECT_TRUE(pyramid.isBuiltFor(s));
    EXPECT_EQ(pyramid.query(0, 1).max, 3.0);
}

// A pyramid built again (each Draw does) over a shorter, then a longer
// series keeps nothing of the earlier one in its reused levels.
TEST(PyramidTest, RebuiltForOtherSeriesAnswersForThem)
{
    std::mt19937 rng(7);
    auto series = [&](int count, double base) {
        SampleSeries s;
        for (int i = 0; i < count; ++i) {
            if (rng() % 41 == 0)
                s.addNull(i);
            else
                s.addPoint(tl::MsTime(i), base + double(rng() % 100));
        }
        return s;
    };
    // The bases keep the values apart: 500 to 599, 0 to 99 and 200 to 299. A block left from the
    // first series would therefore push a maximum in the second far above 99.
    const SampleSeries first = series(40'000, 500.0), shorter = series(9'000, 0.0), longer = series(70'001, 200.0);
    MinMaxPyramid pyramid;
    for (const SampleSeries *s : {&first, &shorter, &longer}) {
        pyramid.build(*s);
        ASSERT_TRUE(pyramid.isBuiltFor(*s));
        for (int k = 0; k < 300; ++k) {
            const int a = int(rng() % uint32_t(s->count() + 1));
            const int b = int(rng() % uint32_t(s->count() + 1));
            const auto want = bruteForce(*s, std::min(a, b), std::max(a, b));
            const auto got = pyramid.query(std::min(a, b), std::max(a, b));
            ASSERT_EQ(got.any, want.any);
            ASSERT_EQ(got.hasNull, want.hasNull);
            if (want.any) {
                ASSERT_EQ(got.min, want.min);
                ASSERT_EQ(got.max, want.max);
            }
        }
        // The random ranges may never span the whole series, so that one is asked for by itself.
        const auto all = pyramid.query(0, s->count());
        EXPECT_EQ(all.min, bruteForce(*s, 0, s->count()).min);
    }
}
