/*
 * Builds the command bytes and recognises the device's answers in a raw byte buffer. With no
 * length or checksum to go by, an answer is accepted when its lead, its size and, where it has
 * one, its closing short answer fit together. scanAnswer cuts whole frames from a stream that may
 * break off anywhere, while the find and decode functions read fields from bytes already at hand.
 * They keep no state between calls, so the caller must hold on to bytes that are not used up yet.
 */
#include "device/download/downloadcommand.h"

#include <QDate>

namespace tl::download {

const std::array<std::array<uint8_t, 4>, 5> DownloadCommandWords{{
    {kLead0, kLead1, 0x01, 0x00},
    {kLead0, kLead1, 0x02, 0x00},
    {kLead0, kLead1, 0xF9, 0x00},
    {kLead0, kLead1, 0xFC, 0x00},
    {kLead0, kLead1, 0xFD, 0x00},
}};

namespace {

// The index follows the order of DownloadCommandWords, so reordering that table changes which
// command is sent.
QByteArray word(int index)
{
    return QByteArray(reinterpret_cast<const char *>(DownloadCommandWords[size_t(index)].data()), 3);
}

// Each parameter is cut to its low eight bits without a range check; callers must split or reduce
// larger values first.
QByteArray withParameters(DownloadCode code, std::initializer_list<int> parameters)
{
    QByteArray bytes;
    bytes.reserve(3 + int(parameters.size()));
    bytes.append(char(kLead0));
    bytes.append(char(kLead1));
    bytes.append(char(code));
    for (int p : parameters)
        bytes.append(char(uint8_t(p)));
    return bytes;
}

// The cast matters where char is signed: 0xAA would otherwise be negative and never equal kLead1.
uint8_t at(const QByteArray &data, int i) { return uint8_t(data[i]); }

// False when fewer than three bytes remain, so it may be called near the end of the data; pos must
// not be negative.
bool leadAt(const QByteArray &data, int pos, uint8_t code)
{
    return pos + 3 <= data.size() && at(data, pos) == kLead0 && at(data, pos + 1) == kLead1
           && at(data, pos + 2) == code;
}

} // namespace

namespace DownloadCommand {
QByteArray connect() { return word(0); }
QByteArray recordCount() { return word(1); }
QByteArray readClock() { return word(2); }
QByteArray askDelete() { return word(3); }
QByteArray deleteAll() { return word(4); }
// The number is split by hand: 3000 is 0x0BB8 and goes out as 0B B8.
QByteArray recordHeader(uint16_t n) { return withParameters(DownloadCode::RecordHeader, {n >> 8, n & 0xFF}); }
QByteArray recordData(uint16_t n) { return withParameters(DownloadCode::RecordData, {n >> 8, n & 0xFF}); }
QByteArray setDate(int year, int month, int day)
{
    return withParameters(DownloadCode::SetDate, {year % 100, month, day});
}
QByteArray setTime(int hour, int minute, int second)
{
    return withParameters(DownloadCode::SetTime, {hour, minute, second});
}
} // namespace DownloadCommand

const QByteArray &downloadAck()
{
    // The explicit length keeps the closing 00, which would otherwise end the string after three
    // bytes.
    static const QByteArray ack("\x55\xAA\x01\x00", 4);
    return ack;
}

const QByteArray &downloadNak()
{
    static const QByteArray nak("\x55\xAA\x01\x01", 4);
    return nak;
}

int findPattern(const QByteArray &data, const QByteArray &pattern, int from)
{
    // A negative start is raised to 0, because indexOf would count it from the end.
    return int(data.indexOf(pattern, qMax(0, from)));
}

int bcdValue(uint8_t byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9)
        return -1;
    return high * 10 + low;
}

bool isValidDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDate::isValid(year, month, day) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0
           && second < 60;
}

QString RecordHeader::dateDigitsText() const
{
    // Two hexadecimal digits per byte, so a byte that is not BCD still shows: 0x1A gives "1A".
    auto digits = [this](int i) { return QStringLiteral("%1").arg(dateBytes[size_t(i)], 2, 16, QChar('0')).toUpper(); };
    return QStringLiteral("20") + digits(0) + QChar('-') + digits(1) + QChar('-') + digits(2) + QChar(' ') + digits(3)
           + QChar(':') + digits(4) + QChar(':') + digits(5);
}

std::optional<RecordHeader> decodeHeaderAt(const QByteArray &data, int pos)
{
    if (pos < 0 || pos + kHeaderAnswerSize > data.size() || !leadAt(data, pos, uint8_t(DownloadCode::RecordHeader)))
        return std::nullopt;
    if (data.mid(pos + 13, 4) != downloadAck())
        return std::nullopt;
    RecordHeader h;
    int parts[6];
    bool digitsOk = true;
    for (int i = 0; i < 6; ++i) {
        h.dateBytes[size_t(i)] = at(data, pos + 3 + i);
        parts[i] = bcdValue(h.dateBytes[size_t(i)]);
        digitsOk = digitsOk && parts[i] >= 0;
    }
    // The digit check cannot be left to the calendar: a year byte of 0x1A gives -1, thus 1999,
    // which is a valid year. A bad date does not reject the header; it leaves startTime at 0 and
    // keeps the raw bytes.
    h.dateValid = digitsOk && isValidDateTime(2000 + parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    if (h.dateValid)
        h.startTime = encodeDateTime(2000 + parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    h.speed = at(data, pos + 9) & 0x0F;
    // Example: 0x62 has 3 in its upper three bits and 2 in the lower five, so mode 3 with
    // three-byte samples. Any format but 2 gives width 2, so the width is never 0 when
    // announcedSamples divides by it.
    const uint8_t modeFormat = at(data, pos + 10);
    const int mode = modeFormat >> 5;
    h.mode = uint8_t(mode < 1 || mode > 3 ? 1 : mode);
    h.sampleWidth = (modeFormat & 0x1F) == 2 ? 3 : 2;
    h.byteCount = at(data, pos + 11) * 256 + at(data, pos + 12);
    return h;
}

std::optional<CountAnswer> findCountAnswer(const QByteArray &data)
{
    // The loop bound keeps the nine bytes of a candidate inside the data, so the fields need no
    // further check.
    for (int i = 0; i + kCountAnswerSize <= data.size(); ++i) {
        if (leadAt(data, i, uint8_t(DownloadCode::RecordCount)) && leadAt(data, i + 5, uint8_t(DownloadCode::Connect)))
            return CountAnswer{i, at(data, i + 3) * 256 + at(data, i + 4), at(data, i + 8)};
    }
    return std::nullopt;
}

std::optional<ClockAnswer> findClockAnswer(const QByteArray &data)
{
    static const QByteArray lead("\x55\xAA\xF9", 3);
    for (int i = findPattern(data, lead); i >= 0; i = findPattern(data, lead, i + 1)) {
        // Later leads have even fewer bytes behind them, so the search can stop here.
        if (data.size() - i < kClockAnswerSize)
            return std::nullopt;
        ClockAnswer c;
        c.position = i;
        c.year = 2000 + at(data, i + 3);
        c.month = at(data, i + 4);
        c.day = at(data, i + 5);
        c.hour = at(data, i + 6);
        c.minute = at(data, i + 7);
        c.second = at(data, i + 8);
        c.valid = isValidDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
        if (c.valid)
            c.time = encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
        return c;
    }
    return std::nullopt;
}

int findShortAnswer(const QByteArray &data)
{
    static const QByteArray lead("\x55\xAA\x01", 3);
    // A lead with another status is passed over, and the search resumes one byte further on.
    for (int i = findPattern(data, lead); i >= 0 && i + kAckSize <= data.size(); i = findPattern(data, lead, i + 1)) {
        const uint8_t status = at(data, i + 3);
        if (status == 0x00)
            return 0;
        if (status == 0x01)
            return 1;
    }
    return -1;
}

// Tries each position in turn and stops at the first lead that is complete or may still become so;
// bytes behind an unfinished lead wait with it. Example: the echo 55 AA 02 before 55 AA 02 00 05
// 55 AA 01 00 has no lead at offset 5, so it is dropped and the count frame is found at 3.
AnswerScan scanAnswer(const QByteArray &data, const QList<int> &dataSizes)
{
    const int size = int(data.size());
    auto needMore = [](int at) { return AnswerScan{AnswerScan::NeedMore, at, {}}; };
    auto found = [&data](int at, AnswerForm form, int length) {
        return AnswerScan{AnswerScan::Found, at, AnswerFrame{form, data.mid(at, length)}};
    };
    for (int i = 0; i < size; ++i) {
        if (at(data, i) != kLead0)
            continue;
        if (i + 3 > size) {
            // 55 or 55 AA at the end: wait for the code.
            if (i + 1 == size || at(data, i + 1) == kLead1)
                return needMore(i);
            continue;
        }
        if (at(data, i + 1) != kLead1)
            continue;
        const int left = size - i;
        switch (DownloadCode(at(data, i + 2))) {
        case DownloadCode::Connect:
            if (left < kAckSize)
                return needMore(i);
            if (at(data, i + 3) <= 1)
                return found(i, AnswerForm::Short, kAckSize);
            break;
        case DownloadCode::RecordCount:
            if (left < kCountAnswerSize)
                return needMore(i);
            if (leadAt(data, i + 5, uint8_t(DownloadCode::Connect)))
                return found(i, AnswerForm::Count, kCountAnswerSize);
            break;
        case DownloadCode::RecordHeader:
            if (left < kHeaderAnswerSize)
                return needMore(i);
            if (data.mid(i + 13, kAckSize) == downloadAck())
                return found(i, AnswerForm::Header, kHeaderAnswerSize);
            break;
        case DownloadCode::RecordData: {
            bool waiting = false;
            // For a size of 6 the closing Ack must stand at offset 9 and the frame has 13 bytes.
            // Sizes are tried in list order, and waiting is decided only after all failed, so a
            // longer one cannot hold back a shorter one that fits.
            for (int n : dataSizes) {
                if (left < n + kDataAnswerOverhead)
                    waiting = true;
                else if (data.mid(i + 3 + n, kAckSize) == downloadAck())
                    return found(i, AnswerForm::Data, n + kDataAnswerOverhead);
            }
            if (waiting)
                return needMore(i);
            break;
        }
        case DownloadCode::ReadClock:
            if (left < kClockAnswerSize)
                return needMore(i);
            // This form has no closing Ack to check, so a valid date and time stands in as the
            // test.
            if (isValidDateTime(2000 + at(data, i + 3), at(data, i + 4), at(data, i + 5), at(data, i + 6),
                                at(data, i + 7), at(data, i + 8)))
                return found(i, AnswerForm::Clock, kClockAnswerSize);
            break;
        default:
            break;
        }
    }
    return AnswerScan{AnswerScan::Nothing, size, {}};
}

// The buffer must hold sampleWidth bytes. The wider form carries a two-byte pulse rate, high byte
// first: 01 04 is 260.
Sample decodeSample(const uint8_t *bytes, int sampleWidth)
{
    const int32_t spo2 = bytes[0];
    const int32_t pr = sampleWidth == 3 ? bytes[1] * 256 + bytes[2] : bytes[1];
    if (pr > 29 && spo2 != 0)
        return Sample{spo2, pr};
    return Sample{};
}

} // namespace tl::download
