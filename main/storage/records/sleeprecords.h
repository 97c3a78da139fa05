#pragma once

#include <tl/datetime.h>

#include <QString>

#include <QByteArray>
#include <QIODevice>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tl::records {

// Record 0 of a sleep file (166 or 868 bytes). All bytes are 0 except these
// sixteen-bit words, each holding one byte of the recording's 64-byte head
// in its low half:
//
//   offset   content
//   2        head byte 2 (low byte of the year)
//   4        head byte 3 (high byte of the year)
//   6..14    month, day, hour, minute, second (head bytes 4..8)
//   22, 24   head bytes 19, 20 (SegLen, low byte first)
//   26..32   head bytes 21..24 (SegCnt, lowest byte first)
//   34       head byte 25 (lowest byte of DataLen)
//   42       int16 SnoreBackupMark: 0 in a sleep file, set in snore backups
struct SleepFileHeader {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint16_t segLen = 0;
    uint32_t segCnt = 0;
    uint8_t dataLenLow = 0;
    int16_t snoreBackupMark = 0;

    static SleepFileHeader fromRecordHead(const uint8_t *head64);
    // The start of the recording, or nothing when the fields are no date-time.
    std::optional<TDateTime> startTime() const;

    // Writes a whole record of `recordSize` bytes (at least 44).
    void writeTo(uint8_t *out, int recordSize) const;
    // Reads the low byte of every word, as the readers always did.
    static SleepFileHeader readFrom(const uint8_t *in);
};

// Bit 7 of RespRate: the second has no valid rate (in TSnuRecord also no
// valid respiration and snore samples).
inline constexpr uint8_t kNoValidRate = 0x80;

// One second of a recording with the respiration-and-snore channel, 166 bytes:
//
//   offset  width         name
//   0       uint8         SpO2       %, used only when 1..100 and PR != 0
//   1       uint8         PR         beats per minute
//   2       uint16 x 10   AccX       12-bit motion, 10 per second
//   22      uint16 x 10   AccY
//   42      uint16 x 10   AccZ
//   62      uint16 x 25   Resp       12-bit respiration flow, 25 per second
//   112     uint16 x 25   Snore      12-bit snore, 25 per second
//   162     uint8         RespRate   breaths per minute; bit 7 = no valid rate
//   163     uint8         SegFlags   the recorder's flags (bit 1 dimming)
//   164     uint8         BodyState  0 not staged, 1 restful, 2 restless, 3 awake
//   165     1 byte        reserved
struct TSnuRecord {
    static constexpr int kSize = 166;

    uint8_t SpO2 = 0;
    uint8_t PR = 0;
    std::array<uint16_t, 10> AccX{};
    std::array<uint16_t, 10> AccY{};
    std::array<uint16_t, 10> AccZ{};
    std::array<uint16_t, 25> Resp{};
    std::array<uint16_t, 25> Snore{};
    uint8_t RespRate = 0;
    uint8_t SegFlags = 0;
    uint8_t BodyState = 0;

    bool hasValidReading() const { return SpO2 >= 1 && SpO2 <= 100 && PR != 0; }
    bool hasValidRespiration() const { return (RespRate & kNoValidRate) == 0; }

    void writeTo(uint8_t *out) const;
    static TSnuRecord readFrom(const uint8_t *in);
    bool operator==(const TSnuRecord &) const = default;
};

// One second of a recording with the pulse-wave channel, 868 bytes:
//
//   offset  width         name
//   0       uint8         SpO2
//   1       uint8         PR
//   2       uint16 x 30   AccX, AccY, AccZ (10 each at 2, 22, 42)
//   62      uint8         RespRate   0 until the respiration pass; bit 7 = no valid rate
//   63      1 byte        reserved
//   64      int32 x 200   Pulse      unsigned 24-bit pulse wave, 200 per second
//   864     uint8         SegFlags   bit 1: dimming flag of the pulse-wave channel
//   865     uint8         BodyState
//   866     2 bytes       reserved
struct TPpgRecord {
    static constexpr int kSize = 868;
    static constexpr int kRespRateOffset = 62;

    uint8_t SpO2 = 0;
    uint8_t PR = 0;
    std::array<uint16_t, 10> AccX{};
    std::array<uint16_t, 10> AccY{};
    std::array<uint16_t, 10> AccZ{};
    uint8_t RespRate = 0;
    std::array<int32_t, 200> Pulse{};
    uint8_t SegFlags = 0;
    uint8_t BodyState = 0;

    bool hasValidReading() const { return SpO2 >= 1 && SpO2 <= 100 && PR != 0; }
    // A rate to show: not 0 and not marked invalid.
    bool hasRate() const { return RespRate != 0 && (RespRate & kNoValidRate) == 0; }

    void writeTo(uint8_t *out) const;
    static TPpgRecord readFrom(const uint8_t *in);
    bool operator==(const TPpgRecord &) const = default;
};

// A sleep file: the header record, then one record per second (second k is
// record k and starts at the header's time + (k - 1) s).
template <class Record> struct SleepFile {
    SleepFileHeader header;
    std::vector<Record> seconds;

    std::optional<TDateTime> secondTime(size_t k) const
    {
        const auto start = header.startTime();
        if (!start)
            return std::nullopt;
        return *start + (static_cast<double>(k) - 1.0) / 86'400.0;
    }
};
using SnuSleepFile = SleepFile<TSnuRecord>;
using PpgSleepFile = SleepFile<TPpgRecord>;

// A file shorter than its header record cannot be read (false, reason in
// `error`); a trailing partial record is ignored.
bool readSleepFile(const QString &path, SnuSleepFile &file, QString *error = nullptr);
bool readSleepFile(const QString &path, PpgSleepFile &file, QString *error = nullptr);
// Written under a temporary name, then renamed.
bool writeSleepFile(const QString &path, const SnuSleepFile &file, QString *error = nullptr);
bool writeSleepFile(const QString &path, const PpgSleepFile &file, QString *error = nullptr);

// A sleep file written second by second in blocks of whole records: a
// night's pulse-wave file is some 25 MB, and holding it whole (as records,
// then as bytes) costs as much again in fresh pages as writing it. The bytes
// are those of writeSleepFile, which writes through it into the stored-file
// path; the import's working copy goes to a plain file.
class SleepFileWriter
{
public:
    // `out` is open for writing; the header record goes first. recordSize
    // is the Record's kSize.
    SleepFileWriter(QIODevice &out, const SleepFileHeader &header, int recordSize);
    SleepFileWriter(const SleepFileWriter &) = delete;
    SleepFileWriter &operator=(const SleepFileWriter &) = delete;

    // Each appends one second; the record must match the size given.
    void append(const TSnuRecord &record);
    void append(const TPpgRecord &record);
    // Hands the last block to `out`: false when any write failed.
    bool finish();

private:
    uint8_t *nextRecord();
    void writeBlock();

    QIODevice &m_out;
    QByteArray m_block;
    qsizetype m_used = 0;
    int m_recordSize = 0;
    bool m_ok = false;
};

} // namespace tl::records
