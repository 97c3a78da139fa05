#pragma once

// Tiny generated sleep files for the sleep-page tests.

#include "charts/model/sampleseries.h"
#include "core/database/database.h"
#include "core/database/schema.h"
#include "core/settings/parasettings.h"
#include "sleeprecords.h"
#include "tl/datetime.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cmath>

#include <functional>
#include <vector>

namespace tl::sleepview::testing {

// The evening the sleep tests record their nights on.
inline const TDateTime kNight = encodeDateTime(2017, 1, 1, 22, 0, 0);

// One second of a 166-byte file.
inline records::TSnuRecord snu(int spo2, int pr, int body = 0, int rate = 0, int resp = 0, int snore = 0)
{
    records::TSnuRecord r;
    r.SpO2 = uint8_t(spo2);
    r.PR = uint8_t(pr);
    r.BodyState = uint8_t(body);
    r.RespRate = uint8_t(rate);
    r.Resp.fill(uint16_t(resp));
    r.Snore.fill(uint16_t(snore));
    return r;
}

// One second of an 868-byte file.
inline records::TPpgRecord ppg(int spo2, int pr, int body = 0, int rate = 0)
{
    records::TPpgRecord r;
    r.SpO2 = uint8_t(spo2);
    r.PR = uint8_t(pr);
    r.BodyState = uint8_t(body);
    r.RespRate = uint8_t(rate);
    r.Pulse.fill(1000);
    return r;
}

inline records::SleepFileHeader headerAt(TDateTime start)
{
    const DateTimeParts p = decodeDateTime(start);
    records::SleepFileHeader h;
    h.year = uint16_t(p.year);
    h.month = uint8_t(p.month);
    h.day = uint8_t(p.day);
    h.hour = uint8_t(p.hour);
    h.minute = uint8_t(p.minute);
    h.second = uint8_t(p.second);
    return h;
}

inline bool writeSnu(const QString &path, TDateTime start, std::vector<records::TSnuRecord> seconds)
{
    records::SnuSleepFile f;
    f.header = headerAt(start);
    f.seconds = std::move(seconds);
    return records::writeSleepFile(path, f);
}

inline bool writePpg(const QString &path, TDateTime start, std::vector<records::TPpgRecord> seconds)
{
    records::PpgSleepFile f;
    f.header = headerAt(start);
    f.seconds = std::move(seconds);
    return records::writeSleepFile(path, f);
}

// A series as text, times in ms after base: "0=95,1000=95,N3000,4000=95"
// (N marks a gap point).
inline QString shape(const charts::SampleSeries &s, MsTime base)
{
    QStringList parts;
    for (int i = 0; i < s.count(); ++i)
        parts << (s.isNull(i) ? QStringLiteral("N%1").arg(s.ms(i) - base)
                              : QStringLiteral("%1=%2").arg(s.ms(i) - base).arg(s.y(i)));
    return parts.join(QLatin1Char(','));
}

// A generated night of `seconds` seconds: SpO2 near 95 with a dip every
// ten minutes, pulse rate near 65, body state cycling, respiration as a
// wave with a pause every fifteen minutes, snore bursts.
inline std::vector<records::TSnuRecord> snoreNight(int seconds)
{
    std::vector<records::TSnuRecord> out(static_cast<size_t>(seconds));
    for (int k = 0; k < seconds; ++k) {
        records::TSnuRecord &r = out[size_t(k)];
        const int inDip = k % 600;
        r.SpO2 = uint8_t(inDip >= 200 && inDip < 240 ? 87 : 95 + (k / 37) % 3);
        r.PR = uint8_t(62 + (k / 90) % 8);
        r.BodyState = uint8_t(1 + (k / 1200) % 3);
        // A breathing pause of 15 s every fifteen minutes (within the apnea
        // band of 20 around the baseline), a shallow stretch of 40 s every
        // twenty (within the hypopnea band of 50, leaving the apnea band each
        // breath); normal breathing swings far outside both.
        const bool pause = k % 900 >= 300 && k % 900 < 315;
        const bool shallow = k % 1200 >= 600 && k % 1200 < 640;
        r.RespRate = uint8_t(14 + (k / 300) % 4);
        const double depth = pause ? 15 : shallow ? 40 : 600;
        for (int j = 0; j < 25; ++j) {
            const double phase = (k + j / 25.0) * 2 * M_PI / 4.0;
            r.Resp[size_t(j)] = uint16_t(2048 + depth * std::sin(phase));
            r.Snore[size_t(j)] = uint16_t(k % 120 < 20 ? 1500 + 400 * std::sin(phase * 9) : 100);
        }
    }
    return out;
}

inline std::vector<records::TPpgRecord> pulseNight(int seconds)
{
    std::vector<records::TPpgRecord> out(static_cast<size_t>(seconds));
    for (int k = 0; k < seconds; ++k) {
        records::TPpgRecord &r = out[size_t(k)];
        r.SpO2 = uint8_t(k % 600 >= 200 && k % 600 < 240 ? 88 : 96);
        r.PR = uint8_t(64 + (k / 60) % 6);
        r.BodyState = uint8_t(1 + (k / 900) % 3);
        r.RespRate = uint8_t(15 + (k / 400) % 3);
    }
    return out;
}

// The event thresholds the program reads from its settings file. A test
// folder has no settings file, which leaves them all 0: a respiration event
// would then be any sample at exactly the baseline followed by one more point.
inline void useDefaultEventSettings(core::ParaSettings &p)
{
    using D = core::EventDefaults;
    p.spo2drop = D::spo2drop;
    p.spo2time = D::spo2time;
    p.prchange = D::prchange;
    p.prtime = D::prtime;
    p.eventtime = D::eventtime;
    p.eventcnt = D::eventcnt;
    p.eventlevel = D::eventlevel;
    p.respdur = D::respdur;
    p.apnea = D::apnea;
    p.hypopnea = D::hypopnea;
    p.snore = D::snore;
}

// Writes a recording's file in the patient folder and its Snuffle_Table row.
template <class Record>
inline void addSleepRecording(db::Database &db, const QString &dataDir, int indexNo, int cureNo, TDateTime start,
                              const std::vector<Record> &seconds)
{
    constexpr bool snore = std::is_same_v<Record, records::TSnuRecord>;
    const QString name = (snore ? QStringLiteral("snu%1") : QStringLiteral("snp%1")).arg(cureNo);
    const QString folder = dataDir + QLatin1Char('/') + QString::number(indexNo);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".dat");
    if constexpr (snore)
        writeSnu(path, start, seconds);
    else
        writePpg(path, start, seconds);
    db.exec(QStringLiteral("insert into ") + db::table::Snuffle
                + QStringLiteral("(CureNo,IndexNo,StartTi,EndTi,TFileName,Snuffle,sNum,Intv,IDs) "
                                 "values(:c,:i,:s,:e,:t,:f,:n,1,'KV-71')"),
            {{QStringLiteral("c"), cureNo},
             {QStringLiteral("i"), indexNo},
             {QStringLiteral("s"), start},
             {QStringLiteral("e"), start + double(seconds.size()) / 86400.0},
             {QStringLiteral("t"), name},
             {QStringLiteral("f"), snore ? 1 : 0},
             {QStringLiteral("n"), int(seconds.size())}});
}

} // namespace tl::sleepview::testing
