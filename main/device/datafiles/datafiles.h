#pragma once

// Readers of the data files that recording oximeters and the combined
// oximeter and thermometer leave on their USB volume. They take the file's
// bytes and give typed lists; the download window lists them and the saving
// code stores the ticked ones. Nothing here writes to the device's volume.

#include "device/datafiles/datafilenames.h"

#include <tl/datetime.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace tl::datafiles {

// Bounds of the structures the entries go into. A file announcing more is
// read up to the bound, with one warning.
inline constexpr int kMaxHeads = 1023;       // head positions in 4 .. 4,095
inline constexpr int kMaxRecords = 3000;     // record slots
inline constexpr int kMaxSpotEntries = 1025; // entries of each spot list
inline constexpr int kMaxSamples = 10'240;   // samples of one record
inline constexpr int kHeadBytesRead = 4097;  // bytes read for count and head table

// A ring area of the file, first and last position included: a read that
// passes `last` continues at `first`.
struct Ring {
    uint32_t first = 0;
    uint32_t last = 0;
};

// OXIMETER.DAT layout.
inline constexpr Ring kOximeterRing{32'768, 522'368};
inline constexpr int kOximeterHeadSize = 28;

// RM-44.DAT layout: three sections, each a count, a head table and a ring.
enum class Section { Continuous = 0, Temperature = 1, Spo2Spot = 2 };
struct SectionLayout {
    uint32_t countAt;
    Ring ring;
    int headSize;
};
inline constexpr std::array<SectionLayout, 3> kRm44Sections{{
    {0, {32'768, 4'210'687}, 27},
    {4'096, {4'210'688, 4'732'927}, 29},
    {8'192, {4'732'928, 5'255'167}, 29},
}};
inline constexpr int kRm44IdLength = 10;

// The six date numbers of a head as found (BCD bytes with a digit above 9
// give -1), for messages and traces.
struct DateNumbers {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The BCD bytes the numbers were read from (year - 2000 first); -1 when
    // the numbers came from elsewhere.
    int bcd[6] = {-1, -1, -1, -1, -1, -1};
    // "%d-%d-%d %d:%d:%d"; a BCD byte with a digit above 9 shows as its two
    // hexadecimal digits ("2020-11-1A"), never as -1.
    QString text() const;
};

// One continuous SpO2 and pulse-rate recording.
struct ContinuousRecord {
    TDateTime start = 0;
    TDateTime end = 0;         // start + (samples - 1) x speed s
    int speed = 1;             // seconds per sample
    int mode = 1;              // 1..3
    uint32_t byteCount = 0;    // B as the head gives it
    QString deviceId;          // RM-44.DAT only
    std::vector<uint8_t> spo2; // one per sample, at most kMaxSamples
    std::vector<uint8_t> pr;

    int sampleCount() const { return int(spo2.size()); }
};

// tempDotV: one temperature spot reading.
struct TemperatureSpot {
    QString deviceId;
    TDateTime time = 0;
    int raw = 0; // hundredths of a degree Celsius

    double celsius() const;    // Trunc(raw / 10) / 10
    double fahrenheit() const; // Trunc(raw x 9 / 5 / 10) / 10 + 32
};

// spo2DotV: one SpO2 spot check.
struct Spo2Spot {
    QString deviceId;
    TDateTime time = 0;
    int spo2 = 0;
    int pr = 0;
    int mode = 1;
};

// A Download_tmp row: what the file holds for one device identifier.
struct DeviceIdCounts {
    QString id;
    int spo2Cont = 0;
    int spo2Dot = 0;
    int tempDot = 0;
};

// Why a section (or the whole file) was cut short.
struct Problem {
    enum class Kind {
        InvalidDate,  // the head of entry `index` has an impossible date
        CountLimited, // more entries or samples than the structures hold
        PastEnd,      // a position beyond the end of the file
    };
    Kind kind = Kind::InvalidDate;
    Section section = Section::Continuous;
    int index = 0; // 1-based entry
    DateNumbers date;
};

struct DataFileContents {
    QList<ContinuousRecord> records; // record i at index i - 1
    QList<TemperatureSpot> temperatures;
    QList<Spo2Spot> spotChecks;
    QList<DeviceIdCounts> deviceIds; // in order of first appearance
    QList<Problem> problems;
    QStringList trace; // lines of the reader's trace file

    // A read past the end of the file stopped the reading: the window keeps
    // its buttons disabled and shows the file error.
    bool stoppedPastEnd() const;
    // True when some count had to be cut to the structures' bounds (warned
    // once with the file error).
    bool limited() const;
    const Problem *firstInvalidDate(Section section) const;
};

DataFileContents readOximeterDat(const QByteArray &file);
DataFileContents readRm44Dat(const QByteArray &file);

// The bytes of a data file up to the end of its last ring (OXIMETER.DAT
// 522,369, RM-44.DAT 5,255,168); 0 for other names. Positions beyond it
// are read as beyond the end of the file, so a damaged head never makes a
// reader walk through gigabytes.
qint64 dataFileSpan(const QString &datName);

// The first maxBytes bytes of the file at `path`; false and the reason when
// it cannot be opened or read. Opened read-only: a device volume is never
// written.
bool loadDataFile(const QString &path, QByteArray &bytes, qint64 maxBytes, QString *error = nullptr);

// The reader for a data file name ("OXIMETER.DAT", "RM-44.DAT"); false for
// any other name (nothing is read).
bool readDataFile(const QString &datName, const QByteArray &file, DataFileContents &out);

// The messages the download window shows after reading (caption
// [Var_def] sysWarn): for an impossible date, fileErr + "  -> " + (RM-44.DAT:
// the section's tab caption + " ") + the entry's number + " : " + the six
// date numbers; for counts cut to the bounds and for a position past the end
// of the file, fileErr, once.
struct DataFileMessageTexts {
    QString fileErr;
    QString tabSpo2Cont; // continuous records
    QString tabTemp;     // temperatures
    QString tabSpo2;     // SpO2 spot checks
};
QStringList dataFileMessages(const DataFileContents &contents, bool rm44, const DataFileMessageTexts &texts);

// A BCD byte as a number; -1 when either digit is above 9.
int bcdValue(uint8_t byte);
bool isValidDate(const DateNumbers &d);

} // namespace tl::datafiles
