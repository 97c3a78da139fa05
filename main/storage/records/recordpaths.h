#pragma once

// Where record files live. Every path is built from the program folder or
// the data folder (neither ends in a separator).

#include <QString>

namespace tl::records {

// <DataDir>/<IndexNo>: created on the first save for the patient.
QString patientFolder(const QString &dataDir, int indexNo);

// TFileName of a continuous record: its CureNo in decimal ("7").
QString spo2RecordFileName(int cureNo);
// TFileName of a sleep file: "snu<n>" (respiration-and-snore channel) or
// "snp<n>" (pulse-wave channel).
QString sleepFileName(bool snore, int cureNo);
// A file name read from the database names a file inside the patient
// folder only when it is plain: not empty, no separator, no drive colon, no
// "..", no control character. Every reader of a stored name checks it.
bool isPlainFileName(const QString &name);
// <DataDir>/<IndexNo>/<TFileName>.dat, for record files and sleep files.
QString recordFilePath(const QString &dataDir, int indexNo, const QString &tFileName);

// <AppDir>/temp/KV-71: the sleep-screener pipeline's working folder.
QString kv71WorkFolder(const QString &appDir);
// <AppDir>/temp/KV-71/tar<i>.dat: the sleep file of recording i (from 0).
QString kv71SleepFilePath(const QString &appDir, int i);

} // namespace tl::records
