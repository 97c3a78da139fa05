/*
 * Converts sleep files between fixed-size byte records and structs, field by field at explicit
 * offsets, so struct padding never reaches the disk. Reading loads the whole records at once,
 * takes record 0 as the header and the rest as seconds. Writing goes through SleepFileWriter,
 * which puts the header first, collects records in a block and passes full blocks to the device.
 * Its m_ok flag carries a failure to finish(), which must run before the output is committed.
 */
#include "sleeprecords.h"

#include <tl/byteorder.h>
#include <tl/storedfile.h>
#include "recordfile.h"

#include <QDate>

#include <algorithm>
#include <cstring>

namespace tl::records {

namespace {

// SleepFileHeader word offsets.
constexpr int kHdrYearLow = 2;
constexpr int kHdrYearHigh = 4;
constexpr int kHdrMonth = 6;
constexpr int kHdrDay = 8;
constexpr int kHdrHour = 10;
constexpr int kHdrMinute = 12;
constexpr int kHdrSecond = 14;
constexpr int kHdrSegLen = 22;
constexpr int kHdrSegCnt = 26;
constexpr int kHdrDataLen = 34;
constexpr int kHdrSnoreMark = 42;
constexpr int kHdrMinSize = 44;

// Shared layout of the first 62 bytes of both second records.
constexpr int kOffSpO2 = 0;
constexpr int kOffPR = 1;
constexpr int kOffAccX = 2;
constexpr int kOffAccY = 22;
constexpr int kOffAccZ = 42;

// TSnuRecord.
constexpr int kSnuResp = 62;
constexpr int kSnuSnore = 112;
constexpr int kSnuRespRate = 162;
constexpr int kSnuSegFlags = 163;
constexpr int kSnuBodyState = 164;

// TPpgRecord.
constexpr int kPpgRespRate = TPpgRecord::kRespRateOffset;
constexpr int kPpgPulse = 64;
constexpr int kPpgSegFlags = 864;
constexpr int kPpgBodyState = 865;

template <size_t N> void putWords(uint8_t *out, const std::array<uint16_t, N> &values)
{
    for (size_t i = 0; i < N; ++i)
        le::put16(out + 2 * i, values[i]);
}

template <size_t N> void getWords(const uint8_t *in, std::array<uint16_t, N> &values)
{
    for (size_t i = 0; i < N; ++i)
        values[i] = le::get16(in + 2 * i);
}

template <class R> void putCommon(const R &r, uint8_t *out)
{
    out[kOffSpO2] = r.SpO2;
    out[kOffPR] = r.PR;
    putWords(out + kOffAccX, r.AccX);
    putWords(out + kOffAccY, r.AccY);
    putWords(out + kOffAccZ, r.AccZ);
}

template <class R> void getCommon(R &r, const uint8_t *in)
{
    r.SpO2 = in[kOffSpO2];
    r.PR = in[kOffPR];
    getWords(in + kOffAccX, r.AccX);
    getWords(in + kOffAccY, r.AccY);
    getWords(in + kOffAccZ, r.AccZ);
}

template <class R> bool readSleep(const QString &path, SleepFile<R> &file, QString *error)
{
    QByteArray data;
    if (!readWholeRecords(path, R::kSize, data, error))
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const qsizetype count = data.size() / R::kSize;
    file.header = SleepFileHeader::readFrom(p);
    file.seconds.clear();
    // A file without one whole record was refused above, so count is at least 1 and the cast never
    // sees a negative number. With 868-byte records, 3,472 bytes give count 4 and three seconds.
    file.seconds.reserve(static_cast<size_t>(count - 1));
    for (qsizetype k = 1; k < count; ++k)
        file.seconds.push_back(R::readFrom(p + k * R::kSize));
    return true;
}

template <class R> bool writeSleep(const QString &path, const SleepFile<R> &file, QString *error)
{
    StoredFile out(path);
    bool stored = out.open(QIODevice::WriteOnly);
    if (stored) {
        SleepFileWriter writer(out, file.header, R::kSize);
        for (const R &second : file.seconds)
            writer.append(second);
        // commit() runs only when finish() reports that the blocks were written, so a failed write
        // is not committed.
        stored = writer.finish() && out.commit();
    }
    if (!stored && error)
        *error = out.errorString();
    return stored;
}

// Blocks of whole records, about a megabyte each.
constexpr qsizetype kWriterBlock = 64 * 1024;

} // namespace

// Reads head bytes 2..25, so the caller must supply at least 26. snoreBackupMark has no source in
// the head and keeps its default 0.
SleepFileHeader SleepFileHeader::fromRecordHead(const uint8_t *head)
{
    SleepFileHeader h;
    h.year = le::get16(head + 2);
    h.month = head[4];
    h.day = head[5];
    h.hour = head[6];
    h.minute = head[7];
    h.second = head[8];
    h.segLen = le::get16(head + 19);
    h.segCnt = le::get32(head + 21);
    h.dataLenLow = head[25];
    return h;
}

std::optional<TDateTime> SleepFileHeader::startTime() const
{
    // The fields may come from a damaged file, so they are checked before encoding: month 0 of an
    // all-zero header, or second 60, gives nothing.
    if (!QDate(year, month, day).isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return encodeDateTime(year, month, day, hour, minute, second);
}

void SleepFileHeader::writeTo(uint8_t *out, int recordSize) const
{
    // Clears the reserved bytes too. A record under 44 bytes stays all zero, because the words
    // below would run past its end.
    std::memset(out, 0, static_cast<size_t>(recordSize));
    if (recordSize < kHdrMinSize)
        return;
    // Each byte gets a word of its own: 2024 is 0x07E8, so 0xE8 goes to offset 2 and 0x07 to
    // offset 4.
    le::put16(out + kHdrYearLow, year & 0xFF);
    le::put16(out + kHdrYearHigh, year >> 8);
    le::put16(out + kHdrMonth, month);
    le::put16(out + kHdrDay, day);
    le::put16(out + kHdrHour, hour);
    le::put16(out + kHdrMinute, minute);
    le::put16(out + kHdrSecond, second);
    le::put16(out + kHdrSegLen, segLen & 0xFF);
    le::put16(out + kHdrSegLen + 2, segLen >> 8);
    for (int i = 0; i < 4; ++i)
        le::put16(out + kHdrSegCnt + 2 * i, (segCnt >> (8 * i)) & 0xFF);
    le::put16(out + kHdrDataLen, dataLenLow);
    le::put16(out + kHdrSnoreMark, static_cast<uint16_t>(snoreBackupMark));
}

SleepFileHeader SleepFileHeader::readFrom(const uint8_t *in)
{
    SleepFileHeader h;
    h.year = static_cast<uint16_t>(in[kHdrYearLow] + 256 * in[kHdrYearHigh]);
    h.month = in[kHdrMonth];
    h.day = in[kHdrDay];
    h.hour = in[kHdrHour];
    h.minute = in[kHdrMinute];
    h.second = in[kHdrSecond];
    h.segLen = static_cast<uint16_t>(in[kHdrSegLen] + 256 * in[kHdrSegLen + 2]);
    h.segCnt = 0;
    // The cast comes before the shift: as an int, a top byte of 0x80 or more shifted by 24 would
    // land in the sign bit.
    for (int i = 0; i < 4; ++i)
        h.segCnt |= static_cast<uint32_t>(in[kHdrSegCnt + 2 * i]) << (8 * i);
    h.dataLenLow = in[kHdrDataLen];
    // The one field read as a full signed word: the bytes FE FF give -2, where the low byte alone
    // would give 254.
    h.snoreBackupMark = static_cast<int16_t>(le::get16(in + kHdrSnoreMark));
    return h;
}

void TSnuRecord::writeTo(uint8_t *out) const
{
    // The writer hands out memory that resize() left uninitialised, so without this clear the
    // reserved byte 165 would reach the file with an arbitrary value.
    std::memset(out, 0, kSize);
    putCommon(*this, out);
    putWords(out + kSnuResp, Resp);
    putWords(out + kSnuSnore, Snore);
    out[kSnuRespRate] = RespRate;
    out[kSnuSegFlags] = SegFlags;
    out[kSnuBodyState] = BodyState;
}

TSnuRecord TSnuRecord::readFrom(const uint8_t *in)
{
    TSnuRecord r;
    getCommon(r, in);
    getWords(in + kSnuResp, r.Resp);
    getWords(in + kSnuSnore, r.Snore);
    r.RespRate = in[kSnuRespRate];
    r.SegFlags = in[kSnuSegFlags];
    r.BodyState = in[kSnuBodyState];
    return r;
}

void TPpgRecord::writeTo(uint8_t *out) const
{
    std::memset(out, 0, kSize);
    putCommon(*this, out);
    out[kPpgRespRate] = RespRate;
    for (size_t i = 0; i < Pulse.size(); ++i)
        le::putI32(out + kPpgPulse + 4 * i, Pulse[i]);
    out[kPpgSegFlags] = SegFlags;
    out[kPpgBodyState] = BodyState;
}

TPpgRecord TPpgRecord::readFrom(const uint8_t *in)
{
    TPpgRecord r;
    getCommon(r, in);
    r.RespRate = in[kPpgRespRate];
    for (size_t i = 0; i < r.Pulse.size(); ++i)
        r.Pulse[i] = le::getI32(in + kPpgPulse + 4 * i);
    r.SegFlags = in[kPpgSegFlags];
    r.BodyState = in[kPpgBodyState];
    return r;
}

bool readSleepFile(const QString &path, SnuSleepFile &file, QString *error) { return readSleep(path, file, error); }
bool readSleepFile(const QString &path, PpgSleepFile &file, QString *error) { return readSleep(path, file, error); }
bool writeSleepFile(const QString &path, const SnuSleepFile &file, QString *error)
{
    return writeSleep(path, file, error);
}
bool writeSleepFile(const QString &path, const PpgSleepFile &file, QString *error)
{
    return writeSleep(path, file, error);
}

SleepFileWriter::SleepFileWriter(QIODevice &out, const SleepFileHeader &header, int recordSize)
    : m_out(out), m_recordSize(recordSize)
{
    // On failure the block stays empty, append() writes nothing and finish() returns false. The
    // check also keeps a zero size out of the division below.
    m_ok = recordSize > 0 && out.isWritable();
    if (!m_ok)
        return;
    // Rounds down to whole records so that none straddles two blocks: 65,536 / 868 = 75 records,
    // 65,100 bytes. The minimum of 1 makes room for a record larger than kWriterBlock.
    m_block.resize(std::max<qsizetype>(1, kWriterBlock / recordSize) * recordSize);
    header.writeTo(nextRecord(), recordSize);
}

// Reserves the next slot, writing the block out first when it is full. The slot counts as used at
// once, so the caller must fill all of it before the next call.
uint8_t *SleepFileWriter::nextRecord()
{
    if (m_used + m_recordSize > m_block.size())
        writeBlock();
    uint8_t *at = reinterpret_cast<uint8_t *>(m_block.data()) + m_used;
    m_used += m_recordSize;
    return at;
}

void SleepFileWriter::writeBlock()
{
    // A short write counts as a failure, and after one, later blocks are dropped. m_used is reset
    // either way so that nextRecord() finds room again.
    if (m_ok && m_used > 0)
        m_ok = m_out.write(m_block.constData(), m_used) == m_used;
    m_used = 0;
}

// A record of the other size would break the fixed stride, so a mismatch writes nothing and fails
// the writer for good.
void SleepFileWriter::append(const TSnuRecord &record)
{
    if (m_ok && m_recordSize == TSnuRecord::kSize)
        record.writeTo(nextRecord());
    else
        m_ok = false;
}

void SleepFileWriter::append(const TPpgRecord &record)
{
    if (m_ok && m_recordSize == TPpgRecord::kSize)
        record.writeTo(nextRecord());
    else
        m_ok = false;
}

// No destructor flushes the block, so without this call the records still held in it are lost.
bool SleepFileWriter::finish()
{
    writeBlock();
    return m_ok;
}

} // namespace tl::records
