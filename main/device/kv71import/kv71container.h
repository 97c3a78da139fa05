#pragma once

// The sleep screener's data file KV-71.DAT and the heads of its recordings.
//
// KV-71.DAT, little-endian:
//
//   position  content
//   0         uint32 N: number of recordings
//   4096      N x uint32: position P of each recording
//   P         the recording: its 64-byte RecordHead, then DataLen bytes

#include <tl/datetime.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <functional>
#include <span>
#include <vector>

namespace tl::kv71 {

inline constexpr int kHeadSize = 64;
inline constexpr qint64 kPositionTable = 4096;
// The per-recording tables of the download window hold 501 entries.
inline constexpr uint32_t kMaxRecordings = 501;
inline constexpr int kPulseSamples = 200;
inline constexpr int kSnoreSamples = 25;
inline constexpr int kSegmentHeadSize = 55;
inline constexpr int kSnoreRateOffset = 130;
// Smallest segments that hold their samples, and the recorder's largest.
inline constexpr int kMinPulseSegLen = kSegmentHeadSize + 3 * kPulseSamples; // 655
inline constexpr int kMinSnoreSegLen = kSnoreRateOffset + 1;                 // 131
inline constexpr int kMaxSegLen = 1024;

// RecordHead, the fields read here:
//
//   offset  width     name
//   0       2 bytes   start_tag AA 55
//   2       uint16    year
//   4..8    bytes     month, day, hour, minute, second
//   14      byte      SnoreFlag     1 = respiration-and-snore channel
//   18      byte      CompressFlag  1 = compressed, passes both steps
//   19      uint16    SegLen        bytes of one second
//   21      uint32    SegCnt        seconds
//   25      uint32    DataLen       bytes after the head
//   29      byte      FwVersion     two BCD digits (0x21 = 2.1)
//   42      12 bytes  DeviceId      ASCII, ended by a 0 byte
struct Kv71Head {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint8_t snoreFlag = 0;
    uint8_t compressFlag = 0;
    uint16_t segLen = 0;
    uint32_t segCnt = 0;
    uint32_t dataLen = 0;
    uint8_t fwVersion = 0;
    QString deviceId;

    static Kv71Head parse(std::span<const uint8_t, kHeadSize> head);
    bool snore() const { return snoreFlag == 1; }
    bool compressed() const { return compressFlag == 1; }
    std::optional<TDateTime> startTime() const;
    // "%d-%d-%d %d:%d:%d" of the date numbers, for messages.
    QString dateNumbers() const;
    // The firmware version as a number (0x21 -> 2.1).
    double firmware() const;
    bool operator==(const Kv71Head &) const = default;
};

// NNN of recording i: three digits at least ("007", "012", "123", "1000").
QString recordingNumber(int i);

struct Kv71Texts {
    QString fileErr = QStringLiteral("The data file cannot be read.");
    QString sysWarn = QStringLiteral("Warning");
    QString folderCreateFail = QStringLiteral("Create %1 fail!");
    QString respFail =
        QStringLiteral("The respiration rates of recording %1 could not be computed; it is saved without them.");
};

// One recording found in the container.
struct SplitRecording {
    int index = 0;
    qint64 position = 0;
    Kv71Head head;
    TDateTime startTime = 0;
};

struct SplitResult {
    bool ok = false; // false: nothing usable, the window closes
    std::vector<SplitRecording> recordings;
    // fileErr messages (caption sysWarn), in order.
    QStringList messages;
};

// Reads the container from memory: the heads of the recordings and where
// their bytes lie. An impossible date ends the list at that recording (with
// a message); a count beyond the tables, a position or a recording beyond
// the end of the data refuse the whole file.
SplitResult scanKv71Container(std::span<const uint8_t> data, const Kv71Texts &texts);

// Splits the file into <workFolder>/NNN.DAT, one per recording. On a refused
// file or a write error no NNN.DAT of this split is left behind. A file
// that ends before the size it had when opened (cut short on the volume
// while read) is refused. `beforePiece` is called with the position of each
// piece before it is read (tests change the file there).
SplitResult splitKv71Dat(const QString &datPath, const QString &workFolder, const Kv71Texts &texts,
                         const std::function<void(qint64 at)> &beforePiece = {});

} // namespace tl::kv71
