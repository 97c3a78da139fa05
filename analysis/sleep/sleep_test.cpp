/*
 * Exercises the sleep library through whole motion files, through single samples and commands, and
 * through bare epoch arrays. In the file tests a text goes to disk, Nollispe reads it, and the
 * caller's record takes the result. Direct feeding works on the globals Acc_RawDat and Acc_Res
 * instead, so those tests first send a 0xFFFE triple to reset, then samples, then a 0xFFFF triple
 * to stage what was gathered. Ten samples make a second and 60 seconds an epoch, so 600 samples
 * give one epoch. The last test loads the shared object and checks its symbols and record layout.
 */
#include "motion.h"
#include "nollispe.h"
#include "sleepanalyzer.h"

#include "tempfolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so m_dir is not shared between tests.
class SleepFile : public ::testing::Test
{
protected:
    std::string file(const std::string &name, const std::string &text)
    {
        const std::string path = (m_dir / name).string();
        // EXPECT rather than ASSERT: the fatal form returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(tl::sim::writeTextFile(path, text));
        return path;
    }

    // Runs the library on text and returns its result and record.
    int run(const std::string &text, TSleepStateResult &res)
    {
        // Zeroing comes first so that bytes the library leaves untouched have a known value; the
        // memcmp in the CR LF test depends on it.
        std::memset(&res, 0, sizeof res);
        // The temporary path string lives until the end of the full expression, so its c_str()
        // stays valid throughout the call.
        return Nollispe(file("motion.txt", text).c_str(), &res);
    }

    tl::testsupport::TempFolder m_dir{"tl_sleep"};
};

std::string still(int lines)
{
    return tl::sim::motionText(lines, [](int) { return 0; });
}

} // namespace

TEST_F(SleepFile, NeedsEighteenThousandSamples)
{
    TSleepStateResult res;
    res.Len = 99;
    // 17999 samples give 1799 whole seconds and so only 29 full epochs; one more line completes
    // the 30th.
    EXPECT_EQ(run(still(17999), res), -1);
    EXPECT_EQ(res.Error_Code, 2);
    EXPECT_EQ(res.Len, 0);

    EXPECT_EQ(run(still(18000), res), 0);
    EXPECT_EQ(res.Error_Code, 0);
    EXPECT_EQ(res.Len, 30);
}

// Calls Nollispe directly, because run would create the file first.
TEST_F(SleepFile, MissingFileIsErrorOne)
{
    TSleepStateResult res;
    std::memset(&res, 0, sizeof res);
    EXPECT_EQ(Nollispe((m_dir / "none.txt").c_str(), &res), -1);
    EXPECT_EQ(res.Error_Code, 1);
}

// With constant input the middle of the baseline window equals its mean, so each magnitude and
// each epoch is 0, below both the activity and the restless limits.
TEST_F(SleepFile, ConstantInputIsAllRestful)
{
    TSleepStateResult res;
    ASSERT_EQ(run(still(36000), res), 0);
    EXPECT_EQ(res.Len, 60);
    EXPECT_EQ(res.Restful_Time, 60);
    EXPECT_EQ(res.Awake_Time + res.Restless_Time, 0);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(res.Ressult[i], 0) << i;
}

TEST_F(SleepFile, MovementMakesAwakeAndRestlessEpochs)
{
    // Minutes 20..34 thrashing, minute 50 a light stir.
    const auto amp = [](int s) {
        const int minute = s / 60;
        return minute >= 20 && minute < 35 ? 2000 : minute == 50 ? 6 : 0;
    };
    TSleepStateResult res;
    ASSERT_EQ(run(tl::sim::motionText(80 * 600, amp), res), 0);
    ASSERT_EQ(res.Len, 80);
    EXPECT_EQ(res.Ressult[10], 0);
    EXPECT_EQ(res.Ressult[25], 2);
    // A single raised minute vanishes in the median of five and cannot open a bout, but its raw
    // epoch is still compared with the restless limit of 100, hence stage 1 and not 2.
    EXPECT_EQ(res.Ressult[50], 1);
    EXPECT_EQ(res.Ressult[70], 0);
    EXPECT_EQ(res.Awake_Time + res.Restless_Time + res.Restful_Time, 80);
}

TEST_F(SleepFile, CommentsShortLinesAndUnendedLastLineAreNotCounted)
{
    // None of these four lines is a sample: a comment, a blank line, two numbers only, and a third
    // number followed by a note instead of the line end.
    std::string extra = "# x\ty\tz\n\n1\t2\n12\t13\t14 # note\n";
    TSleepStateResult res;
    // The closing 1, 2, 3 has no line end. Counting it, or a line of extra, would reach 18000 and
    // turn the expected error into a success.
    EXPECT_EQ(run(extra + still(17999) + extra + "1\t2\t3", res), -1);
    EXPECT_EQ(res.Error_Code, 2);
    EXPECT_EQ(run(extra + still(18000) + extra, res), 0);
    EXPECT_EQ(res.Len, 30);
}

TEST_F(SleepFile, CrLfFileEqualsItsLfTwin)
{
    const auto amp = [](int s) { return s / 60 >= 10 && s / 60 < 17 ? 3000 : (s / 60) % 5 == 1 ? 8 : 0; };
    TSleepStateResult lf, crlf;
    ASSERT_EQ(run(tl::sim::motionText(40 * 600, amp, false, 9), lf), 0);
    ASSERT_EQ(run(tl::sim::motionText(40 * 600, amp, true, 9), crlf), 0);
    // Compares the whole record byte by byte, including what lies behind the stages; this works
    // because run zeroes both records.
    EXPECT_EQ(std::memcmp(&lf, &crlf, sizeof lf), 0);
    // Guards against two records that agree only because nothing was detected.
    EXPECT_GT(lf.Awake_Time, 0);
}

TEST_F(SleepFile, SampleValuesSpellingCommandsAreMotion)
{
    // The two triples equal the reset and finish commands of Trebbick_Interface. The still lines
    // add up to 17999, so dropping both triples would leave the file too short, and a reset at the
    // first would leave only 15 epochs.
    std::string text = still(9000) + "65534\t65534\t65534\n" + still(4000) + "65535\t65535\t65535\n" + still(4999);
    TSleepStateResult res;
    EXPECT_EQ(run(text, res), 0);
    EXPECT_EQ(res.Len, 30);
}

TEST_F(SleepFile, NumbersAccumulateSixteenBitsFromAnyCharacter)
{
    // A space is a digit of value ' ' - '0' = -16; a third tab is -39.
    Trebbick_Interface(0xFFFE, 0xFFFE, 0xFFFE);
    int32_t count = 0;
    ASSERT_EQ(readfile_operate(file("m.txt", "1 \t70000\t5\t\n").c_str(), &count), 0);
    EXPECT_EQ(count, 1);
    // Each character c turns the number n into n * 10 + (c - '0'), kept to 16 bits: '1' then a
    // space gives 10 - 16 = -6, which wraps to 65530.
    EXPECT_EQ(Acc_RawDat[0], 65536 + 10 - 16);
    EXPECT_EQ(Acc_RawDat[1], 70000 - 65536);
    // The third number runs up to the line end, so the tab after the 5 is taken in as a digit: 5 *
    // 10 - 39 = 11.
    EXPECT_EQ(Acc_RawDat[2], 50 - 39);
}

TEST(SleepStaging, BoutsRestlessAndRestful)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> epochs;
        std::vector<uint8_t> stages;
    };
    std::vector<Case> cases;
    {
        // Active epochs 10..12 start a bout at 3, which reaches back to 0.
        Case c{"bout near the start", std::vector<uint32_t>(60, 0), std::vector<uint8_t>(60, 0)};
        // The median keeps 10..12, and the ten-epoch look-ahead first counts three active epochs
        // at 3. A start below 5 is moved to 0, while the end is searched back to the last raw
        // epoch above 999, which is 12.
        for (int i = 10; i <= 12; ++i)
            c.epochs[i] = 5000;
        for (int i = 0; i <= 12; ++i)
            c.stages[i] = 2;
        cases.push_back(c);
    }
    {
        // A bout still open within the last five counted epochs runs to the end.
        Case c{"bout near the end", std::vector<uint32_t>(60, 0), std::vector<uint8_t>(60, 0)};
        // With 60 epochs there are 51 counts. The bout opens at 43 and is still open at 50, which
        // is above 51 - 5, so its end becomes 59; its start moves forward to 50.
        for (int i = 50; i <= 53; ++i)
            c.epochs[i] = 5000;
        for (int i = 50; i < 60; ++i)
            c.stages[i] = 2;
        cases.push_back(c);
    }
    {
        // The restless limit is exclusive: 101 is above 100 and becomes stage 1, while 100 stays
        // 0.
        Case c{"101 restless, 100 restful", std::vector<uint32_t>(30, 0), std::vector<uint8_t>(30, 0)};
        c.epochs[7] = 101;
        c.stages[7] = 1;
        c.epochs[8] = 100;
        cases.push_back(c);
    }
    for (const auto &c : cases) {
        TSleepStateResult res;
        std::memset(&res, 0, sizeof res);
        tl::sleep::stageEpochs(c.epochs.data(), static_cast<int>(c.epochs.size()), res);
        EXPECT_EQ(res.Len, c.epochs.size()) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(res.Ressult, res.Ressult + c.epochs.size()), c.stages) << c.name;
        // The expected times are tallied from the expected stages, so a case needs no separate
        // totals.
        int awake = 0, restless = 0;
        for (uint8_t s : c.stages) {
            awake += s == 2;
            restless += s == 1;
        }
        EXPECT_EQ(res.Awake_Time, awake) << c.name;
        EXPECT_EQ(res.Restless_Time, restless) << c.name;
        EXPECT_EQ(res.Restful_Time, c.epochs.size() - awake - restless) << c.name;
    }
}

TEST(SleepStaging, MoreThanAHundredBoutsAreAllStaged)
{
    const int bouts = 130;
    // The 20 leading epochs and the 40 in the tail keep the first and last bouts away from the
    // rules that stretch a bout to the edges. The size, 2640, stays within the 2880 that
    // stageEpochs can hold.
    std::vector<uint32_t> v(bouts * 20 + 40, 0);
    for (int b = 0; b < bouts; ++b)
        for (int i = 0; i < 3; ++i)
            v[20 + b * 20 + i] = 5000;
    TSleepStateResult res;
    std::memset(&res, 0, sizeof res);
    tl::sleep::stageEpochs(v.data(), static_cast<int>(v.size()), res);
    // Bouts lie 20 epochs apart, so the counts fall to zero between them and each bout shrinks
    // back to its own three epochs.
    EXPECT_EQ(res.Awake_Time, bouts * 3);
    EXPECT_EQ(res.Ressult[20 + (bouts - 1) * 20 + 1], 2);
}

TEST(SleepStaging, FewerThanTenEpochsOnlySetsTheLength)
{
    // High values make the early return visible: if these epochs were staged, the times could not
    // stay 0.
    const uint32_t v[9] = {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000};
    TSleepStateResult res;
    std::memset(&res, 0, sizeof res);
    tl::sleep::stageEpochs(v, 9, res);
    EXPECT_EQ(res.Len, 9);
    EXPECT_EQ(res.Awake_Time + res.Restless_Time + res.Restful_Time, 0);
}

TEST(SleepInterface, DirectFeedStopsStoringAt2880Epochs)
{
    Trebbick_Interface(0xFFFE, 0xFFFE, 0xFFFE);
    EXPECT_EQ(Acc_RawDat[0], 0xFFFE);
    // One epoch more than the buffer holds; the surplus is dropped, so Len stays at 2880.
    for (int i = 0; i < 2881 * 600; ++i)
        Trebbick_Interface(100, 200, 300);
    Trebbick_Interface(0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(Acc_Res.Len, 2880);
    EXPECT_EQ(Acc_Res.Restful_Time, 2880);

    // The reset command clears the whole record.
    Trebbick_Interface(0xFFFE, 0xFFFE, 0xFFFE);
    EXPECT_EQ(Acc_Res.Len, 0);
    EXPECT_EQ(Acc_Res.Restful_Time, 0);
}

TEST(SleepInterface, ShortDirectFeedIsRefusedByLength)
{
    Trebbick_Interface(0xFFFE, 0xFFFE, 0xFFFE);
    for (int i = 0; i < 5 * 600; ++i)
        Trebbick_Interface(1, 2, 3);
    Trebbick_Interface(0xFFFF, 0xFFFF, 0xFFFF);
    // Five epochs are below the ten that staging needs, so only the length is set.
    EXPECT_EQ(Acc_Res.Len, 5);
    EXPECT_EQ(Acc_RawDat[2], 0xFFFF);
}

// On the first axis a full window holds one INT32_MAX and ten INT32_MIN, with a mean of
// -1757032075. When the maximum is in the middle, the difference is 3904515722, beyond a signed
// 32-bit number.
TEST(SleepInterface, FullThirtyTwoBitSamplesAreMotionWithoutOverflow)
{
    // Only the C entry can carry such values; the baseline subtraction must
    // not overflow (the sanitizer builds check it).
    Trebbick_Interface(0xFFFE, 0xFFFE, 0xFFFE);
    for (int i = 0; i < 40 * 600; ++i) {
        // One second in eleven at the top, the rest at the bottom: the
        // middle of the baseline window sits far from the window's mean.
        const int32_t v = (i / 10) % 11 == 0 ? INT32_MAX : INT32_MIN;
        Trebbick_Interface(v, -v - 1, v);
    }
    Trebbick_Interface(0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(Acc_Res.Len, 40);
    // Pins no particular stage, only that the three times together cover the 40 epochs.
    EXPECT_EQ(Acc_Res.Awake_Time + Acc_Res.Restless_Time + Acc_Res.Restful_Time, 40);
    Trebbick_Interface(0xFFFE, 0xFFFE, 0xFFFE);
}

TEST(SleepLibrary, ExportsAndResultLayout)
{
    EXPECT_EQ(offsetof(TSleepStateResult, Len), 2u);
    EXPECT_EQ(offsetof(TSleepStateResult, Restful_Time), 8u);
    // The stages start at offset 10 and end at 2890; two more bytes bring the record to 2892.
    EXPECT_EQ(offsetof(TSleepStateResult, Ressult) + kSleepMaxEpochs, 2890u);
    EXPECT_EQ(sizeof(TSleepStateResult), 2892u);

    // RTLD_NOW resolves function references at load time, so an unresolved one fails here and not
    // at a later call.
    void *lib = dlopen(NOLLISPE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : {"Nollispe", "Trebbick_Interface", "readfile_operate", "Acc_Res", "Acc_RawDat"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Nothing of the C++ inside leaks out.
    EXPECT_EQ(dlsym(lib, "_ZN2tl5sleep11stageEpochsEPKjiR17TSleepStateResult"), nullptr);

    Dl_info info;
    void *entry = nullptr;
    // dladdr1 with RTLD_DL_SYMENT yields the ELF symbol entry, whose st_size is the size the
    // library publishes for Acc_Res. The entry lies in the loaded library, so it is read before
    // dlclose.
    ASSERT_NE(dladdr1(dlsym(lib, "Acc_Res"), &info, &entry, RTLD_DL_SYMENT), 0);
    const auto *sym = static_cast<const ElfW(Sym) *>(entry);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->st_size, 2892u);
    dlclose(lib);
}
