#pragma once
// Generated sleep-screener files for the tests, the scenario test and the
// benchmark of the sleep records' backup, restore and maintenance.

#include "sleeprecords.h"

#include <tl/datetime.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tl::testing {

// A sleep file: its header record (start day `day` of March 2021, 22:30:05,
// `seconds` long), then `seconds` data records whose bytes follow `seed`
// and never hold the backup mark at offset 42. Snore records or, with
// `snore` false, pulse-wave records.
inline QByteArray sleepFile(bool snore, int day, int seconds, int seed)
{
    const int size = snore ? records::TSnuRecord::kSize : records::TPpgRecord::kSize;
    records::SleepFileHeader h;
    h.year = 2021;
    h.month = 3;
    h.day = uint8_t(day);
    h.hour = 22;
    h.minute = 30;
    h.second = 5;
    h.segCnt = uint32_t(seconds);
    QByteArray file(qsizetype(size) * (seconds + 1), '\0');
    h.writeTo(reinterpret_cast<uint8_t *>(file.data()), size);
    for (int s = 0; s < seconds; ++s) {
        char *r = file.data() + qsizetype(size) * (s + 1);
        for (int i = 0; i < size; ++i)
            r[i] = char((i * 7 + s * 13 + seed) % 200);
    }
    return file;
}

// The start written in the header of sleepFile(…, day, …).
inline TDateTime sleepStart(int day) { return encodeDateTime(2021, 3, day, 22, 30, 5); }

inline bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tl::testing
