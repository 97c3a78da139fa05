#pragma once
// Generated sleep files and rows for the maintenance tests, the scenario
// test and the benchmark.

#include "core/database/database.h"
#include "core/database/schema.h"
#include "recordpaths.h"
#include "sleepfilegen.h"
#include "sleeprecords.h"

#include <QDir>
#include <QString>

namespace tl::review::maintenance::testdata {

// The sleep files come from the one generator the backup tests use too.
using tl::testing::readBytes;
using tl::testing::sleepFile;
using tl::testing::sleepStart;
using tl::testing::writeBytes;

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
