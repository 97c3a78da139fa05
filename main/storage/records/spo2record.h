#pragma once

#include <tl/datetime.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tl::records {

// One continuous SpO2 and pulse-rate recording, 81,976 bytes, little-endian:
//
//   offset   width            name
//   0        int32            ID          always written 0
//   4        4 bytes          reserved
//   8        double           JH_time     time of the first sample
//   16       double           End_time    JH_time + (Datacnt - 1) x speed s
//   24       double           mea_time
//   32       int32 x 10,240   spo2        %, element i at JH_time + i x speed s
//   40,992   int32 x 10,240   pr          beats per minute, same timing
//   81,952   int32            spo2Val
//   81,956   4 bytes          reserved
//   81,960   byte             spo2_eflag
//   81,961   byte             pr_eflag
//   81,962   2 bytes          reserved
//   81,964   int32            Datacnt     samples used, 0..10,240
//   81,968   uint8            speed       seconds between samples
//   81,969   uint8            mode        record mode 1..3
//   81,970   6 bytes          reserved
//
// A sample of 0 means no valid value was taken. Elements at Datacnt and
// above are never read; writers may leave anything there.
struct TSpO2RecordFile {
    static constexpr int kSize = 81'976;
    static constexpr int kMaxSamples = 10'240;

    int32_t ID = 0;
    TDateTime JH_time = 0;
    TDateTime End_time = 0;
    TDateTime mea_time = 0;
    std::array<int32_t, kMaxSamples> spo2{};
    std::array<int32_t, kMaxSamples> pr{};
    int32_t spo2Val = 0;
    bool spo2_eflag = false;
    bool pr_eflag = false;
    int32_t Datacnt = 0;
    uint8_t speed = 0;
    uint8_t mode = 0;

    // Time of sample i.
    TDateTime sampleTime(int i) const { return JH_time + i * double(speed) / 86'400.0; }
    // Sets End_time from JH_time, Datacnt and speed (for 0 samples it lies one
    // interval before the start).
    void updateEndTime() { End_time = JH_time + (Datacnt - 1) * double(speed) / 86'400.0; }

    // Writes the record's 81,976 bytes at `out` (reserved bytes 0).
    void writeTo(uint8_t *out) const;
    QByteArray toBytes() const;
    // Reads a record from 81,976 bytes. A Datacnt outside 0..10,240 (a backup
    // from an old device, a damaged file) is clamped into that range, so no
    // reader runs past the sample arrays.
    static TSpO2RecordFile readFrom(const uint8_t *in);
};

// The one record buffer that live reception, record import and the review
// window fill and read.
extern TSpO2RecordFile CurrentRecord;

// Record files hold one record; backup files several in a row. The number of
// records is the file size divided by 81,976; a trailing part is not a record.
// A file shorter than one record cannot be read: these return false and the
// reason in `error`.
bool readSpO2Record(const QString &path, TSpO2RecordFile &record, QString *error = nullptr);
bool readSpO2Records(const QString &path, std::vector<TSpO2RecordFile> &records, QString *error = nullptr);

// Writes one record as the whole file, under a temporary name first so a
// failed write never leaves a short record file behind.
bool writeSpO2RecordFile(const QString &path, const TSpO2RecordFile &record, QString *error = nullptr);
// Writes several records in a row (backup files), in the same way.
bool writeSpO2Records(const QString &path, const std::vector<TSpO2RecordFile> &records, QString *error = nullptr);

} // namespace tl::records
