// The built program, run in a temporary working folder.
#include "motion.h"
#include "pulsewave.h"

#include "childprocess.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder. The program runs inside it, so the relative names in its
// arguments and its log land there, and read() and write() look in the same place.
class RespProgram : public ::testing::Test
{
protected:
    // Runs resp with args in the working folder; returns the exit status.
    int run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{RESP_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const int code = tl::testsupport::runChild(argv, {m_dir.path()}).exitCode;
        // A code outside 0 to 999 becomes -1000, which matches neither 0 nor kExitError, so such a
        // run fails either expectation.
        return code < 0 || code >= 1000 ? -1000 : code;
    }

    std::string read(const std::string &name) const
    {
        // A file that cannot be opened reads as an empty text.
        std::ifstream in(m_dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write(const std::string &name, const std::string &text) const
    {
        ASSERT_TRUE(tl::sim::writeTextFile((m_dir / name).string(), text));
    }
    // The program opens its log with "w", so this holds the last run only.
    std::string log() const { return read("ZVQ_RespLog.txt"); }

    tl::testsupport::TempFolder m_dir{"tl_resp"};
};

std::string lines(int count, const char *line)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += line;
    return s;
}

constexpr int kExitError = 255; // -1

} // namespace

TEST_F(RespProgram, CommandLineErrors)
{
    EXPECT_EQ(run({}), kExitError);
    EXPECT_EQ(log(), "Input Parameter Error!\nPlease Input The Right Parameter: resp.exe input.txt output.txt \n");
    EXPECT_EQ(run({"in.txt"}), kExitError);

    // in.txt does not exist yet. The input is opened before the output, so a failure here leaves
    // no out.txt behind.
    EXPECT_EQ(run({"in.txt", "out.txt"}), kExitError);
    EXPECT_EQ(log(), "can not open the file in.txt\n");
    EXPECT_FALSE(fs::exists(m_dir / "out.txt"));

    write("in.txt", "1\t0\n");
    EXPECT_EQ(run({"in.txt", "no/such/folder/out.txt"}), kExitError);
    EXPECT_EQ(log(), "can not open the file no/such/folder/out.txt\n");
}

TEST_F(RespProgram, LineCounts)
{
    struct Case {
        int samples;
        std::string output;
    };
    // A line is due every 200 samples: 199 give none, 400 give two. Both wait in the delay until
    // the end of input flushes them, and are 0 because the first measurement comes at sample 2000.
    for (const Case &c : {Case{0, ""}, Case{199, ""}, Case{400, "0\n0\n"}}) {
        write("ppg_dat1.txt", lines(c.samples, "100\t0\n"));
        EXPECT_EQ(run({"ppg_dat1.txt", "resp_dat1.txt"}), 0) << c.samples;
        EXPECT_EQ(read("resp_dat1.txt"), c.output) << c.samples;
        EXPECT_EQ(log(), "Analyze Finish!!!\n");
    }
}

TEST_F(RespProgram, BadFlagStopsWithTheLinesWrittenSoFar)
{
    tl::sim::PulseWaveOptions o;
    o.samples = 20000;
    std::vector<int> flags(static_cast<size_t>(o.samples), 0);
    flags[13000] = 2;
    write("in.txt", tl::sim::pulseWaveText(tl::sim::pulseWave(o), flags));
    // A window needs 4800 samples of intervals, so the first success comes at sample 6000. The
    // delay then holds 29 lines; filling the newest 27 leaves two zeros in front.
    EXPECT_EQ(run({"in.txt", "out.txt"}), kExitError);
    EXPECT_EQ(log(), "Dimming Flag Error!!!\n");
    // 65 whole seconds went in and 59 were still held in the delay; the first
    // measurement had back-filled the seconds its window covered.
    EXPECT_EQ(read("out.txt"), "0\n0\n15\n15\n15\n15\n");
}

TEST_F(RespProgram, TenMinuteGoldenOutput)
{
    // Ten minutes of a 24-bit level wave at 15 breaths per minute, with a
    // restart at five minutes.
    tl::sim::PulseWaveOptions o;
    o.samples = 10 * 60 * 200;
    o.offset = 4000000;
    o.seed = 5;
    std::vector<int> flags(static_cast<size_t>(o.samples), 0);
    flags[60000] = 1;
    write("in.txt", tl::sim::pulseWaveText(tl::sim::pulseWave(o), flags));
    // Asserted, so a failed run cannot overwrite the golden file below.
    ASSERT_EQ(run({"in.txt", "out.txt"}), 0);
    const std::string out = read("out.txt");
    const fs::path golden = fs::path(RESP_TESTDATA) / "resp_golden_10min.txt";
    // With the variable set, the file is rewritten before it is read, so the output is compared
    // with itself.
    if (std::getenv("TL_UPDATE_GOLDEN"))
        tl::sim::writeTextFile(golden.string(), out);
    std::ifstream in(golden, std::ios::binary);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(out, want.str());
}
