/*
 * Tests the exported C functions from an interval file to the returned record and code. Most tests
 * write rate, count and intervals to a temporary file, run the analysis and check how far it got,
 * since fields belonging to later stages stay zero. The reference test recomputes the time domain
 * in double precision and pins the spectral values.
 */
#include "hrv.h"

#include "tempfolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class HrvFile : public ::testing::Test
{
protected:
    // Each call replaces the same rr.txt, so run one input before writing the next; the temporary
    // stream is closed, and its text flushed, by the end of its statement.
    std::string write(const std::string &text)
    {
        const std::string path = (m_dir / "rr.txt").string();
        std::ofstream(path) << text;
        return path;
    }
    std::string intervals(int fs, const std::vector<int> &v)
    {
        std::string s = std::to_string(fs) + "\n" + std::to_string(v.size()) + "\n";
        for (int x : v)
            s += std::to_string(x) + "\n";
        return write(s);
    }
    int run(const std::string &path, THrvParameter &p)
    {
        // Filled with a non-zero pattern first, so a field that reads 0 afterwards was set by HRV
        // and not left over.
        std::memset(&p, 0x55, sizeof p);
        return HRV(path.c_str(), &p);
    }

    tl::testsupport::TempFolder m_dir{"tl_hrv"};
};

// Intervals around mean with a breathing-band and a slower modulation,
// covering `seconds` at rate fs.
std::vector<int> modulated(int fs, int seconds, double mean, double lfAmp, double hfAmp)
{
    std::vector<int> v;
    double t = 0;
    while (t < seconds) {
        const double x = mean + lfAmp * std::sin(2 * M_PI * 0.1 * t) + hfAmp * std::sin(2 * M_PI * 0.25 * t);
        const int samples = static_cast<int>(std::lround(x * fs / 1000.0));
        v.push_back(samples);
        // Time advances by the rounded interval, the one the file holds, so rounding errors do not
        // pile up.
        t += static_cast<double>(samples) / fs;
    }
    return v;
}

std::vector<int> repeat(int value, int count) { return std::vector<int>(static_cast<size_t>(count), value); }

} // namespace

TEST_F(HrvFile, UnreadableInputIsCodeOneWithAnEmptyRecord)
{
    THrvParameter p;
    EXPECT_EQ(run((m_dir / "missing.txt").string(), p), kHrvUnreadable);
    EXPECT_EQ(p.MeanRR, 0.0f);
    EXPECT_EQ(p.LF_HF, 0.0f);
    EXPECT_EQ(p.Version, 1000);

    // In turn: no number, no count, two intervals where five are announced, rate 0, a negative
    // rate, a negative count, and a rate above kHrvMaxRate.
    for (const char *text : {"abc\n", "1000\n", "1000\n5\n800\n800\n", "0\n3\n800\n800\n800\n",
                             "-4\n3\n800\n800\n800\n", "1000\n-1\n", "99999999\n1\n800\n"})
        EXPECT_EQ(run(write(text), p), kHrvUnreadable) << text;
}

TEST_F(HrvFile, NeedsTwoHundredNinetySeconds)
{
    THrvParameter p;
    EXPECT_EQ(run(intervals(1000, repeat(1000, 289)), p), kHrvTooShort);
    EXPECT_EQ(run(intervals(1000, modulated(1000, 290, 1000, 20, 20)), p), kHrvOk);
    // A count of 0 is readable; its total of 0 samples then falls under the 290 s limit, hence
    // code 2 and not 1.
    EXPECT_EQ(run(intervals(1000, std::vector<int>{}), p), kHrvTooShort);
}

TEST_F(HrvFile, OnlyTheFirstThreeHundredSecondsCount)
{
    auto v = modulated(1000, 300, 900, 20, 20);
    THrvParameter first, longer;
    ASSERT_EQ(run(intervals(1000, v), first), kHrvOk);
    for (int i = 0; i < 100; ++i)
        v.push_back(i % 2 ? 400 : 1500); // wild tail, never looked at
    ASSERT_EQ(run(intervals(1000, v), longer), kHrvOk);
    // Both calls push through the same global filter ring, so equality also needs the first call's
    // samples to leave no trace in the second result.
    EXPECT_EQ(std::memcmp(&first, &longer, sizeof first), 0);
}

TEST_F(HrvFile, IrregularRecordsAreCodeThree)
{
    struct Case {
        const char *name;
        int fs;
        std::vector<int> v;
    };
    std::vector<int> alternating;
    for (int i = 0; i < 300; ++i)
        alternating.push_back(i % 2 ? 1400 : 800);
    // 3000 samples are 20 per minute, and rates up to 24 yield no mean. Alternating 800 and 1400
    // averages 1100, whose limits 880 and 1320 exclude both. 200 samples are 300 per minute, so
    // the mean becomes 270, whose lower limit is 216.
    const std::vector<Case> cases = {
        {"rate of 20 per minute", 1000, repeat(3000, 100)},
        {"half the intervals outside 0.8..1.2 of the mean", 1000, alternating},
        {"rate above 270: 270 taken as the mean interval", 1000, repeat(200, 1500)},
    };
    for (const auto &c : cases) {
        THrvParameter p;
        EXPECT_EQ(run(intervals(c.fs, c.v), p), kHrvIrregular) << c.name;
        EXPECT_EQ(p.MeanRR, 0.0f) << c.name;
        EXPECT_EQ(p.Version, 1000) << c.name;
    }
}

TEST_F(HrvFile, TooManyKnotsIsCodeFourAfterTheTimeDomain)
{
    // 400 per minute at fs 2000: the mean comes back as 270 samples, which
    // the real 300-sample intervals fit, but 2000 of them make too many knots.
    THrvParameter p;
    EXPECT_EQ(run(intervals(2000, repeat(300, 2001)), p), kHrvNoSpline);
    // 300 samples at 2000 per second are 150 ms. The time domain is stored before the spline is
    // built and the powers after it, so only the former is filled.
    EXPECT_FLOAT_EQ(p.MeanRR, 150.0f);
    EXPECT_EQ(p.TP, 0.0f);
}

TEST_F(HrvFile, RateNotAMultipleOfFourStopsAfterTheTimeDomain)
{
    THrvParameter p;
    // The spectrum takes one value every fs / 4 samples, and 250 / 4 is 62.5; rates 200 and 1000
    // give whole steps.
    EXPECT_EQ(run(intervals(250, modulated(250, 300, 850, 20, 20)), p), kHrvRateNotMultiple4);
    EXPECT_NEAR(p.MeanRR, 850, 10);
    EXPECT_GT(p.SDNN, 0.0f);
    EXPECT_EQ(p.TP, 0.0f);
    EXPECT_EQ(p.LF_HF, 0.0f);
    EXPECT_EQ(run(intervals(200, modulated(200, 300, 850, 20, 20)), p), kHrvOk);
    EXPECT_EQ(run(intervals(1000, modulated(1000, 300, 850, 20, 20)), p), kHrvOk);
}

TEST_F(HrvFile, Pnn50CountsOnlyIncreases)
{
    std::vector<int> v;
    for (int i = 0; i < 300; ++i)
        v.push_back(i % 2 ? 1060 : 1000);
    THrvParameter p;
    ASSERT_EQ(run(intervals(1000, v), p), kHrvOk);
    // Intervals rise and fall by 60 ms in turn. The 300 s window ends after 292 of them, with 146
    // rises: 146 / 292 is 0.5, while counting falls as well would give almost 1.
    EXPECT_NEAR(p.pNN50, 0.5, 0.01);
    EXPECT_NEAR(p.MeanRR, 1030, 0.5);
    EXPECT_NEAR(p.RMSSD, 60 * std::sqrt(static_cast<double>(v.size() - 1) / v.size()), 0.1);
}

TEST_F(HrvFile, SpectrumFindsTheModulatedBand)
{
    THrvParameter hf, lf;
    ASSERT_EQ(run(intervals(1000, modulated(1000, 300, 900, 0, 30)), hf), kHrvOk);
    ASSERT_EQ(run(intervals(1000, modulated(1000, 300, 900, 30, 0)), lf), kHrvOk);
    EXPECT_GT(hf.HF, 5 * hf.LF);
    EXPECT_GT(lf.LF, 5 * lf.HF);
    // No bin frequency k / 1024 hits 0.04 or 0.15 exactly, so the inclusive band limits count no
    // bin twice; the tolerance covers the separate rounding of the float sums.
    for (const auto &p : {hf, lf})
        EXPECT_NEAR(p.TP, p.VLF + p.LF + p.HF, 1e-5 * p.TP);
}

TEST_F(HrvFile, RegularRhythmGivesZeroPowersNotNan)
{
    // Nothing varies: the spectral model has nothing to fit.
    for (const int fs : {200, 1000}) {
        THrvParameter p;
        // An interval of fs samples lasts one second, so both rates describe the same 1000 ms
        // rhythm.
        ASSERT_EQ(run(intervals(fs, repeat(fs, 300)), p), kHrvOk) << fs;
        for (const float value : {p.MeanRR, p.SDNN, p.TP, p.VLF, p.LF, p.HF, p.LF_HF})
            EXPECT_TRUE(std::isfinite(value)) << fs;
        EXPECT_EQ(p.MeanRR, 1000.0f);
        EXPECT_EQ(p.SDNN, 0.0f);
        EXPECT_EQ(p.TP, 0.0f) << fs;
        EXPECT_EQ(p.LF_HF, 0.0f) << fs;
    }
}

TEST_F(HrvFile, RatesAboveWhatRecordersSendAreRefused)
{
    THrvParameter p;
    // 10004 is a multiple of 4, so the refusal comes from the rate limit and not from code 5.
    EXPECT_EQ(run(intervals(kHrvMaxRate + 4, repeat(kHrvMaxRate + 4, 300)), p), kHrvUnreadable);
    EXPECT_EQ(run(intervals(5'965'232, repeat(5'965'232, 300)), p), kHrvUnreadable);
    EXPECT_EQ(run(intervals(kHrvMaxRate, modulated(kHrvMaxRate, 300, 900, 20, 20)), p), kHrvOk);
}

TEST(HrvReference, CommittedRecord)
{
    const std::string path = std::string(HRV_TESTDATA) + "/rr_5min_fs1000.txt";
    THrvParameter p;
    ASSERT_EQ(HRV(path.c_str(), &p), kHrvOk);

    // Time domain again, in double precision, from the same file.
    std::ifstream in(path);
    int fs = 0, n = 0;
    in >> fs >> n;
    std::vector<int> v(static_cast<size_t>(n));
    for (int &x : v)
        in >> x;
    int64_t sum = 0;
    size_t used = 0;
    while (sum < 300 * fs)
        sum += v[used++];
    v.resize(used);
    const int mean = calculate_avg_rr(v.data(), static_cast<int>(v.size()), fs);
    std::vector<double> ms;
    for (int x : v)
        if (x >= 4 * mean / 5 && x <= 6 * mean / 5)
            ms.push_back((x * 1000) / fs);
    const double h = static_cast<double>(ms.size());
    double m = 0, sdnn = 0, rmssd = 0, sdsd = 0, nn50 = 0;
    for (double x : ms)
        m += x / h;
    for (size_t i = 0; i < ms.size(); ++i) {
        sdnn += (ms[i] - m) * (ms[i] - m);
        if (i > 0) {
            rmssd += (ms[i] - ms[i - 1]) * (ms[i] - ms[i - 1]);
            // analyse sums (previous - current) - (mean - current), which reduces to previous
            // minus mean: every interval but the last enters, still divided by the full count.
            sdsd += (ms[i - 1] - m) * (ms[i - 1] - m);
            nn50 += ms[i] - ms[i - 1] > 50;
        }
    }
    const auto rel = [](double got, double want) { return std::fabs(got - want) / std::fabs(want); };
    EXPECT_LT(rel(p.MeanRR, m), 1e-5);
    EXPECT_LT(rel(p.SDNN, std::sqrt(sdnn / h)), 1e-5);
    EXPECT_LT(rel(p.RMSSD, std::sqrt(rmssd / h)), 1e-5);
    EXPECT_LT(rel(p.SDSD, std::sqrt(sdsd / h)), 1e-5);
    EXPECT_LT(rel(p.pNN50, nn50 / h), 1e-5);

    // Spectral values of this record, pinned (LF/HF near the 45:25 squared
    // amplitude ratio of its 0.1 Hz and 0.27 Hz modulations).
    const double kTp = 778832.875, kVlf = 78376.5625, kLf = 544584.5, kHf = 155871.84375;
    EXPECT_LT(rel(p.TP, kTp), 1e-5) << p.TP;
    EXPECT_LT(rel(p.VLF, kVlf), 1e-5) << p.VLF;
    EXPECT_LT(rel(p.LF, kLf), 1e-5) << p.LF;
    EXPECT_LT(rel(p.HF, kHf), 1e-5) << p.HF;
    EXPECT_LT(rel(p.LF_HF, kLf / kHf), 1e-5) << p.LF_HF;
    EXPECT_EQ(p.Version, 1000);
}

TEST(HrvLibrary, ExportsEveryRoutine)
{
    void *lib = dlopen(HRV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name :
         {"HRV", "HRV_Parameter_Output", "LPF_Coef", "fft", "ifft", "burg", "Spline3", "LPFilter", "calculate_avg_rr",
          "conjugate_complex", "c_abs", "c_plus", "c_sub", "c_mul", "c_div", "Wn_i"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    const auto *coef = static_cast<const int32_t *>(dlsym(lib, "LPF_Coef"));
    ASSERT_NE(coef, nullptr);
    EXPECT_EQ(coef[214], 1043);
    dlclose(lib);

    THrvParameter a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1000}, b{};
    HRV_Parameter_Output(&a, &b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(sizeof(THrvParameter), 44u);
    // 40 samples at 200 per second are 300 per minute, over 270, so the result is the fixed 270.
    EXPECT_EQ(calculate_avg_rr(std::vector<int>(10, 40).data(), 10, 200), 270);
}
