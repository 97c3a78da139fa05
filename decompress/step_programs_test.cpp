// Runs the built Quillart and Dravenwy programs in a temporary folder and
// checks their exit codes, texts and output files.
#include "kv71generator.h"
#include "steps.h"

#include "childprocess.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tl::sim::kv71;
using Bytes = std::vector<uint8_t>;

namespace {

using ProgramRun = tl::testsupport::ChildResult;

// Gives each test a fresh temporary folder with a "work" folder inside, where the programs run.
// Listing that folder shows exactly what a test and its programs left behind.
class StepPrograms : public ::testing::Test
{
protected:
    StepPrograms() : m_work(m_dir / "work") { fs::create_directory(m_work); }

    // Runs a program with an argument vector in the work folder.
    ProgramRun run(const char *program, const std::vector<std::string> &args)
    {
        // The program path takes the place of argv[0], so the first entry of args is the input
        // file and the second the output.
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        // The child runs in m_work, so relative names in args, and the default names, mean files
        // there.
        return tl::testsupport::runChild(argv, {m_work, tl::testsupport::ChildOptions::Output::Capture});
    }
    ProgramRun quillart(const std::vector<std::string> &args) { return run(TL_QUILLART_PATH, args); }
    ProgramRun dravenwy(const std::vector<std::string> &args) { return run(TL_DRAVENWY_PATH, args); }

    // Replaces a file of the same name. The stream closes on return, so a program started next
    // sees all the bytes.
    void write(const std::string &name, const Bytes &bytes)
    {
        std::ofstream f(m_work / name, std::ios::binary);
        f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened gives an empty vector, so a missing output shows up as a failed
    // comparison with the expected bytes.
    static Bytes read(const fs::path &path)
    {
        std::ifstream f(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    Bytes workFile(const std::string &name) const { return read(m_work / name); }
    // Lists folders as well as files, without going into them. A temporary file left by a program
    // would appear here under its random suffix.
    std::set<std::string> workFiles() const
    {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(m_work))
            names.insert(e.path().filename().string());
        return names;
    }

    // Must stay above m_work: members are initialised in the order they are declared, and m_work
    // is built from this path.
    tl::testsupport::TempFolder m_dir{"tl_steps"};
    fs::path m_work;
};

// Builds the text Quillart should print for a good record by walking its blocks, independently of
// the step code.
std::string quillartLog(const GeneratedRecord &r)
{
    std::string log;
    size_t at = 64;
    // A record of just the 64-byte head skips the loop and leaves the closing line alone.
    while (at + 6 <= r.compressed.size()) {
        // The length follows the two tag bytes, low byte first. The top byte is widened to
        // unsigned before the shift so it cannot reach the sign bit of an int.
        const uint32_t l = r.compressed[at + 2] | (r.compressed[at + 3] << 8) | (r.compressed[at + 4] << 16)
                           | (uint32_t(r.compressed[at + 5]) << 24);
        log += "Log: Read 60Seg Huffman Data: " + std::to_string(l) + " \n";
        at += 6 + l;
    }
    return log + "Log: ****---- Record_Huffman file is ok !   ****--- \n";
}

// A small valid night: 60 seconds of the snore channel.
GeneratedRecord smallNight()
{
    GeneratorOptions o;
    // A fixed seed keeps the record the same from call to call and run to run.
    o.seed = 42;
    // One block, the smallest amount above zero that the programs accept; it also keeps the
    // truncation sweep short.
    o.seconds = 60;
    o.snore = true;
    o.escape = EscapeChoice::Always;
    return generateRecord(o);
}

} // namespace

TEST_F(StepPrograms, GeneratedNightsRoundTripThroughBothPrograms)
{
    struct Case {
        uint64_t seed;
        uint32_t seconds;
        bool snore;
        EscapeChoice escape;
        uint32_t pulseBase;
    };
    // The seconds are multiples of 60, as both programs demand; 600 gives ten blocks and 180 gives
    // three.
    const Case cases[] = {
        {1, 600, false, EscapeChoice::Random, 0x400000},
        {2, 300, true, EscapeChoice::Random, 0},
        {3, 240, false, EscapeChoice::Always, 0xFFFF00}, // running sum wraps at 2^24
        {4, 180, false, EscapeChoice::Never, 0x000100},
    };
    // Collected over all cases and tested after the loop, since no single record has to show every
    // variant.
    std::set<int> paddings;
    bool sawEscape = false;
    for (const Case &c : cases) {
        GeneratorOptions o;
        o.seed = c.seed;
        o.seconds = c.seconds;
        o.snore = c.snore;
        o.escape = c.escape;
        o.pulseBase = c.pulseBase;
        const GeneratedRecord r = generateRecord(o);
        for (uint8_t u : r.paddings)
            paddings.insert(u);
        for (bool e : r.escapes)
            sawEscape = sawEscape || e;

        write("000.DAT", r.compressed);
        const ProgramRun q = quillart({"000.DAT", "000t.DAT"});
        ASSERT_EQ(q.exitCode, 0) << q.output;
        EXPECT_EQ(q.output, quillartLog(r));
        // An assertion, not an expectation, because the next program reads this file and its
        // result would mean little after a mismatch.
        ASSERT_EQ(workFile("000t.DAT"), r.delta) << "seed " << c.seed;

        // The decompressed recording replaces the split one, as the import does.
        const ProgramRun d = dravenwy({"000t.DAT", "000.DAT"});
        ASSERT_EQ(d.exitCode, 0) << d.output;
        // Dravenwy prints nothing when it succeeds.
        EXPECT_EQ(d.output, "");
        ASSERT_EQ(workFile("000.DAT"), r.raw) << "seed " << c.seed;
        // 000.DAT existed before this run, so the exact list also shows that the old target was
        // replaced and both temporary files are gone.
        EXPECT_EQ(workFiles(), (std::set<std::string>{"000.DAT", "000t.DAT"}));
    }
    EXPECT_TRUE(sawEscape);
    // Guards the coverage of the test itself: if the seeds stopped giving varied padding, the
    // round trips could pass while trying little.
    EXPECT_GE(paddings.size(), 6u);
}

TEST_F(StepPrograms, DefaultFileNamesAndAnEmptyRecording)
{
    GeneratorOptions o;
    // Zero is a multiple of 60, so both programs accept it and run their loops no times.
    o.seconds = 0;
    const GeneratedRecord r = generateRecord(o);
    ASSERT_EQ(r.compressed.size(), 64u);
    write("Record_03_DeltaToHuffman.DAT", r.compressed);
    const ProgramRun q = quillart({});
    EXPECT_EQ(q.exitCode, 0);
    EXPECT_EQ(q.output, "Log: ****---- Record_Huffman file is ok !   ****--- \n");
    // With no blocks each stage is just the copied head, so all three files are equal.
    EXPECT_EQ(workFile("Record_04_HuffmanToDelta.DAT"), r.compressed);
    const ProgramRun d = dravenwy({});
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_EQ(workFile("Record_05_DeltaToRaw.DAT"), r.compressed);
}

TEST_F(StepPrograms, ExitCodesAndTexts)
{
    // Two blocks, so that damage can be placed in the second one after the first has passed.
    const GeneratedRecord night = generateRecord({.seed = 9, .seconds = 120});
    Bytes segCnt61 = night.head;
    // SegCnt was 120, which fits in its lowest byte, so changing that byte alone makes it 61.
    segCnt61[21] = 61;
    Bytes badSecondTag = night.compressed;
    // Two of the four length bytes are enough, because a valid body has at most 40,960 bytes.
    const size_t l0 = night.compressed[66] | (night.compressed[67] << 8);
    // The second tag starts right after the first body. The first block's log line is therefore
    // still printed before the error.
    badSecondTag[64 + 6 + l0] = 0xAB;
    Bytes badStartTag = night.delta;
    // Dravenwy copies the head as it is, so this surfaces when the finished file is read back,
    // with code 9.
    badStartTag[0] = 0x00;
    Bytes shortSegLen = night.delta;
    // 600 is 0x0258, stored as 58 02. The segments still decode, but the check then looks for the
    // second tag at 64 + 600 = 664.
    shortSegLen[19] = 600 & 0xFF;
    shortSegLen[20] = 600 >> 8;
    Bytes bigBody = night.head;
    bigBody.insert(bigBody.end(), {0xAA, 0x55, 0x01, 0xA0, 0x00, 0x00}); // L = 40,961
    // The body is really present, so the size limit is the one thing that stops the run.
    bigBody.resize(bigBody.size() + 40'961);
    Bytes longCodes = night.head;
    // One block is enough, so SegCnt drops from 120 to 60.
    longCodes[21] = 60;
    // The body has 4 bytes and starts with 0x21, which is 33, one above the CodeLenMax of 32.
    longCodes.insert(longCodes.end(), {0xAA, 0x55, 0x04, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00});
    // One block whose body does not decode: code "0" only, then a 1 bit; and
    // 2-bit codes over 15 valid bits.
    const auto oneBlock = [&](const Bytes &body) {
        // Starts from longCodes for its SegCnt of 60, then cuts away its block and keeps the head.
        Bytes record = longCodes;
        record.resize(night.head.size());
        // One length byte suffices for the bodies below, which have 6 and 10 bytes.
        record.insert(record.end(), {0xAA, 0x55, static_cast<uint8_t>(body.size()), 0x00, 0x00, 0x00});
        record.insert(record.end(), body.begin(), body.end());
        return record;
    };
    const Bytes noMatch = oneBlock({0x01, 0x00, 0x01, 'A', 0x80, 0x00});
    // Seven 2-bit codes use 14 of the 15 valid bits, so the eighth would need a bit that is not
    // there.
    const Bytes pastEnd = oneBlock({0x02, 0x01, 0x00, 0x04, 'A', 'B', 'C', 'D', 0x1B, 0x1A});
    Bytes bigDelta = night.delta;
    // The length of the first delta code sits behind the 55-byte segment head; 0x0401 is one more
    // than its buffer holds.
    bigDelta[64 + 55] = 0x01;
    bigDelta[64 + 56] = 0x04; // D = 1,025
    Bytes bigSegLen = night.delta;
    bigSegLen[19] = 0x01;
    bigSegLen[20] = 0x04; // 1,025
    Bytes cutDifference = night.delta;
    const size_t d0 = night.delta[64 + 55] | (night.delta[64 + 56] << 8);
    // The index points at the second byte from the end of the first delta code, so a difference of
    // 3 bytes starting there runs one byte past it.
    cutDifference[64 + 57 + d0 - 2] |= 0x80; // last difference now claims 3 bytes

    struct Case {
        const char *name;
        bool dravenwy;
        Bytes input; // empty: no input file
        std::string output;
        int exitCode;
        std::string text; // the whole text, or (not exact) a part of it
        bool exact;
    };
    // In the names, q stands for Quillart and d for Dravenwy, and the number is the expected exit
    // code. An output in "none/" fails because that folder does not exist.
    const std::vector<Case> cases = {
        {"q1", false, {}, "out.DAT", 1, "Can not open Record_03_DeltaToHuffman.DAT   in.DAT \n", true},
        {"q2", false, night.compressed, "none/out.DAT", 2,
         "Can not Create Record_04_HuffmanToDelta.DAT   none/out.DAT \n", true},
        {"q3", false, segCnt61, "out.DAT", 3, "Error: gRecordHead.SegCnt % 60 != 60 \n", true},
        {"q4", false, badSecondTag, "out.DAT", 4,
         "Log: Read 60Seg Huffman Data: " + std::to_string(l0) + " \nError: Start Tag != 0xAA55 \n", true},
        {"d5", true, {}, "out.DAT", 5, "Error: Can not open the Record_04_HuffmanToDelta.DAT in.DAT", true},
        {"d6", true, night.delta, "none/out.DAT", 6,
         "Error: Create  Record_05_DeltaToRaw.DAT file failed ! none/out.DAT", true},
        {"d7", true, segCnt61, "out.DAT", 7, "Error:  Record_04_HuffmanToDelta.DAT segment's secords Div 60 != 0 ",
         true},
        {"d9", true, badStartTag, "out.DAT", 9, "Error: Record_05_DeltaToRaw.DAT file -- RecordHead.start_tag \n",
         true},
        {"d10", true, shortSegLen, "out.DAT", 10,
         "Error: Record_05_DeltaToRaw.DAT out.DAT file -- SegmentTag is error: Addr = 664 \n", true},
        {"q11", false, Bytes(night.compressed.begin(), night.compressed.end() - 1), "out.DAT", 11, "Error: in.DAT ",
         false},
        {"q11 head", false, Bytes(night.head.begin(), night.head.begin() + 20), "out.DAT", 11, "Error: in.DAT ", false},
        {"q12", false, bigBody, "out.DAT", 12, "Error: in.DAT block 0: body longer than 40960 bytes \n", true},
        {"q13", false, longCodes, "out.DAT", 13,
         "Log: Read 60Seg Huffman Data: 4 \nLog: ****---- Record_Huffman file is ok !   ****--- \n"
         "Error: Real_Code_Len_Max > CODE_LEN_MAX\nError: in.DAT block 0: ",
         false},
        {"q13 no match", false, noMatch, "out.DAT", 13,
         "Log: Read 60Seg Huffman Data: 6 \nLog: ****---- Record_Huffman file is ok !   ****--- \n"
         "Error: in.DAT block 0: a code matches no length \n",
         true},
        {"q13 past end", false, pastEnd, "out.DAT", 13,
         "Log: Read 60Seg Huffman Data: 10 \nLog: ****---- Record_Huffman file is ok !   ****--- \n"
         "Error: in.DAT block 0: code stream runs past the end of the block body \n",
         true},
        {"d11", true, Bytes(night.delta.begin(), night.delta.end() - 1), "out.DAT", 11, "Error: in.DAT ", false},
        {"d12 D", true, bigDelta, "out.DAT", 12, "Error: in.DAT segment 0: delta code longer than 1024 bytes \n", true},
        {"d12 SegLen", true, bigSegLen, "out.DAT", 12, "Error: in.DAT SegLen above 1024 bytes \n", true},
        {"d13", true, cutDifference, "out.DAT", 13, "Error: in.DAT segment 0: delta code ends inside a difference \n",
         true},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case, so the file list below cannot include anything from the
        // case before.
        fs::remove_all(m_work);
        fs::create_directory(m_work);
        if (!c.input.empty())
            write("in.DAT", c.input);
        const ProgramRun r = c.dravenwy ? dravenwy({"in.DAT", c.output}) : quillart({"in.DAT", c.output});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output;
        if (c.exact)
            EXPECT_EQ(r.output, c.text) << c.name;
        else
            EXPECT_NE(r.output.find(c.text), std::string::npos) << c.name << ": " << r.output;
        // A failed run leaves no output file and no temporary file.
        const std::set<std::string> expected =
            c.input.empty() ? std::set<std::string>{} : std::set<std::string>{"in.DAT"};
        EXPECT_EQ(workFiles(), expected) << c.name;
    }
}

TEST_F(StepPrograms, FailedRunKeepsAnExistingTargetAndRenameFailureIsReported)
{
    const GeneratedRecord night = smallNight();
    Bytes broken = night.compressed;
    // Cuts into the last body. Quillart finds this in its first pass and never reaches the commit.
    broken.resize(broken.size() - 3);
    write("in.DAT", broken);
    write("out.DAT", Bytes{1, 2, 3});
    EXPECT_EQ(quillart({"in.DAT", "out.DAT"}).exitCode, 11);
    // The old content, not just the name, must survive the failed run.
    EXPECT_EQ(workFile("out.DAT"), (Bytes{1, 2, 3}));

    // A folder in the target's place: everything decodes, the rename fails.
    write("in.DAT", night.compressed);
    fs::create_directory(m_work / "dir.DAT");
    // Makes the folder non-empty, so neither the unlink nor the rename in commit can put a file in
    // its place.
    fs::create_directory(m_work / "dir.DAT" / "keep");
    const ProgramRun r = quillart({"in.DAT", "dir.DAT"});
    EXPECT_EQ(r.exitCode, 14);
    EXPECT_NE(r.output.find("Error: dir.DAT "), std::string::npos) << r.output;
    // After the failed rename the temporary file still belongs to the StageOutput, whose
    // destructor removes it.
    EXPECT_EQ(workFiles(), (std::set<std::string>{"in.DAT", "out.DAT", "dir.DAT"}));
}

TEST_F(StepPrograms, TruncationAtEveryOffsetFailsCleanly)
{
    // In-process over the shared step code (the programs are thin mains), so
    // the sweep stays fast and the sanitizer build watches every read.
    const GeneratedRecord night = smallNight();
    // Full paths, because the steps run inside the test process, whose current folder is not
    // m_work.
    const std::string in = (m_work / "in.DAT").string();
    const std::string out = (m_work / "out.DAT").string();
    // Text already buffered must reach the real output before descriptor 1 is pointed elsewhere.
    fflush(stdout);
    const int savedStdout = ::dup(1);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::close(devNull);
    struct Failure {
        bool dravenwy;
        size_t size;
        int code;
    };
    // Failures are stored and reported later, because anything printed during the sweep goes to
    // /dev/null.
    std::vector<Failure> failures;
    for (bool second : {false, true}) {
        const Bytes &whole = second ? night.delta : night.compressed;
        // Runs from an empty file to one byte short of the whole; the complete length is left out
        // because it would succeed.
        for (size_t size = 0; size < whole.size(); ++size) {
            write("in.DAT", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
            // The steps take writable character pointers, so the arguments live in named strings
            // that outlast the call.
            std::string a0 = "step", a1 = in, a2 = out;
            char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
            const int code = second ? tl::decompress::runDravenwy(3, argv) : tl::decompress::runQuillart(3, argv);
            // Empties the buffer while output still goes to /dev/null; otherwise the steps' text
            // could appear after the restore.
            fflush(stdout);
            // A nonzero code is not enough: the target must not exist, and in.DAT must be the one
            // file left, which rules out a stray temporary file.
            if (code == 0 || fs::exists(out) || workFiles().size() != 1)
                failures.push_back({second, size, code});
        }
    }
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    // Standard output is restored by now, so each failure is visible with its program, size and
    // exit code.
    for (const Failure &f : failures)
        ADD_FAILURE() << (f.dravenwy ? "Dravenwy" : "Quillart") << " input cut to " << f.size << " bytes: exit "
                      << f.code;
}
