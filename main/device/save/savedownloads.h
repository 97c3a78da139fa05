#pragma once

// Storing the ticked entries of the download window for a patient: record
// files and CureInfo_Table rows, spot checks and temperature readings, and
// the sleep-screener recordings with their sleep files. Each file is
// written (under a temporary name, then renamed) before its row, and the
// rows of one save go in one transaction, so no row ever names a file that
// is not there.

#include "device/download/recordslots.h"

#include <tl/datetime.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tl::core {
class TDM;
struct AppGlobals;
} // namespace tl::core

namespace tl::save {

struct SavePatient {
    int indexNo = 0;
    QString name;
};

struct SaveTexts {
    QString sysInfo;
    QString dataExist0;
    QString dataAdded;
    // [Form_Download] lblFailWrite: a record file could not be written.
    QString lblFailWrite;
    // The folder error every folder that cannot be created shows
    // (tempCreateFail); "%1" is the folder.
    QString folderCreateFail = QStringLiteral("Create %1 fail!");
    // A sleep recording whose file is missing; "%1" is its list number.
    QString sleepFileMissing = QStringLiteral("The file of recording %1 is missing; it was not saved.");
    // After the completion: the records are stored but their counts wait
    // for the next start.
    QString countsLater = QStringLiteral(
        "The records are stored. The record counts could not be updated; they are brought up to date at the next "
        "start.");
};

// The texts of the loaded language; the window sets lblFailWrite with its
// own texts.
SaveTexts saveTexts(const core::AppGlobals &g);

// What a save did. `messages` are to be shown (caption sysInfo) in order;
// `aborted` means nothing was stored and no completion message follows.
struct SaveOutcome {
    int existing = 0; // ExistingCount
    int saved = 0;    // SavedCount
    bool aborted = false;
    bool stoppedOnWriteFailure = false;
    QStringList messages;
    QList<int> cureNumbers; // the numbers given, per table in save order
};

// The completion text: dataExist0 ( n ) and a line break when entries were
// already stored, then dataAdded ( n ).
QString completionText(const SaveTexts &texts, int existing, int saved);

// The completion after SaveSpo2Records and SaveRm44Records: the patient's
// record counts, then the completion text appended to the messages (not
// after an aborted save). Counts that cannot be refreshed add countsLater
// to the completion instead of failing a save whose records are stored.
void finishSave(core::TDM &dm, const SavePatient &patient, const SaveTexts &texts, SaveOutcome &outcome);

// SaveSpo2Records: the ticked rows of the record list, as slot numbers in
// list order.
SaveOutcome SaveSpo2Records(core::TDM &dm, const QString &dataDir, const SavePatient &patient,
                            const QList<int> &tickedSlots, const download::RecordSlots &recordSlots,
                            const SaveTexts &texts);

// Entries of an RM-44 data file.
struct Rm44Continuous {
    int slot = 0;
    QString deviceId;
};
struct Rm44SpotCheck {
    QString deviceId;
    TDateTime time = 0;
    int spo2 = 0;
    int pr = 0;
    int mode = 0;
};
struct Rm44Temperature {
    QString deviceId;
    TDateTime time = 0;
    int raw = 0; // hundredths of a degree Celsius
};
struct Rm44Selection {
    QList<Rm44Continuous> continuous; // ticked rows only
    QList<Rm44SpotCheck> spotChecks;
    QList<Rm44Temperature> temperatures;
};

// The device identifiers chosen for saving: Download_tmp rows with sel_flag.
QSet<QString> selectedDeviceIds(core::TDM &dm);

SaveOutcome SaveRm44Records(core::TDM &dm, const QString &dataDir, const SavePatient &patient,
                            const Rm44Selection &ticked, const download::RecordSlots &recordSlots,
                            const SaveTexts &texts);

// TempVal and TempFVal of a reading.
double celsiusOf(int raw);
double fahrenheitOf(int raw);

// One listed sleep-screener recording (list position i from 0).
struct Kv71Entry {
    int listIndex = 0;
    bool ticked = false;
    TDateTime startTime = 0;
    int seconds = 0;
    int snoreSeconds = 0; // > 0 for a respiration-and-snore recording
    QString deviceId;

    bool snore() const { return snoreSeconds >= 1; }
};

// PrepareKv71Save: NeedResp per listed recording (ticked, of a selected
// device, a pulse-wave recording, not stored yet).
QList<bool> PrepareKv71Save(core::TDM &dm, const SavePatient &patient, const QList<Kv71Entry> &recordings);

// SaveKv71Records: sleep files copied from <AppDir>/temp/KV-71/tar<i>.dat
// into the patient folder, Snuffle_Table rows, the empty trace "W", the
// record counts and the completion message. All on the calling thread: the
// three steps below in a row.
SaveOutcome SaveKv71Records(core::TDM &dm, const QString &appDir, const QString &dataDir, const SavePatient &patient,
                            const QList<Kv71Entry> &recordings, const SaveTexts &texts);

// The same save in three steps, so that the window's thread never copies a
// sleep file (an 8-hour night is some 25 MB, synced to disk):
//  planKv71Save   (the database's thread) the trace "W", the patient folder,
//                 the entries already stored counted, the others listed;
//  stageKv71Files (any thread, no database) each listed sleep file copied
//                 into the patient folder under a staging name;
//  commitKv71Save (the database's thread) the numbers given, the staged
//                 files renamed to their names and the rows written in one
//                 transaction, then the counts and the completion.
// Numbers are given only at the commit, so a row stored meanwhile for the
// patient is never overwritten.
struct Kv71StagedFile {
    Kv71Entry entry;
    QString source;
    QString staged; // in the patient folder; empty until copied
};
struct Kv71SavePlan {
    SavePatient patient;
    QString appDir;
    QString dataDir;
    QList<Kv71StagedFile> files; // in list order
    SaveOutcome outcome;         // what the plan and the staging found so far
};
Kv71SavePlan planKv71Save(core::TDM &dm, const QString &appDir, const QString &dataDir, const SavePatient &patient,
                          const QList<Kv71Entry> &recordings, const SaveTexts &texts);
// Stops at the first file that cannot be written (lblFailWrite) and when
// `cancel` is raised; a missing sleep file is reported and passed over.
void stageKv71Files(Kv71SavePlan &plan, const SaveTexts &texts, const std::atomic<bool> *cancel = nullptr);
SaveOutcome commitKv71Save(core::TDM &dm, Kv71SavePlan plan, const SaveTexts &texts);
// Removes the staged files of a save that is not committed.
void discardKv71Staging(const Kv71SavePlan &plan);

// What the download window's arrow saves, as the user chose it when
// pressing it: the save uses this and nothing the window shows later.
struct SaveChoice {
    SavePatient patient;
    QList<int> records; // ticked record numbers (slots), in list order
    bool rm44 = false;  // rm44Entries instead of records
    Rm44Selection rm44Entries;
    QList<Kv71Entry> kv71Entries;
};

// The completion message (the last) names the patient the entries went to:
// a blank line, `nameTitle` and ": " when given, the name. Not after an
// aborted save or one that stored nothing.
void namePatient(SaveOutcome &outcome, const SavePatient &patient, const QString &nameTitle);

// The save of a choice of continuous records (or RM-44 entries) from the
// slots, with the counts and the completion naming the patient.
SaveOutcome saveChoice(core::TDM &dm, const QString &dataDir, const SaveChoice &choice,
                       const download::RecordSlots &recordSlots, const SaveTexts &texts, const QString &nameTitle);
// The same for the sleep-screener recordings of a choice.
SaveOutcome saveKv71Choice(core::TDM &dm, const QString &appDir, const QString &dataDir, const SaveChoice &choice,
                           const SaveTexts &texts, const QString &nameTitle);

// The rotating trace files <AppDir>/temp/<n><name>.txt, n = 0..3: the
// first that does not exist, or, with all four there, 1 over 0, 2 over 1,
// 3 over 2 and 3 anew. Returns the path to write.
QString rotatingTracePath(const QString &appDir, const QString &name);

} // namespace tl::save
