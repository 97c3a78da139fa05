#pragma once

// Seeded generator of sleep-screener (KV-71) recordings at all three stages:
// the compressed record as the device stores it, the delta stage the first
// step writes and the raw stage the second step writes.

#include <cstdint>
#include <string>
#include <vector>

namespace tl::sim::kv71 {

inline constexpr int kPulseSegLen = 655; // 55-byte head + 200 samples
inline constexpr int kSnoreSegLen = 133; // 55-byte head + 25 samples + rate group

enum class EscapeChoice { Never, Always, Random };

struct GeneratorOptions {
    uint64_t seed = 1;
    uint32_t seconds = 60; // SegCnt; a multiple of 60 for a valid record
    bool snore = false;    // respiration-and-snore channel, else pulse wave
    EscapeChoice escape = EscapeChoice::Random;
    // Base level of the pulse wave; near 0xFFFFFF the running sum wraps.
    uint32_t pulseBase = 0x400000;
    // Share (0..1) of differences written in the 3-byte form although they
    // would fit two bytes.
    double longFormShare = 0.02;
    int year = 2024, month = 3, day = 9, hour = 22, minute = 15, second = 30;
    std::string deviceId = "KV71-000123";
};

struct GeneratedRecord {
    std::vector<uint8_t> head;       // the 64-byte RecordHead
    std::vector<uint8_t> compressed; // Huffman stage (Record_03)
    std::vector<uint8_t> delta;      // delta stage (Record_04)
    std::vector<uint8_t> raw;        // raw stage (Record_05)
    std::vector<uint8_t> paddings;   // U of each block, for coverage checks
    std::vector<bool> escapes;       // escape mode of each block
};

GeneratedRecord generateRecord(const GeneratorOptions &options);

// Writes the 64-byte RecordHead fields the pipeline uses:
//   0 start_tag AA 55, 2 year, 4..8 month day hour minute second,
//   14 SnoreFlag, 18 CompressFlag, 19 SegLen, 21 SegCnt, 25 DataLen,
//   29 FwVersion (BCD), 42 DeviceId (12 bytes, 0-padded)
std::vector<uint8_t> makeRecordHead(const GeneratorOptions &options, uint16_t segLen, uint32_t dataLen,
                                    bool compressed);

enum class Stage { Compressed, Delta, Raw };

// The recording as the device's data file carries it at `stage`: the head's
// CompressFlag (1 only for the compressed stage) and DataLen set to match.
std::vector<uint8_t> storedRecording(const GeneratedRecord &record, Stage stage);

// KV-71.DAT holding the recordings in order:
//   0 uint32 N, 4096 N x uint32 positions, each recording from its position
// (the first at 8192, the others following each other).
std::vector<uint8_t> buildKv71Dat(const std::vector<std::vector<uint8_t>> &recordings);

// Helpers for hand-built stage files.
void appendLe16(std::vector<uint8_t> &out, uint32_t v);
void appendLe32(std::vector<uint8_t> &out, uint32_t v);

} // namespace tl::sim::kv71
