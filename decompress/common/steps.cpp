/*
 * Turns a compressed record back into raw segments in two steps, each a function that returns an
 * exit code for its program. Both copy the 64-byte head unchanged and take the amount of work from
 * its SegCnt; the file the first step writes is what the second reads. Quillart walks its input
 * twice, so tags and lengths are checked before any decoding, while Dravenwy decodes first and
 * then reads back what it wrote. Results collect in a StageOutput, so a return before commit
 * leaves an existing target alone and drops the temporary file.
 */
#include "steps.h"

#include "delta.h"
#include "huffman.h"
#include "recordhead.h"
#include "stagefile.h"
#include "tl/byteorder.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tl::decompress {

namespace {

// Index 0 is the program's own name, so the input is 1 and the output 2.
std::string argument(int argc, char **argv, int index, const char *fallback)
{
    // An argument given as an empty string still counts as given; the fallback needs a missing
    // one.
    return argc > index ? std::string(argv[index]) : std::string(fallback);
}

// The texts of the codes above 10 all start "Error: " and name the file.
int fail(int code, const std::string &file, const std::string &what)
{
    std::printf("Error: %s %s \n", file.c_str(), what.c_str());
    // Handing the code back lets a caller report and leave in one statement.
    return code;
}

// Closes the file on every way out of a step. Code that closes it earlier must set file to null,
// or the destructor would close it a second time.
struct Input {
    std::FILE *file = nullptr;
    ~Input()
    {
        if (file)
            std::fclose(file);
    }
};

// Blocks are numbered from 0, so the first one reads "block 0: ...".
std::string blockText(uint64_t block, const char *what) { return "block " + std::to_string(block) + ": " + what; }

} // namespace

int runQuillart(int argc, char **argv)
{
    const std::string inPath = argument(argc, argv, 1, "Record_03_DeltaToHuffman.DAT");
    const std::string outPath = argument(argc, argv, 2, "Record_04_HuffmanToDelta.DAT");

    Input in;
    in.file = openInput(inPath);
    if (!in.file) {
        // The text keeps the default name whatever path was given; the real path follows it.
        std::printf("Can not open Record_03_DeltaToHuffman.DAT   %s \n", inPath.c_str());
        return kExitQuillartOpenInput;
    }
    StageOutput out;
    if (!out.create(outPath)) {
        std::printf("Can not Create Record_04_HuffmanToDelta.DAT   %s \n", outPath.c_str());
        return kExitQuillartCreateOutput;
    }

    std::array<uint8_t, kRecordHeadSize> head{};
    if (!readExactly(in.file, head.data(), head.size()))
        return fail(kExitTruncatedInput, inPath, "is shorter than its 64-byte head");
    const RecordHead rh = RecordHead::parse(head.data());
    // A SegCnt of 61 stops here. Zero passes and gives no blocks, so the output is the head alone.
    if (rh.SegCnt % kSecondsPerBlock != 0) {
        std::fputs("Error: gRecordHead.SegCnt % 60 != 60 \n", stdout);
        return kExitQuillartSegCnt;
    }
    const uint64_t blocks = rh.SegCnt / kSecondsPerBlock;

    struct stat st {
    };
    if (::fstat(::fileno(in.file), &st) != 0)
        return fail(kExitTruncatedInput, inPath, "cannot be read");
    // Needed because the first pass reads tags and lengths but no bodies; a cut body shows only by
    // comparing its end with the file size.
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);

    // First pass: every block tag and length, before anything is decoded.
    // Read with pread at each tag: going through the stream would read every
    // body here and again when decoding.
    const int fd = ::fileno(in.file);
    // Offset of the current block's tag. It is 64 bits wide because a large SegCnt with full
    // bodies goes past 4 GiB.
    uint64_t position = kRecordHeadSize;
    for (uint64_t b = 0; b < blocks; ++b) {
        uint8_t tagAndLength[6];
        if (::pread(fd, tagAndLength, sizeof tagAndLength, static_cast<off_t>(position))
            != static_cast<ssize_t>(sizeof tagAndLength))
            return fail(kExitTruncatedInput, inPath, "ends inside " + blockText(b, "its tag or length"));
        if (tagAndLength[0] != 0xAA || tagAndLength[1] != 0x55) {
            std::fputs("Error: Start Tag != 0xAA55 \n", stdout);
            return kExitQuillartBlockTag;
        }
        // With a length of 100, the first block's body ends at 64 + 6 + 100 = 170, which is where
        // the next tag must be.
        const uint32_t length = le::get32(tagAndLength + 2);
        if (length > kHuffmanBodyMax)
            return fail(kExitLimitExceeded, inPath, blockText(b, "body longer than 40960 bytes"));
        position += sizeof tagAndLength + length;
        // Equality is allowed: the last body may end exactly at the end of the file.
        if (position > fileSize)
            return fail(kExitTruncatedInput, inPath, "ends inside " + blockText(b, "its body"));
        // The cast loses nothing, as length is at most 40,960 here.
        std::printf("Log: Read 60Seg Huffman Data: %d \n", static_cast<int>(length));
    }
    std::fputs("Log: ****---- Record_Huffman file is ok !   ****--- \n", stdout);

    // Second pass: decode.
    if (::fseeko(in.file, static_cast<off_t>(kRecordHeadSize), SEEK_SET) != 0)
        return fail(kExitTruncatedInput, inPath, "cannot be read again");
    // The head goes through the stream, and writeDirect flushes the stream before its own write,
    // so the head stays in front of the blocks.
    if (std::fwrite(head.data(), 1, head.size(), out.file()) != head.size())
        return fail(kExitWriteFailed, outPath, "cannot be written");
    std::vector<uint8_t> body(kHuffmanBodyMax);
    // Decoded blocks are collected and written 64 KiB at a time straight to
    // the file, not copied through the stream's buffer first. Larger pieces
    // cost more in fresh pages than they save in calls.
    constexpr size_t kWriteChunk = size_t{1} << 16;
    // At the start of each block used is below 65,536, because a full chunk is written out at
    // once. One more block of up to 40,960 bytes therefore fits.
    std::vector<uint8_t> decoded(kWriteChunk + kHuffmanBodyMax);
    size_t used = 0;
    const auto writeDecoded = [&] {
        const bool ok = out.writeDirect(decoded.data(), used);
        used = 0;
        return ok;
    };
    for (uint64_t b = 0; b < blocks; ++b) {
        uint8_t tagAndLength[6];
        if (!readExactly(in.file, tagAndLength, sizeof tagAndLength))
            return fail(kExitTruncatedInput, inPath, "ends inside " + blockText(b, "its tag or length"));
        const uint32_t length = le::get32(tagAndLength + 2);
        // The length was read anew from the file, so it is bounded again before it sizes the read
        // into body.
        if (length > kHuffmanBodyMax)
            return fail(kExitLimitExceeded, inPath, blockText(b, "body longer than 40960 bytes"));
        if (!readExactly(in.file, body.data(), length))
            return fail(kExitTruncatedInput, inPath, "ends inside " + blockText(b, "its body"));
        // The output span ends at the block limit even when more room is left, so an oversized
        // block comes back as a status.
        const HuffmanResult r =
            DecodeHuffmanBlock(std::span(body.data(), length), std::span(decoded.data() + used, kHuffmanBodyMax));
        used += r.bytes;
        // This status prints a line of its own before the common "Error: " text.
        if (r.status == HuffmanStatus::CodeLenTooLong) {
            std::fputs("Error: Real_Code_Len_Max > CODE_LEN_MAX\n", stdout);
            return fail(kExitDecodeFailed, inPath, blockText(b, describe(r.status)));
        }
        if (r.status == HuffmanStatus::OutputTooLarge)
            return fail(kExitLimitExceeded, inPath, blockText(b, describe(r.status)));
        if (r.status != HuffmanStatus::Ok)
            return fail(kExitDecodeFailed, inPath, blockText(b, describe(r.status)));
        // A chunk can be larger than 64 KiB: 60,000 bytes waiting plus a block of 30,000 go out as
        // one write of 90,000.
        if (used >= kWriteChunk && !writeDecoded())
            return fail(kExitWriteFailed, outPath, "cannot be written");
    }
    // Writes the remainder. With no blocks it still flushes the head.
    if (!writeDecoded())
        return fail(kExitWriteFailed, outPath, "cannot be written");
    if (!out.commit())
        return fail(kExitWriteFailed, outPath, "cannot be written");
    return kExitOk;
}

int runDravenwy(int argc, char **argv)
{
    const std::string inPath = argument(argc, argv, 1, "Record_04_HuffmanToDelta.DAT");
    const std::string outPath = argument(argc, argv, 2, "Record_05_DeltaToRaw.DAT");

    Input in;
    in.file = openInput(inPath);
    if (!in.file) {
        std::printf("Error: Can not open the Record_04_HuffmanToDelta.DAT %s", inPath.c_str());
        return kExitDravenwyOpenInput;
    }
    StageOutput out;
    // The temporary file lies in the target's folder, so a missing folder is found here and not at
    // the rename.
    if (!out.create(outPath)) {
        std::printf("Error: Create  Record_05_DeltaToRaw.DAT file failed ! %s", outPath.c_str());
        return kExitDravenwyCreateOutput;
    }

    std::array<uint8_t, kRecordHeadSize> head{};
    if (!readExactly(in.file, head.data(), head.size()))
        return fail(kExitTruncatedInput, inPath, "is shorter than its 64-byte head");
    const RecordHead rh = RecordHead::parse(head.data());
    if (rh.SegCnt % kSecondsPerBlock != 0) {
        std::fputs("Error:  Record_04_HuffmanToDelta.DAT segment's secords Div 60 != 0 ", stdout);
        return kExitDravenwySegCnt;
    }
    // Decoding does not use SegLen; the check of the written file does, with a buffer of this
    // size.
    if (rh.SegLen > kSegLenMax)
        return fail(kExitLimitExceeded, inPath, "SegLen above 1024 bytes");

    if (std::fwrite(head.data(), 1, head.size(), out.file()) != head.size())
        return fail(kExitWriteFailed, outPath, "cannot be written");
    // The last two bytes hold the length of the delta code and are not copied to the output.
    std::array<uint8_t, kSegmentHeadSize + 2> segmentHead{};
    std::array<uint8_t, kDeltaCodeMax> code{};
    std::array<uint8_t, kDeltaCodeMax> samples{};
    for (uint64_t i = 0; i < rh.SegCnt; ++i) {
        const std::string where = "segment " + std::to_string(i);
        if (!readExactly(in.file, segmentHead.data(), segmentHead.size()))
            return fail(kExitTruncatedInput, inPath, "ends inside " + where + " head");
        // Bytes 01 04 give 1,025, one too many for the code buffer. Zero is accepted and reads
        // nothing.
        const size_t d = size_t{le::get16(segmentHead.data() + kSegmentHeadSize)};
        if (d > kDeltaCodeMax)
            return fail(kExitLimitExceeded, inPath, where + ": delta code longer than 1024 bytes");
        if (!readExactly(in.file, code.data(), d))
            return fail(kExitTruncatedInput, inPath, "ends inside " + where + " delta code");
        const DeltaResult r = DecodeDeltaBlock(std::span(code.data(), d), samples);
        if (r.status == DeltaStatus::OutputTooLarge)
            return fail(kExitLimitExceeded, inPath, where + ": " + describe(r.status));
        if (r.status != DeltaStatus::Ok)
            return fail(kExitDecodeFailed, inPath, where + ": " + describe(r.status));
        // The decoded size is not compared with SegLen here; the tag check below finds segments
        // that are not where SegLen puts them.
        if (std::fwrite(segmentHead.data(), 1, kSegmentHeadSize, out.file()) != kSegmentHeadSize
            || std::fwrite(samples.data(), 1, r.bytes, out.file()) != r.bytes)
            return fail(kExitWriteFailed, outPath, "cannot be written");
    }
    // openInput gives each input of a thread the same buffer, so this one must be closed before
    // the check opens its own.
    std::fclose(in.file);
    in.file = nullptr;
    // Closing flushes the data for the second reader while the file keeps its temporary name.
    if (!out.close())
        return fail(kExitWriteFailed, outPath, "cannot be written");

    // Check the written file before it takes the output's name.
    Input check;
    check.file = openInput(out.tempPath());
    if (!check.file) {
        std::printf("Error: Open  Record_05_DeltaToRaw.DAT file failed ! %s", outPath.c_str());
        return kExitDravenwyReopenOutput;
    }
    // Zero-filled, so a short read leaves a start tag that does not match.
    std::array<uint8_t, kRecordHeadSize> written{};
    (void)std::fread(written.data(), 1, written.size(), check.file);
    // The input's start tag is copied without a test, so a wrong one ends the run here, after
    // decoding.
    if (RecordHead::parse(written.data()).start_tag != kStartTag) {
        std::fputs("Error: Record_05_DeltaToRaw.DAT file -- RecordHead.start_tag \n", stdout);
        return kExitDravenwyStartTag;
    }
    std::array<uint8_t, kSegLenMax> segment{};
    for (uint64_t i = 0; i < rh.SegCnt; ++i) {
        // Without clearing, a short read could pass on the tag left by the segment before it.
        segment.fill(0);
        (void)std::fread(segment.data(), 1, rh.SegLen, check.file);
        // Segment i must begin at 64 + i * SegLen. If SegLen is 600 but the segments have another
        // size, the second tag is looked for at 664.
        if (segment[0] != 0xAA || segment[1] != 0x55) {
            std::printf("Error: Record_05_DeltaToRaw.DAT %s file -- SegmentTag is error: Addr = %" PRIu64 " \n",
                        outPath.c_str(), kRecordHeadSize + i * rh.SegLen);
            return kExitDravenwySegmentTag;
        }
    }
    std::fclose(check.file);
    check.file = nullptr;
    if (!out.commit())
        return fail(kExitWriteFailed, outPath, "cannot be renamed into place");
    return kExitOk;
}

} // namespace tl::decompress
