#pragma once

// The recording oximeters' download protocol: three-byte commands that begin
// 55 AA, answers recognised by fixed patterns and sizes, no checksum and no
// length field. Pure functions only; the session drives them.

#include <tl/datetime.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tl::download {

inline constexpr uint8_t kLead0 = 0x55;
inline constexpr uint8_t kLead1 = 0xAA;

enum class DownloadCode : uint8_t {
    Connect = 0x01,
    RecordCount = 0x02,
    RecordHeader = 0x03,
    RecordData = 0x04,
    ReadClock = 0xF9,
    SetDate = 0xFA,
    SetTime = 0xFB,
    AskDelete = 0xFC,
    DeleteAll = 0xFD,
};

// The five fixed commands, each padded to four bytes; only three are sent.
// Order: connect, record count, read clock, ask delete, delete all.
extern const std::array<std::array<uint8_t, 4>, 5> DownloadCommandWords;

namespace DownloadCommand {
QByteArray connect();
QByteArray recordCount();
// n is the 1-based record number, sent high byte first.
QByteArray recordHeader(uint16_t n);
QByteArray recordData(uint16_t n);
QByteArray readClock();
// Plain binary fields (not BCD); the year is sent as its last two digits.
QByteArray setDate(int year, int month, int day);
QByteArray setTime(int hour, int minute, int second);
QByteArray askDelete();
QByteArray deleteAll();
} // namespace DownloadCommand

// 55 AA 01 00 and 55 AA 01 01.
const QByteArray &downloadAck();
const QByteArray &downloadNak();

inline constexpr int kAckSize = 4;
inline constexpr int kCountAnswerSize = 9;
inline constexpr int kHeaderAnswerSize = 17;
inline constexpr int kClockAnswerSize = 13;
// 55 AA 04 before the record's bytes and four unexamined bytes after them.
inline constexpr int kDataAnswerOverhead = 7;

// First position at or after `from` where `pattern` starts; -1 when absent.
int findPattern(const QByteArray &data, const QByteArray &pattern, int from = 0);

// Reads a BCD byte by writing it as two hexadecimal digits and reading them
// as a decimal number (0x23 gives 23); -1 when a digit is not decimal.
int bcdValue(uint8_t byte);

// A record header answer, byte by byte:
//
//   offset  width  meaning
//   0       3      55 AA 03
//   3       1      year - 2000, BCD
//   4..8    5      month, day, hour, minute, second, BCD
//   9       1      low nibble: seconds per sample
//   10      1      bits 5..7 mode 1..3 (0 or above 3 taken as 1);
//                  bits 0..4 sample format (2 = three-byte samples)
//   11      2      byte count of the record's data, high byte first
//   13      4      55 AA 01 00
struct RecordHeader {
    std::array<uint8_t, 6> dateBytes{}; // the six BCD bytes as received
    bool dateValid = false;
    TDateTime startTime = 0; // 0 when the date is invalid
    uint8_t speed = 0;
    uint8_t mode = 1;
    int sampleWidth = 2;
    int byteCount = 0;

    // Samples the device announces (byte count / width), before any clamp.
    int announcedSamples() const { return byteCount / sampleWidth; }
    // Bytes a complete data answer must hold before it is decoded.
    int dataAnswerSize() const { return announcedSamples() * sampleWidth + kDataAnswerOverhead; }
    // "20YY-MM-DD hh:mm:ss" from the digit texts, for a header whose date is
    // invalid.
    QString dateDigitsText() const;
};

// Decodes the 17 bytes at `pos` when they are a header answer with status
// 00; nothing otherwise (too short, wrong lead, other status).
std::optional<RecordHeader> decodeHeaderAt(const QByteArray &data, int pos);

// A count answer (55 AA 02 cHi cLo 55 AA 01 status) found in a buffer.
struct CountAnswer {
    int position = -1;
    int count = 0;
    int status = 0;
};
// The first complete count answer in `data`.
std::optional<CountAnswer> findCountAnswer(const QByteArray &data);

// A clock answer (55 AA F9 YY MM DD hh mm ss, plain binary, 13 bytes or more).
struct ClockAnswer {
    int position = -1;
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool valid = false;
    TDateTime time = 0;
};
// The first clock answer with at least 13 bytes from its start.
std::optional<ClockAnswer> findClockAnswer(const QByteArray &data);

// Whether a short answer (55 AA 01 00 or 55 AA 01 01) is in `data`;
// returns 0 for Ack, 1 for Nak, -1 when neither is there.
int findShortAnswer(const QByteArray &data);

// One sample of a data answer. A sample is kept only when the pulse rate is
// above 29 and SpO2 is not 0; otherwise both are 0.
struct Sample {
    int32_t spo2 = 0;
    int32_t pr = 0;
};
Sample decodeSample(const uint8_t *bytes, int sampleWidth);

// The forms of the device's answers, as the line frames them.
enum class AnswerForm : uint8_t {
    Short,  // 55 AA 01 00 (Ack) or 55 AA 01 01 (Nak)
    Count,  // 55 AA 02 cHi cLo 55 AA 01 status
    Header, // the 17-byte header answer with status 00
    Data,   // 55 AA 04, the record's bytes, 55 AA 01 00
    Clock,  // 55 AA F9 and six plain-binary fields of a valid date, 13 bytes
};

// One complete answer taken off the line.
struct AnswerFrame {
    AnswerForm form = AnswerForm::Short;
    QByteArray bytes; // the whole frame, lead included

    bool isAck() const { return form == AnswerForm::Short && uint8_t(bytes.at(3)) == 0; }
    bool isNak() const { return form == AnswerForm::Short && uint8_t(bytes.at(3)) == 1; }
};

// What a scan of received bytes found: a frame after `skipped` bytes that
// can never begin one, or the need for more bytes from `skipped` on (a lead
// whose frame is not complete yet), or nothing at all (`skipped` = all).
struct AnswerScan {
    enum Result { Nothing, NeedMore, Found };
    Result result = Nothing;
    int skipped = 0;
    AnswerFrame frame;
};

// The first complete answer in `data`. There is no length field: a data
// answer is framed only for a byte count in `dataSizes` (the records whose
// data is asked for), and only when its closing Ack stands where that count
// puts it; a lead without its closing bytes (an echoed command, the stray
// lead of a cut-off answer, a short answer) is passed over once enough
// bytes came to tell.
AnswerScan scanAnswer(const QByteArray &data, const QList<int> &dataSizes);

// True for a calendar-valid date-time (year 2000..2099 from two digits).
bool isValidDateTime(int year, int month, int day, int hour, int minute, int second);

} // namespace tl::download
