/*
 * Checks the threaded reader against a plain loop: oneByOne() parses and filters each line in
 * turn, ahead() collects the same four columns from blocks, and the two results must be equal. A
 * second test destroys the reader early and uses the file position to see that the input was not
 * read to its end.
 */
#include "pulseahead.h"
#include "pulseinput.h"
#include "pulsewave.h"
#include "respdetector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tl::resp;

namespace {

struct Lines {
    std::vector<int32_t> sample, flag, lowPassed, slope;
    bool operator==(const Lines &) const = default;
};

std::FILE *open(const std::string &text)
{
    // fmemopen may refuse a size of zero, so empty input comes from an empty temporary file.
    if (text.empty())
        return std::tmpfile();
    // The stream reads the string's own memory, so text must outlive it.
    return fmemopen(const_cast<char *>(text.data()), text.size(), "r");
}

// The lines as the program read them before: one by one, each filtered.
Lines oneByOne(const std::string &text)
{
    Lines out;
    std::FILE *f = open(text);
    PulseLineReader reader(f);
    PulseFilters filters;
    int32_t sample = 0, flag = 0;
    while (reader.next(sample, flag) >= 1) {
        out.sample.push_back(sample);
        out.flag.push_back(flag);
        out.lowPassed.push_back(filters.lpf20(sample));
        out.slope.push_back(filters.deltaFilter(out.lowPassed.back()));
    }
    std::fclose(f);
    return out;
}

Lines ahead(const std::string &text, size_t blockLines)
{
    Lines out;
    std::FILE *f = open(text);
    {
        PulseReadAhead reader(f, blockLines);
        while (const PulseBlock *b = reader.next()) {
            EXPECT_GT(b->size, 0u);
            // The vectors keep their full length, so only the first b->size entries belong to this
            // block.
            const auto n = static_cast<std::ptrdiff_t>(b->size);
            out.sample.insert(out.sample.end(), b->sample.begin(), b->sample.begin() + n);
            out.flag.insert(out.flag.end(), b->flag.begin(), b->flag.begin() + n);
            out.lowPassed.insert(out.lowPassed.end(), b->lowPassed.begin(), b->lowPassed.begin() + n);
            out.slope.insert(out.slope.end(), b->slope.begin(), b->slope.begin() + n);
        }
    }
    std::fclose(f);
    return out;
}

} // namespace

TEST(PulseReadAhead, GivesTheLinesOfTheReaderOneByOne)
{
    tl::sim::PulseWaveOptions o;
    o.samples = 15000;
    o.offset = 300000;
    std::vector<int> flags(static_cast<size_t>(o.samples), 0);
    // With blocks of 8192 lines this flag falls in the second block, at index 4153.
    flags[12345] = 1;
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"a pulse wave", tl::sim::pulseWaveText(tl::sim::pulseWave(o), flags)},
        // A missing flag keeps the one before; the line after an unreadable
        // sample ends the input.
        {"odd lines", "5 1\n-7\t0\r\n+12345678901 0\n\n  9\n10 0 x 11 0\n"},
        {"no flag at the end", "1 0\n2 1\n3"},
    };
    for (const auto &c : cases) {
        const Lines want = oneByOne(c.text);
        // Blocks of two lines are shorter than both filter windows, so the filter state has to
        // carry over between blocks.
        for (size_t blockLines : {size_t{2}, size_t{8192}})
            EXPECT_TRUE(ahead(c.text, blockLines) == want) << c.name << ", blocks of " << blockLines;
    }
}

TEST(PulseReadAhead, StopsWhenLeftBeforeTheEnd)
{
    tl::sim::PulseWaveOptions o;
    o.samples = 200000;
    const std::string text = tl::sim::pulseWaveText(tl::sim::pulseWave(o));
    std::FILE *f = open(text);
    {
        PulseReadAhead reader(f, 64);
        ASSERT_NE(reader.next(), nullptr);
        ASSERT_NE(reader.next(), nullptr);
    } // must not wait for the rest of the input
    // Two calls to next() let at most seven blocks of 64 be parsed, 448 of the 200000 lines: six
    // slots plus the one released.
    EXPECT_LT(std::ftell(f), static_cast<long>(text.size()));
    std::fclose(f);
}
