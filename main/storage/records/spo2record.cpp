/*
 * Converts SpO2 records to and from bytes field by field at fixed offsets, independent of struct
 * padding. The readers fetch bytes through the record-file functions and decode them with
 * readFrom; the writers encode everything in memory with writeTo and hand it to saveWholeFile in
 * one piece. CurrentRecord is defined here, but the functions work only on the records passed to
 * them.
 */
#include "spo2record.h"

#include <tl/byteorder.h>
#include "recordfile.h"

#include <algorithm>
#include <cstring>

namespace tl::records {

TSpO2RecordFile CurrentRecord;

namespace {

constexpr int kOffID = 0;
constexpr int kOffJH = 8;
constexpr int kOffEnd = 16;
constexpr int kOffMea = 24;
constexpr int kOffSpo2 = 32;
constexpr int kOffPr = 40'992;
constexpr int kOffSpo2Val = 81'952;
constexpr int kOffSpo2Eflag = 81'960;
constexpr int kOffPrEflag = 81'961;
constexpr int kOffDatacnt = 81'964;
constexpr int kOffSpeed = 81'968;
constexpr int kOffMode = 81'969;

// 32 + 4 x 10,240 = 40,992 and 40,992 + 40,960 = 81,952: changing kMaxSamples without moving the
// offsets stops the build instead of letting the fields overlap.
static_assert(kOffPr == kOffSpo2 + 4 * TSpO2RecordFile::kMaxSamples);
static_assert(kOffSpo2Val == kOffPr + 4 * TSpO2RecordFile::kMaxSamples);

} // namespace

void TSpO2RecordFile::writeTo(uint8_t *out) const
{
    std::memset(out, 0, kSize);
    le::putI32(out + kOffID, ID);
    le::putDouble(out + kOffJH, JH_time);
    le::putDouble(out + kOffEnd, End_time);
    le::putDouble(out + kOffMea, mea_time);
    // All 10,240 elements go out whatever Datacnt is, since the record size is fixed.
    for (int i = 0; i < kMaxSamples; ++i) {
        le::putI32(out + kOffSpo2 + 4 * i, spo2[static_cast<size_t>(i)]);
        le::putI32(out + kOffPr + 4 * i, pr[static_cast<size_t>(i)]);
    }
    le::putI32(out + kOffSpo2Val, spo2Val);
    le::put8(out + kOffSpo2Eflag, spo2_eflag ? 1 : 0);
    le::put8(out + kOffPrEflag, pr_eflag ? 1 : 0);
    le::putI32(out + kOffDatacnt, Datacnt);
    le::put8(out + kOffSpeed, speed);
    le::put8(out + kOffMode, mode);
}

QByteArray TSpO2RecordFile::toBytes() const
{
    // Uninitialised memory is enough because writeTo clears the whole record before filling it.
    QByteArray bytes(kSize, Qt::Uninitialized);
    writeTo(reinterpret_cast<uint8_t *>(bytes.data()));
    return bytes;
}

TSpO2RecordFile TSpO2RecordFile::readFrom(const uint8_t *in)
{
    TSpO2RecordFile r;
    r.ID = le::getI32(in + kOffID);
    r.JH_time = le::getDouble(in + kOffJH);
    r.End_time = le::getDouble(in + kOffEnd);
    r.mea_time = le::getDouble(in + kOffMea);
    for (int i = 0; i < kMaxSamples; ++i) {
        r.spo2[static_cast<size_t>(i)] = le::getI32(in + kOffSpo2 + 4 * i);
        r.pr[static_cast<size_t>(i)] = le::getI32(in + kOffPr + 4 * i);
    }
    r.spo2Val = le::getI32(in + kOffSpo2Val);
    // A flag byte other than 0 reads as true, and writeTo stores it as 1.
    r.spo2_eflag = in[kOffSpo2Eflag] != 0;
    r.pr_eflag = in[kOffPrEflag] != 0;
    // A stored 12,000 becomes 10,240 and -1 becomes 0. End_time keeps its stored value;
    // updateEndTime() recomputes it from the clamped count.
    r.Datacnt = std::clamp(le::getI32(in + kOffDatacnt), 0, kMaxSamples);
    r.speed = in[kOffSpeed];
    r.mode = in[kOffMode];
    return r;
}

bool readSpO2Record(const QString &path, TSpO2RecordFile &record, QString *error)
{
    QByteArray bytes;
    // Takes record 0 only, so from a backup file with several records this returns the first.
    if (!readRecordAt(path, TSpO2RecordFile::kSize, 0, bytes, error))
        return false;
    record = TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(bytes.constData()));
    return true;
}

bool readSpO2Records(const QString &path, std::vector<TSpO2RecordFile> &records, QString *error)
{
    QByteArray data;
    if (!readWholeRecords(path, TSpO2RecordFile::kSize, data, error))
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const qint64 count = data.size() / TSpO2RecordFile::kSize;
    // Cleared only after the read succeeded, so a failure leaves the caller's list unchanged.
    records.clear();
    records.reserve(static_cast<size_t>(count));
    for (qint64 k = 0; k < count; ++k)
        records.push_back(TSpO2RecordFile::readFrom(p + k * TSpO2RecordFile::kSize));
    return true;
}

bool writeSpO2RecordFile(const QString &path, const TSpO2RecordFile &record, QString *error)
{
    return saveWholeFile(path, record.toBytes(), error);
}

bool writeSpO2Records(const QString &path, const std::vector<TSpO2RecordFile> &records, QString *error)
{
    // An empty list gives zero bytes, which readSpO2Records could not read back.
    QByteArray data(static_cast<qsizetype>(records.size()) * TSpO2RecordFile::kSize, Qt::Uninitialized);
    auto *p = reinterpret_cast<uint8_t *>(data.data());
    for (size_t k = 0; k < records.size(); ++k)
        records[k].writeTo(p + k * TSpO2RecordFile::kSize);
    return saveWholeFile(path, data, error);
}

} // namespace tl::records
