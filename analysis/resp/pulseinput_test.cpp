#include "pulseinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

using tl::resp::PulseLineReader;

namespace {

struct Read {
    int count;
    int32_t sample;
    int32_t flag;
};

std::vector<Read> readAll(const std::string &text)
{
    std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (text.empty())
        f = std::tmpfile();
    PulseLineReader reader(f);
    std::vector<Read> out;
    int32_t sample = 0, flag = 0;
    for (;;) {
        const int n = reader.next(sample, flag);
        out.push_back({n, sample, flag});
        if (n < 2)
            break;
    }
    std::fclose(f);
    return out;
}

// The lines next() gives one by one (the sample read), as nextLines()
// stores them.
std::vector<Read> linesOneByOne(const std::string &text)
{
    std::vector<Read> out;
    for (const Read &r : readAll(text)) {
        if (r.count < 1)
            break;
        out.push_back({1, r.sample, r.flag});
    }
    return out;
}

std::vector<Read> linesInBlocks(const std::string &text, size_t capacity)
{
    std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (text.empty())
        f = std::tmpfile();
    PulseLineReader reader(f);
    std::vector<Read> out;
    std::vector<int32_t> sample(capacity), flag(capacity);
    int32_t last = 0, lastFlag = 0;
    for (bool more = true; more;) {
        const size_t n = reader.nextLines(sample.data(), flag.data(), capacity, last, lastFlag, more);
        for (size_t i = 0; i < n; ++i)
            out.push_back({1, sample[i], flag[i]});
    }
    std::fclose(f);
    return out;
}

} // namespace

// Lines read a block at a time are those read one by one: the usual lines
// and every other kind, across the reader's buffer, up to where a line has no
// sample; a missing flag keeps the one before.
TEST(PulseLineReader, LinesInBlocksAreTheLinesOneByOne)
{
    std::string usual;
    for (int i = 0; i < 30000; ++i)
        usual += std::to_string(300000 + (i * 7919) % 65536) + (i % 997 == 5 ? "\t1\n" : "\t0\n");
    const std::string texts[] = {
        usual,
        "12\t0\n-3\t1\r\n  +7 0\n" + usual + "123456789\t0\n5 \t 1\n" + usual + "77\t1\n9",
        usual + "abc\t0\n" + usual,
        "5\t1\n9",
        "",
    };
    for (const std::string &text : texts) {
        const std::vector<Read> want = linesOneByOne(text);
        for (const size_t capacity : {size_t{1}, size_t{7}, size_t{8192}}) {
            const std::vector<Read> got = linesInBlocks(text, capacity);
            ASSERT_EQ(got.size(), want.size()) << capacity;
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].sample, want[i].sample) << i;
                ASSERT_EQ(got[i].flag, want[i].flag) << i;
            }
        }
    }
}

TEST(PulseLineReader, FormattedInputGrammar)
{
    auto r = readAll("12\t0\n-3\t1\r\n  +7 0\n");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].sample, 12);
    EXPECT_EQ(r[1].sample, -3);
    EXPECT_EQ(r[1].flag, 1);
    EXPECT_EQ(r[2].sample, 7);
    EXPECT_EQ(r[3].count, -1);

    // White space of any kind separates: a line without its flag takes the
    // next line's sample as its flag.
    r = readAll("5\n6\t0\n");
    EXPECT_EQ(r[0].count, 2);
    EXPECT_EQ(r[0].flag, 6);
    EXPECT_EQ(r[1].count, 1);
    EXPECT_EQ(r[1].sample, 0);

    // A missing last flag keeps the previous one.
    r = readAll("5\t1\n9");
    EXPECT_EQ(r[1].count, 1);
    EXPECT_EQ(r[1].sample, 9);
    EXPECT_EQ(r[1].flag, 1);

    EXPECT_EQ(readAll("abc\t0\n")[0].count, 0);
    EXPECT_EQ(readAll("-\t0\n")[0].count, 0);
    EXPECT_EQ(readAll("")[0].count, -1);
    EXPECT_EQ(readAll("99999999999\t0\n")[0].sample, INT32_MAX);
}

// Long input, so lines are read both whole inside the buffer and across its
// refills: every number as the careful reading of the grammar gives it.
TEST(PulseLineReader, LongInputWithEveryKindOfNumber)
{
    const char *const numbers[] = {"0",
                                   "7",
                                   "-5",
                                   "+42",
                                   "00000012",
                                   "16777215",
                                   "-16777216",
                                   "123456789",
                                   "2147483647",
                                   "2147483648",
                                   "-2147483649",
                                   "1234567890123456",
                                   "-12345678901234567",
                                   "99999999999999999999999",
                                   "+0",
                                   "-0"};
    const char *const gaps[] = {"\t", " ", "\n", "\r\n", " \t ", "\v", "\f", "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"};
    std::string text;
    std::vector<int32_t> want;
    unsigned state = 7;
    auto pick = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int i = 0; i < 60000; ++i) {
        for (int k = 0; k < 2; ++k) {
            const char *n = numbers[pick(std::size(numbers))];
            text += n;
            text += gaps[pick(std::size(gaps))];
            const long long v = std::strtoll(n, nullptr, 10);
            want.push_back(static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)));
        }
    }
    const auto r = readAll(text);
    ASSERT_EQ(r.size(), want.size() / 2 + 1);
    for (size_t i = 0; i + 1 < r.size(); ++i) {
        ASSERT_EQ(r[i].count, 2) << i;
        ASSERT_EQ(r[i].sample, want[2 * i]) << i;
        ASSERT_EQ(r[i].flag, want[2 * i + 1]) << i;
    }
    EXPECT_EQ(r.back().count, -1);
}
