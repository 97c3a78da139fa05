/*
 * Stores chosen recordings for a patient as files plus database rows, and reports the result in a
 * SaveOutcome that is passed from step to step. The direct saves create the patient folder, then
 * run their body in saveInTransaction, which notes files and numbers in WrittenFiles so that a
 * failed save can be undone. Sleep recordings are first planned against the database, then copied
 * to staging names, and are numbered and renamed only in the commit step. The counts and the
 * completion text come next, and namePatient goes last because it extends the final message.
 */
#include "device/save/savedownloads.h"

#include "core/database/records.h"
#include "core/database/rows.h"
#include "core/database/schema.h"
#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "storage/records/recordpaths.h"
#include "storage/records/spo2record.h"

#include <tl/storedfile.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace tl::save {

namespace {

bool cureInfoHas(db::Database &db, int indexNo, TDateTime start)
{
    return db::RecordRepository(db).hasContinuousRecordAt(indexNo, start);
}

bool snuffleHas(db::Database &db, int indexNo, TDateTime start, bool snore)
{
    return db::RecordRepository(db).hasSleepRecordAt(indexNo, start, snore);
}

// Common start: the patient folder must exist.
bool preparePatientFolder(const QString &dataDir, const SavePatient &patient, const SaveTexts &texts,
                          SaveOutcome &outcome)
{
    const QString folder = records::patientFolder(dataDir, patient.indexNo);
    // mkpath also succeeds when the folder already exists, so repeated saves for one patient pass
    // here.
    if (QDir().mkpath(folder))
        return true;
    // The callers test this flag before they write rows, and finishSave and namePatient then add
    // nothing to the folder error.
    outcome.aborted = true;
    outcome.messages << texts.folderCreateFail.arg(QDir::toNativeSeparators(folder));
    return false;
}

// What one save wrote: its files and, per table, the last CureNo it gave.
struct WrittenFiles {
    struct File {
        db::RecordTable table;
        QString name; // TFileName
        QString path;
    };
    QList<File> files;
    // Numbers rise within a table during a save, so overwriting the entry leaves the highest one
    // given.
    QHash<db::RecordTable, int> lastNumbers;

    void add(db::RecordTable table, const QString &name, const QString &path) { files.append({table, name, path}); }
    void numbered(db::RecordTable table, int cureNo) { lastNumbers[table] = cureNo; }
};

// After a failed COMMIT: whether the save's rows are stored all the same
// (SQLite can fail a COMMIT after its commit point). The rows of one save
// stand or fall together, so the last number given in each table decides.
// A database that cannot answer counts as "stored": a file is never removed
// on a guess.
bool rowsStoredAfterAll(db::Database &db, int indexNo, const WrittenFiles &written)
{
    // With no row written there is nothing to look for. Without this test the loop below would run
    // zero times and report the save as stored.
    if (written.lastNumbers.isEmpty())
        return false;
    try {
        db::RecordRepository repository(db);
        for (auto it = written.lastNumbers.cbegin(); it != written.lastNumbers.cend(); ++it) {
            // If the patient's highest number was 7 and the save gave 8 and 9, the entry is 9. A
            // rollback leaves 7, which is below 9, so the rows are gone; a completed commit leaves
            // 9.
            if (repository.maxCureNo(it.key(), indexNo) < it.value())
                return false;
        }
        return true;
    } catch (const db::DbError &) {
        return true;
    }
}

// Removes the files of the save that no row names; keeps every file when
// the database cannot say.
void removeUnnamedFiles(db::Database &db, int indexNo, const WrittenFiles &written)
{
    // Grouping the names by table lets each table be asked once for all of its files.
    QHash<db::RecordTable, QStringList> byTable;
    for (const auto &f : written.files)
        byTable[f.table] << f.name;
    QHash<db::RecordTable, QSet<QString>> named;
    try {
        db::RecordRepository repository(db);
        for (auto it = byTable.cbegin(); it != byTable.cend(); ++it)
            named.insert(it.key(), repository.namedFiles(it.key(), indexNo, it.value()));
    } catch (const db::DbError &) {
        // Leaves before the removal loop, so files of tables that did answer are kept as well.
        return;
    }
    for (const auto &f : written.files) {
        if (!named.value(f.table).contains(f.name))
            removeStoredFile(f.path);
    }
}

// Runs the body of one save in a transaction. Its files stay only when its
// rows are stored; a database failure stores nothing of the save. A COMMIT
// that reports an error is not taken for a rollback: the database is asked.
template <typename Body>
void saveInTransaction(db::Database &db, int indexNo, const SaveTexts &texts, SaveOutcome &outcome, Body body)
{
    WrittenFiles written;
    // Tells a failure inside the body from one reported by COMMIT. Only the latter leaves open
    // whether the rows were stored.
    bool committing = false;
    try {
        db::Transaction tx(db);
        // The body signals a database failure by letting DbError pass. A body that merely returns
        // early, as after a failed file write, still has its earlier rows committed.
        body(written);
        committing = true;
        tx.commit();
        return;
    } catch (const db::DbError &) {
        // The transaction has ended here, one way or the other.
    }
    // When the rows turn out to be stored, the counts and numbers the body put into the outcome
    // are right and stay as they are.
    if (committing && rowsStoredAfterAll(db, indexNo, written))
        return;
    // This has to follow the end of the transaction: tx is destroyed on leaving the try block, so
    // the query for named files does not take pending rows for stored ones.
    removeUnnamedFiles(db, indexNo, written);
    // The body counted rows as it inserted them. None of them survived, so the count and the
    // numbers given are taken back.
    outcome.saved = 0;
    outcome.cureNumbers.clear();
    outcome.stoppedOnWriteFailure = true;
    outcome.messages << texts.lblFailWrite;
}

bool isSelected(const QSet<QString> &selected, const QString &deviceId)
{
    // Only the identifier is converted, so the set must hold upper-case entries: "ab12" is found
    // as "AB12".
    return selected.contains(deviceId.toUpper());
}

// Spot checks and temperature readings: a row for each reading of a
// selected device that is not stored yet, numbered on from the patient's
// highest CureNo in the table. valuesOf gives the table's own columns.
template <typename Reading, typename ValuesOf>
void saveReadings(db::Database &db, db::RecordTable table, const SavePatient &patient, const QList<Reading> &readings,
                  const QSet<QString> &selected, ValuesOf valuesOf, SaveOutcome &outcome, WrittenFiles &written)
{
    const QString tableName = db::recordTableName(table);
    db::RecordRepository repository(db);
    // Read once and then counted on in memory; with a highest number of 12 the first new reading
    // gets 13. DbError is not caught here but left to saveInTransaction.
    int maxNo = repository.maxCureNo(table, patient.indexNo);
    for (const Reading &reading : readings) {
        if (!isSelected(selected, reading.deviceId))
            continue;
        // A reading is recognised by table, patient and time; the device is not part of the test.
        // Since it is asked before each insert, a time that occurs twice in the list is inserted
        // once and counted as existing the second time.
        if (repository.hasReadingAt(table, patient.indexNo, reading.time)) {
            ++outcome.existing;
            continue;
        }
        db::RowValues row = valuesOf(reading);
        row.insert(QStringLiteral("CureNo"), ++maxNo);
        row.insert(QStringLiteral("IndexNo"), patient.indexNo);
        row.insert(QStringLiteral("EndTi"), reading.time);
        row.insert(QStringLiteral("IDs"), reading.deviceId);
        db::insertRows(db, tableName, {row});
        // Noted after the insert, so rowsStoredAfterAll expects only numbers whose row was really
        // written.
        written.numbered(table, maxNo);
        ++outcome.saved;
    }
}

// The continuous records of a save: file first, then the row.
bool saveContinuous(db::Database &db, const QString &dataDir, const SavePatient &patient,
                    const QList<QPair<int, QString>> &slotsAndIds, bool withDetails,
                    const download::RecordSlots &recordSlots, const SaveTexts &texts, SaveOutcome &outcome,
                    WrittenFiles &written)
{
    db::RecordRepository repository(db);
    int maxNo = repository.maxCureNo(db::RecordTable::CureInfo, patient.indexNo);
    for (const auto &[slot, deviceId] : slotsAndIds) {
        // A slot without a record is passed over; it enters neither count and adds no message.
        const records::TSpO2RecordFile *record = recordSlots.find(slot);
        if (!record)
            continue;
        if (cureInfoHas(db, patient.indexNo, record->JH_time)) {
            ++outcome.existing;
            continue;
        }
        // The number is provisional: maxNo moves on only after the row is in. The file name is
        // built from the same number, which ties file and row together.
        const int cureNo = maxNo + 1;
        const QString name = records::spo2RecordFileName(cureNo);
        const QString path = records::recordFilePath(dataDir, patient.indexNo, name);
        // Returning false instead of throwing keeps what was saved so far: the transaction still
        // commits the earlier entries, and the outcome carries the write failure beside their
        // count.
        if (!records::writeSpO2RecordFile(path, *record)) {
            outcome.stoppedOnWriteFailure = true;
            outcome.messages << texts.lblFailWrite;
            return false;
        }
        // Registered before the insert. If the insert throws, the file is already on the list that
        // removeUnnamedFiles works through; registered later, it would stay behind without a row.
        written.add(db::RecordTable::CureInfo, name, path);
        db::RowValues row{{QStringLiteral("CureNo"), cureNo},           {QStringLiteral("IndexNo"), patient.indexNo},
                          {QStringLiteral("Name"), patient.name},       {QStringLiteral("Start"), record->JH_time},
                          {QStringLiteral("Finish"), record->End_time}, {QStringLiteral("TFileName"), name}};
        // Only the RM-44 save asks for these columns. SaveSpo2Records passes empty device
        // identifiers, so its rows leave the three columns out.
        if (withDetails) {
            row.insert(QStringLiteral("Intv"), int(record->speed));
            row.insert(QStringLiteral("ModeNo"), int(record->mode));
            row.insert(QStringLiteral("IDs"), deviceId);
        }
        db::insertRows(db, QStringLiteral("CureInfo_Table"), {row});
        written.numbered(db::RecordTable::CureInfo, cureNo);
        maxNo = cureNo;
        ++outcome.saved;
        outcome.cureNumbers << cureNo;
    }
    return true;
}

} // namespace

SaveTexts saveTexts(const core::AppGlobals &g)
{
    SaveTexts t;
    t.sysInfo = g.texts.sysInfo;
    t.dataExist0 = g.texts.dataExist0;
    t.dataAdded = g.texts.dataAdded;
    // This text and the next two have built-in defaults in SaveTexts. An empty entry in the
    // language leaves the default standing, so the user does not get a blank message.
    if (!g.texts.sleepFileMissing.isEmpty())
        t.sleepFileMissing = g.texts.sleepFileMissing;
    if (!g.texts.tempCreateFail.isEmpty())
        t.folderCreateFail = g.texts.tempCreateFail;
    if (!g.texts.countsLater.isEmpty())
        t.countsLater = g.texts.countsLater;
    return t;
}

QString completionText(const SaveTexts &texts, int existing, int saved)
{
    QString text;
    // With 2 existing and 3 saved the result is dataExist0 " ( 2 ) ", a line break, then dataAdded
    // " ( 3 ) ". With none existing the first line is dropped, while the second appears even for
    // 0.
    if (existing > 0)
        text = texts.dataExist0 + QStringLiteral(" ( ") + QString::number(existing) + QStringLiteral(" ) \r\n");
    return text + texts.dataAdded + QStringLiteral(" ( ") + QString::number(saved) + QStringLiteral(" ) ");
}

void finishSave(core::TDM &dm, const SavePatient &patient, const SaveTexts &texts, SaveOutcome &outcome)
{
    if (outcome.aborted)
        return;
    // The records are committed by now: a count that cannot be refreshed (a
    // full disk) does not make them unsaved. The box says what is stored,
    // with a note; the next start brings the counts up to date.
    bool countsStale = false;
    try {
        core::RefreshPatientRecordCounts(dm, patient.indexNo);
    } catch (const db::DbError &e) {
        qWarning("record counts of patient %d not refreshed: %s", patient.indexNo, qPrintable(e.message()));
        // If nothing was saved, this save changed no count, so the note would only mislead.
        countsStale = outcome.saved > 0;
    }
    QString text = completionText(texts, outcome.existing, outcome.saved);
    if (countsStale)
        text += QStringLiteral("\r\n") + texts.countsLater;
    outcome.messages << text;
}

void namePatient(SaveOutcome &outcome, const SavePatient &patient, const QString &nameTitle)
{
    // With both counts at zero the last message may be an error text, and no entry belongs to the
    // patient, so the name is not attached.
    if (outcome.aborted || outcome.messages.isEmpty() || outcome.saved + outcome.existing == 0)
        return;
    outcome.messages.last() +=
        QStringLiteral("\n\n") + (nameTitle.isEmpty() ? QString() : nameTitle + QStringLiteral(": ")) + patient.name;
}

SaveOutcome saveChoice(core::TDM &dm, const QString &dataDir, const SaveChoice &choice,
                       const download::RecordSlots &recordSlots, const SaveTexts &texts, const QString &nameTitle)
{
    // Exactly one of the two selections is read, as chosen by the flag; entries in the other are
    // ignored.
    SaveOutcome outcome = choice.rm44
                              ? SaveRm44Records(dm, dataDir, choice.patient, choice.rm44Entries, recordSlots, texts)
                              : SaveSpo2Records(dm, dataDir, choice.patient, choice.records, recordSlots, texts);
    // The order matters: finishSave appends the completion, and namePatient then adds the name to
    // whatever message is last.
    finishSave(dm, choice.patient, texts, outcome);
    namePatient(outcome, choice.patient, nameTitle);
    return outcome;
}

SaveOutcome saveKv71Choice(core::TDM &dm, const QString &appDir, const QString &dataDir, const SaveChoice &choice,
                           const SaveTexts &texts, const QString &nameTitle)
{
    SaveOutcome outcome = SaveKv71Records(dm, appDir, dataDir, choice.patient, choice.kv71Entries, texts);
    namePatient(outcome, choice.patient, nameTitle);
    return outcome;
}

// The integer division cuts off the hundredths before the scaling: 3657 gives 365, then 36.5.
double celsiusOf(int raw) { return (raw / 10) / 10.0; }

// Starts from the raw value and not from the shortened Celsius one, which would lose precision.
// 3657 gives 658.26, cut to 658, then 65.8 + 32 = 97.8; going through 36.5 would give 97.7.
double fahrenheitOf(int raw) { return std::trunc(raw * 9.0 / 5.0 / 10.0) / 10.0 + 32.0; }

QSet<QString> selectedDeviceIds(core::TDM &dm) { return db::DownloadListRepository(dm.absDB_main).selectedDeviceIds(); }

SaveOutcome SaveSpo2Records(core::TDM &dm, const QString &dataDir, const SavePatient &patient,
                            const QList<int> &tickedSlots, const download::RecordSlots &recordSlots,
                            const SaveTexts &texts)
{
    SaveOutcome outcome;
    if (!preparePatientFolder(dataDir, patient, texts, outcome))
        return outcome;
    // saveContinuous takes pairs of slot and device. These records are stored without a device, so
    // the second half stays empty.
    QList<QPair<int, QString>> entries;
    for (int slot : tickedSlots)
        entries.append({slot, QString()});
    saveInTransaction(dm.absDB_main, patient.indexNo, texts, outcome, [&](WrittenFiles &written) {
        saveContinuous(dm.absDB_main, dataDir, patient, entries, false, recordSlots, texts, outcome, written);
    });
    return outcome;
}

SaveOutcome SaveRm44Records(core::TDM &dm, const QString &dataDir, const SavePatient &patient,
                            const Rm44Selection &ticked, const download::RecordSlots &recordSlots,
                            const SaveTexts &texts)
{
    SaveOutcome outcome;
    if (!preparePatientFolder(dataDir, patient, texts, outcome))
        return outcome;
    auto &db = dm.absDB_main;
    // Read once before the transaction, so continuous records, spot checks and temperatures are
    // all filtered by the same set of devices.
    const QSet<QString> selected = selectedDeviceIds(dm);
    saveInTransaction(db, patient.indexNo, texts, outcome, [&](WrittenFiles &written) {
        QList<QPair<int, QString>> continuous;
        for (const auto &c : ticked.continuous) {
            if (isSelected(selected, c.deviceId))
                continuous.append({c.slot, c.deviceId});
        }
        // After a failed file write the readings are not attempted. The plain return lets the
        // transaction commit the continuous records stored before the failure.
        if (!saveContinuous(db, dataDir, patient, continuous, true, recordSlots, texts, outcome, written))
            return;
        // The whole list is handed over, because saveReadings filters by device itself; the
        // continuous entries needed their own filter above.
        saveReadings(
            db, db::RecordTable::Spo2Dot, patient, ticked.spotChecks, selected,
            [](const Rm44SpotCheck &s) {
                return db::RowValues{{QStringLiteral("Spo2Val"), s.spo2},
                                     {QStringLiteral("PrVal"), s.pr},
                                     {QStringLiteral("ModeNo"), s.mode}};
            },
            outcome, written);
        saveReadings(
            db, db::RecordTable::TempDot, patient, ticked.temperatures, selected,
            [](const Rm44Temperature &t) {
                return db::RowValues{{QStringLiteral("TempVal"), celsiusOf(t.raw)},
                                     {QStringLiteral("TempFVal"), fahrenheitOf(t.raw)}};
            },
            outcome, written);
    });
    return outcome;
}

QList<bool> PrepareKv71Save(core::TDM &dm, const SavePatient &patient, const QList<Kv71Entry> &recordings)
{
    const QSet<QString> selected = selectedDeviceIds(dm);
    QList<bool> needResp;
    for (const auto &r : recordings) {
        // The test on snoreSeconds is the opposite of Kv71Entry::snore(), which is why the lookup
        // below passes false for the snore flag.
        const bool candidate = r.ticked && isSelected(selected, r.deviceId) && r.snoreSeconds <= 0;
        // An entry is added for unsuitable recordings too, so the result has the same length and
        // order as the input. The database is asked only for candidates.
        needResp << (candidate && !snuffleHas(dm.absDB_main, patient.indexNo, r.startTime, false));
    }
    return needResp;
}

QString rotatingTracePath(const QString &appDir, const QString &name)
{
    const QString temp = appDir + QStringLiteral("/temp/");
    // Number 2 with the name "W" gives <appDir>/temp/2W.txt.
    return core::nextRotatingFile(4, [&](int n) { return temp + QString::number(n) + name + QStringLiteral(".txt"); });
}

namespace {

// A sleep file copied for a save waits here, beside its final place (so
// the rename is one step on the same file system), until its row is
// written. A killed run's leftover has the form of the old temporaries
// ("*.dat.XXXXXX") that the start-up clean-up removes, and the next save of
// the same list position overwrites it.
QString stagingPath(const QString &dataDir, int indexNo, int listIndex)
{
    // The list position keeps the names within one save apart: position 3 waits in
    // .kv71-3.dat.staged. No CureNo appears in it because none has been given yet.
    return records::patientFolder(dataDir, indexNo) + QStringLiteral("/.kv71-%1.dat.staged").arg(listIndex);
}

} // namespace

Kv71SavePlan planKv71Save(core::TDM &dm, const QString &appDir, const QString &dataDir, const SavePatient &patient,
                          const QList<Kv71Entry> &recordings, const SaveTexts &texts)
{
    Kv71SavePlan plan;
    plan.patient = patient;
    plan.appDir = appDir;
    plan.dataDir = dataDir;
    // Queries only: the trace and the patient folder are made with the
    // copies, off the database's thread.
    try {
        const QSet<QString> selected = selectedDeviceIds(dm);
        for (const auto &r : recordings) {
            if (!r.ticked || !isSelected(selected, r.deviceId))
                continue;
            if (snuffleHas(dm.absDB_main, patient.indexNo, r.startTime, r.snore())) {
                // commitKv71Save starts from this outcome, so recordings found here and those
                // found at the commit add up in one count.
                ++plan.outcome.existing;
                continue;
            }
            // The empty last field means "not copied". Staging fills it in, and both the commit
            // and the discard go by it.
            plan.files.append({r, records::kv71SleepFilePath(appDir, r.listIndex), QString()});
        }
    } catch (const db::DbError &) {
        // A list cut short by the failed query is not used. The flag set below also makes
        // stageKv71Files return before it touches the disk.
        plan.files.clear();
        plan.outcome.stoppedOnWriteFailure = true;
        plan.outcome.messages << texts.lblFailWrite;
    }
    return plan;
}

void stageKv71Files(Kv71SavePlan &plan, const SaveTexts &texts, const std::atomic<bool> *cancel)
{
    if (plan.outcome.aborted || plan.outcome.stoppedOnWriteFailure)
        return;
    QDir().mkpath(plan.appDir + QStringLiteral("/temp"));
    QFile trace(rotatingTracePath(plan.appDir, QStringLiteral("W")));
    trace.open(QIODevice::WriteOnly | QIODevice::Truncate); // stays empty
    trace.close();
    if (!preparePatientFolder(plan.dataDir, plan.patient, texts, plan.outcome)) {
        // The outcome is aborted at this point, so commitKv71Save returns it without rows or a
        // completion text.
        plan.files.clear();
        return;
    }
    for (Kv71StagedFile &f : plan.files) {
        // Looked at between files only: a copy under way is finished first. Files staged until
        // then keep their paths, so the caller can still discard or commit them. Without a flag
        // the loop is not interrupted.
        if (cancel && *cancel)
            return;
        const QString staged = stagingPath(plan.dataDir, plan.patient.indexNo, f.entry.listIndex);
        switch (storeFileCopy(f.source, staged)) {
        case CopyResult::Copied:
            // Set only after a complete copy, so a non-empty path marks a file that is ready to be
            // renamed.
            f.staged = staged;
            break;
        case CopyResult::SourceMissing:
            // A row without its sleep file would name nothing.
            plan.outcome.messages << texts.sleepFileMissing.arg(f.entry.listIndex + 1);
            break;
        case CopyResult::ReadFailed:
        case CopyResult::WriteFailed:
            // Stops the copying but does not abort the save: files staged earlier are still stored
            // by commitKv71Save, and the outcome carries the failure along with them.
            plan.outcome.stoppedOnWriteFailure = true;
            plan.outcome.messages << texts.lblFailWrite;
            return;
        }
    }
}

void discardKv71Staging(const Kv71SavePlan &plan)
{
    // Files already renamed have had their path cleared by the commit, so only leftovers in
    // staging are removed.
    for (const Kv71StagedFile &f : plan.files)
        if (!f.staged.isEmpty())
            QFile::remove(f.staged);
}

SaveOutcome commitKv71Save(core::TDM &dm, Kv71SavePlan plan, const SaveTexts &texts)
{
    SaveOutcome outcome = plan.outcome;
    if (outcome.aborted)
        return outcome;
    auto &db = dm.absDB_main;
    const int indexNo = plan.patient.indexNo;
    // Decides who updates the counts: the transaction below when there are rows to write,
    // otherwise finishSave.
    const bool anyStaged = std::any_of(plan.files.cbegin(), plan.files.cend(),
                                       [](const Kv71StagedFile &f) { return !f.staged.isEmpty(); });
    if (anyStaged) {
        // A DbError from the count update inside this body undoes the rows as well, unlike in
        // finishSave, where the rows are already committed and only a note is added.
        saveInTransaction(db, indexNo, texts, outcome, [&](WrittenFiles &written) {
            db::RecordRepository repository(db);
            // Read inside the transaction and not in the plan, since other rows may have been
            // stored for the patient while the files were being copied.
            int maxNo = repository.maxCureNo(db::RecordTable::Snuffle, indexNo);
            for (Kv71StagedFile &f : plan.files) {
                if (f.staged.isEmpty())
                    continue;
                const Kv71Entry &r = f.entry;
                // Stored meanwhile, or twice in the list.
                if (snuffleHas(db, indexNo, r.startTime, r.snore())) {
                    // The copy keeps its staging path and is removed by discardKv71Staging after
                    // the transaction.
                    ++outcome.existing;
                    continue;
                }
                const int cureNo = maxNo + 1;
                const QString name = records::sleepFileName(r.snore(), cureNo);
                const QString target = records::recordFilePath(plan.dataDir, indexNo, name);
                // A failed rename ends the loop without throwing, so the rows before it are still
                // committed together with the refreshed counts. This file and the ones after it
                // remain staged and are discarded below.
                if (!renameDurably(f.staged, target)) {
                    outcome.stoppedOnWriteFailure = true;
                    outcome.messages << texts.lblFailWrite;
                    break;
                }
                // From here the file belongs to the `written` list: if the transaction fails, it
                // is removed under its final name and no longer as a staged file.
                f.staged.clear();
                written.add(db::RecordTable::Snuffle, name, target);
                // Date values count in days, so the length in seconds is divided by 86,400: 21,600
                // s adds 0.25, six hours. The divisor is a floating-point number because an
                // integer division would give 0 for anything under a day.
                db::insertRows(db, QStringLiteral("Snuffle_Table"),
                               {{{QStringLiteral("CureNo"), cureNo},
                                 {QStringLiteral("IndexNo"), indexNo},
                                 {QStringLiteral("StartTi"), r.startTime},
                                 {QStringLiteral("EndTi"), r.startTime + r.seconds / 86'400.0},
                                 {QStringLiteral("TFileName"), name},
                                 {QStringLiteral("Snuffle"), r.snore()},
                                 {QStringLiteral("sNum"), r.seconds},
                                 {QStringLiteral("Intv"), 1},
                                 {QStringLiteral("IDs"), r.deviceId}}});
                written.numbered(db::RecordTable::Snuffle, cureNo);
                maxNo = cureNo;
                ++outcome.saved;
                outcome.cureNumbers << cureNo;
            }
            // The patient's counts go with the rows: one commit, one set of
            // database syncs less on the window's thread, and counts that
            // never disagree with the rows.
            core::RefreshPatientRecordCounts(dm, indexNo);
        });
    }
    // Runs after success and failure alike, to clear duplicates and files the loop did not reach.
    discardKv71Staging(plan);
    // The transaction has dealt with the counts, so only the text is added. It also follows a
    // failed transaction, then with 0 saved.
    if (anyStaged)
        outcome.messages << completionText(texts, outcome.existing, outcome.saved);
    else
        finishSave(dm, plan.patient, texts, outcome);
    return outcome;
}

SaveOutcome SaveKv71Records(core::TDM &dm, const QString &appDir, const QString &dataDir, const SavePatient &patient,
                            const QList<Kv71Entry> &recordings, const SaveTexts &texts)
{
    Kv71SavePlan plan = planKv71Save(dm, appDir, dataDir, patient, recordings, texts);
    // No cancel flag is passed, so this one-call form runs through all the listed files unless a
    // copy fails.
    stageKv71Files(plan, texts);
    return commitKv71Save(dm, std::move(plan), texts);
}

} // namespace tl::save
