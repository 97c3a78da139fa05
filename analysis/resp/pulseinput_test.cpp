#include "pulseinput.h"

#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace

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
