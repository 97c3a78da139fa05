#pragma once
// Generated patients and record files for the review window's tests,
// benchmarks and screenshots.

#include "core/database/database.h"
#include "core/database/schema.h"
#include "spo2record.h"
#include "tl/datetime.h"

#include <QDir>
#include <QString>
#include <cmath>

namespace tl::review::testdata {

inline void addPatient(db::Database &db, int indexNo, const QString &caseId, const QString &name)
{
    db.exec(QStringLiteral("insert into ") + db::table::Patient
                + QStringLiteral("(Indexno,CaseID,Name,SexIdx,SexName,Birthday,Height,Weight) "
                                 "values(:i,:c,:n,0,'M',36526,170,70)"),
            {{QStringLiteral("i"), indexNo}, {QStringLiteral("c"), caseId}, {QStringLiteral("n"), name}});
}

// A record of `count` samples every `speed` seconds from `start`: SpO2 around
// 95 with a dip every `dipEvery` samples, pulse rate around 70.
inline records::TSpO2RecordFile makeRecord(TDateTime start, int count, int speed = 1, int dipEvery = 600)
{
    records::TSpO2RecordFile r;
    r.JH_time = start;
    r.Datacnt = count;
    r.speed = uint8_t(speed);
    r.mode = 2;
    for (int k = 0; k < count && k < records::TSpO2RecordFile::kMaxSamples; ++k) {
        const int inDip = dipEvery > 0 ? k % dipEvery : 1000;
        r.spo2[size_t(k)] = inDip >= 100 && inDip < 140 ? 86 : 96;
        r.pr[size_t(k)] = 72 + (k / 120) % 5;
    }
    r.updateEndTime();
    return r;
}

// Writes the record's file in the patient folder and its CureInfo_Table row.
inline void addRecord(db::Database &db, const QString &dataDir, int indexNo, int cureNo,
                      const records::TSpO2RecordFile &r, const QString &fileName = {})
{
    const QString name = fileName.isEmpty() ? QStringLiteral("R%1_%2").arg(indexNo).arg(cureNo) : fileName;
    const QString folder = dataDir + QLatin1Char('/') + QString::number(indexNo);
    QDir().mkpath(folder);
    records::writeSpO2RecordFile(folder + QLatin1Char('/') + name + QStringLiteral(".dat"), r);
    db.exec(QStringLiteral("insert into ") + db::table::CureInfo
                + QStringLiteral("(CureNo,IndexNo,Name,Start,Finish,TFileName,ModeNo,Intv,IDs) "
                                 "values(:c,:i,'',:s,:f,:t,2,:v,'ID')"),
            {{QStringLiteral("c"), cureNo},
             {QStringLiteral("i"), indexNo},
             {QStringLiteral("s"), r.JH_time},
             {QStringLiteral("f"), r.End_time},
             {QStringLiteral("t"), name},
             {QStringLiteral("v"), int(r.speed)}});
}

// One spot check (Spo2Dot_Table) and one temperature (TempDot_Table).
inline void addSpot(db::Database &db, int indexNo, int cureNo, TDateTime t, int spo2, int pr, int modeNo = 1)
{
    db.exec(QStringLiteral("insert into ") + db::table::Spo2Dot
                + QStringLiteral("(CureNo,IndexNo,EndTi,Spo2Val,PrVal,ModeNo,IDs) values(:c,:i,:t,:s,:p,:m,'SN-1')"),
            {{QStringLiteral("c"), cureNo},
             {QStringLiteral("i"), indexNo},
             {QStringLiteral("t"), t},
             {QStringLiteral("s"), spo2},
             {QStringLiteral("p"), pr},
             {QStringLiteral("m"), modeNo}});
}

inline void addTemp(db::Database &db, int indexNo, int cureNo, TDateTime t, double celsius)
{
    db.exec(QStringLiteral("insert into ") + db::table::TempDot
                + QStringLiteral("(CureNo,IndexNo,EndTi,TempVal,TempFVal,IDs) values(:c,:i,:t,:v,:f,'SN-2')"),
            {{QStringLiteral("c"), cureNo},
             {QStringLiteral("i"), indexNo},
             {QStringLiteral("t"), t},
             {QStringLiteral("v"), celsius},
             {QStringLiteral("f"), celsius * 9.0 / 5.0 + 32.0}});
}

inline TDateTime at(int y, int mo, int d, int h, int mi = 0, int s = 0) { return encodeDateTime(y, mo, d, h, mi, s); }

// Seven patients with names in several scripts (IndexNo 1..7, case C-1000..),
// and for the first a month of nights from March 2024: three records a night
// from 22:00 (about 2.7 h each, 1 s apart), a missed night on day 12.
inline void addMonthOfNights(db::Database &db, const QString &dataDir)
{
    const char *names[] = {"O'Brien", "Müller-Lüdenscheidt", "张伟", "Lefebvre", "Rossi", "Silva", "Nakamura"};
    for (int p = 0; p < 7; ++p)
        addPatient(db, p + 1, QStringLiteral("C-%1").arg(1000 + p), QString::fromUtf8(names[p]));
    int cure = 0;
    for (int day = 0; day < 30; ++day) {
        if (day == 12)
            continue;
        const TDateTime night = at(2024, 3, 1, 22) + day;
        for (int k = 0; k < 3; ++k)
            addRecord(db, dataDir, 1, ++cure, makeRecord(night + k * (9700.0 / 86400), 9600, 1, 700 + 37 * day));
    }
}

} // namespace tl::review::testdata
