#pragma once
// Generated sleep files and rows for the maintenance tests, the scenario
// test and the benchmark.

#include "core/database/database.h"
#include "core/database/schema.h"
#include "recordpaths.h"
#include "sleeprecords.h"

#include <tl/datetime.h>

#include <QDir>
#include <QFile>
#include <QString>

namespace tl::review::maintenance::testdata {

// A sleep file: its header record (start day `day` of March 2021, 22:30:05,
// `seconds` long), then `seconds` data records whose bytes follow `seed`
// and never hold the backup mark at offset 42.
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

// Writes the recording's file in the patient folder and its Snuffle_Table
// row (TFileName snu<cureNo> or ppg<cureNo>).
inline QByteArray addSleepRecording(db::Database &db, const QString &dataDir, int indexNo, int cureNo, bool snore,
                                    int day, int seconds)
{
    const QByteArray file = sleepFile(snore, day, seconds, cureNo * 31 + indexNo);
    const QString name = (snore ? QStringLiteral("snu") : QStringLiteral("ppg")) + QString::number(cureNo);
    QDir().mkpath(records::patientFolder(dataDir, indexNo));
    writeBytes(records::recordFilePath(dataDir, indexNo, name), file);
    db.exec(QStringLiteral("insert into ") + db::table::Snuffle
                + QStringLiteral("(CureNo,IndexNo,StartTi,EndTi,TFileName,Snuffle,sNum,Intv) "
                                 "values(:c,:i,:s,:e,:t,:k,:n,1)"),
            {{QStringLiteral("c"), cureNo},
             {QStringLiteral("i"), indexNo},
             {QStringLiteral("s"), sleepStart(day)},
             {QStringLiteral("e"), sleepStart(day) + seconds / 86'400.0},
             {QStringLiteral("t"), name},
             {QStringLiteral("k"), snore ? 1 : 0},
             {QStringLiteral("n"), seconds}});
    return file;
}

} // namespace tl::review::maintenance::testdata
