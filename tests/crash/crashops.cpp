/*
 * Builds a small, fully predictable program folder and then runs one named operation on it, so
 * that a run cut short at some write can be compared with a complete one. seedProgramFolder has to
 * come first: it creates the patients, records, backups, CSV files and device recordings that
 * runOperation later relies on by fixed number and name. Both open the folder through Program,
 * which holds the database open for as long as the call lasts. Sample values and start times are
 * computed from a slot number or a second, so repeated runs work on the same input. The live
 * operations also publish the second they have reached, which can be read while a write is in
 * progress.
 */
#include "crashops.h"

#include "core/database/patients.h"
#include "core/register/patientregister.h"
#include "core/database/tdm.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "device/download/recordslots.h"
#include "storage/records/recordpaths.h"
#include "device/save/savedownloads.h"
#include "live/records/liverecordkeeper.h"
#include "live/simple/simplerecorder.h"
#include "review/backup/snorebackup.h"
#include "review/backup/spo2backup.h"
#include "review/maintenance/maintenance.h"
#include "review/maintenance/restore.h"
#include "review/recordio/recordio.h"
#include "sleepfilegen.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <tl/platform/virtualscheduler.h>
#include <tl/storedfile.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace tl::crash {

namespace {

using namespace tl::review;

// The program folder opened as the program opens it.
struct Program {
    // dm is built from g, messages and screen. Being declared last, it is destroyed before them,
    // so keep this member order.
    core::AppGlobals g;
    platform::FakeMessages messages;
    platform::FakeScreen screen{QSize(1920, 1080)};
    std::unique_ptr<core::TDM> dm;

    // The paths must be set before TDM is built from g. A database that does not reach Ready
    // throws, so every Program that exists has an open database.
    explicit Program(const QString &appDir)
    {
        g.paths = AppPaths::forAppDir(appDir);
        dm = std::make_unique<core::TDM>(g, messages, screen);
        if (dm->DataModuleCreate() != core::TDM::Result::Ready)
            throw std::runtime_error("the database cannot be opened: " + dm->lastError().toStdString());
    }
    db::Database &db() { return dm->absDB_main; }
    // Path of an input file. seedProgramFolder makes the "in" folder and fills it; Import and
    // Restore read from it, and Backup writes over two of its files.
    QString in(const QString &name) const { return g.paths.appDir + QStringLiteral("/in/") + name; }
};

// Record k starts on day k of May 2024, k minutes past ten.
void fillSlot(download::RecordSlots &slotList, int k)
{
    // k is both the slot index and the day of the month, so it has to be a valid day of May.
    auto &r = slotList.at(k);
    r.JH_time = encodeDateTime(2024, 5, k, 22, k, 0);
    // The length grows with k, so records differ in size as well as in content: slot 1 has 340
    // samples, slot 23 has 1220.
    r.Datacnt = 300 + 40 * k;
    r.speed = 2;
    r.mode = 1;
    for (int i = 0; i < r.Datacnt; ++i) {
        // Keeps the values within 88 to 97, shifted by k: slot 1 starts at 89, slot 5 at 93. The
        // pulse below stays within 55 to 94.
        r.spo2[size_t(i)] = uint8_t(88 + (i + k) % 10);
        r.pr[size_t(i)] = uint8_t(55 + (i * k) % 40);
    }
    r.updateEndTime();
}

// Short fixed words, so that the messages joined into a result line are easy to tell apart.
save::SaveTexts saveTexts()
{
    save::SaveTexts t;
    t.dataExist0 = QStringLiteral("exist");
    t.dataAdded = QStringLiteral("added");
    t.lblFailWrite = QStringLiteral("failWrite");
    return t;
}

// Saves the given slots for patient 1. The numbers in slotList choose both which slots are filled
// and which are saved, and finishSave needs the outcome of SaveSpo2Records, so the two calls keep
// this order.
save::SaveOutcome saveSlots(Program &p, const QList<int> &slotList)
{
    download::RecordSlots recordSlots;
    for (int k : slotList)
        fillSlot(recordSlots, k);
    const save::SavePatient ann{1, QStringLiteral("Ann")};
    save::SaveOutcome out = save::SaveSpo2Records(*p.dm, p.g.paths.dataDir, ann, slotList, recordSlots, saveTexts());
    save::finishSave(*p.dm, ann, saveTexts(), out);
    return out;
}

// Puts a sleep recording straight into the data folder and the table. The file is stored first and
// a failure throws, so no row is inserted for a file that could not be written.
void addSleepRecording(Program &p, int cureNo, bool snore, int day, int seconds)
{
    const QByteArray file = testing::sleepFile(snore, day, seconds, cureNo * 31 + 1);
    const QString name = (snore ? QStringLiteral("snu") : QStringLiteral("ppg")) + QString::number(cureNo);
    if (!storeFile(records::recordFilePath(p.g.paths.dataDir, 1, name), file))
        throw std::runtime_error("cannot write a seed sleep file");
    // StartTi and EndTi are day numbers, hence the division: a 40 s recording ends 40 / 86400,
    // about 0.00046 of a day, after its start.
    p.db().exec(QStringLiteral("insert into Snuffle_Table (CureNo,IndexNo,StartTi,EndTi,TFileName,Snuffle,sNum,Intv) "
                               "values(:c,1,:s,:e,:t,:k,:n,1)"),
                {{QStringLiteral("c"), cureNo},
                 {QStringLiteral("s"), testing::sleepStart(day)},
                 {QStringLiteral("e"), testing::sleepStart(day) + seconds / 86'400.0},
                 {QStringLiteral("t"), name},
                 {QStringLiteral("k"), snore ? 1 : 0},
                 {QStringLiteral("n"), seconds}});
}

// Lets the program's own backup planning find the files of patient 1. cureNos are the numbers
// given to addSleepRecording: 1 is the snore recording, 2 the other kind.
std::vector<backup::SnoreBackupSource> sleepSources(Program &p, const QList<int> &cureNos)
{
    return maintenance::planSnoreBackup(p.db(), p.g.paths.dataDir, 1, QStringLiteral("A-1"), cureNos).sources;
}

QStringList recordSources(Program &p, const QList<int> &cureNos)
{
    return maintenance::planSpo2Backup(p.db(), p.g.paths.dataDir, 1, QStringLiteral("A-1"), cureNos).sources;
}

// -1 means that no live run is under way. It is set at the top of each simulated second, before
// the keeper is called, so a write can be matched to its second. Writes made while closing count
// to the last second, 259 or 299, because the reset comes after them.
std::atomic<int> g_liveSecond{-1};

// A few minutes of a live saver, a second at a time in virtual time, with a
// temperature reading every 50 s. Says how many readings were stored and
// whether closing had to keep or lose a record.
QString runLive(Operation op, Program &p)
{
    platform::VirtualScheduler sched;
    // The clock is set before the keeper is built with the same start time, so the two agree from
    // second 0.
    sched.setWallClock(liveWallStart());
    live::LiveRecordKeeper keeper(p.db(), p.g.paths.dataDir, sched, fromQDateTime(liveWallStart()));
    int temps = 0;
    const auto reading = [&](int s) {
        // True at 25, 75, 125 and so on: five readings in a run of 260 s, six in one of 300 s.
        // Only those the keeper reports as stored are counted.
        if (s % 50 == 25)
            temps += keeper.temperature(false, 3600 + s).stored ? 1 : 0;
    };
    QString closing;
    switch (op) {
    case Operation::LiveWindow:
        // The measuring mode changes at 130 s: two records.
        keeper.open({2, QStringLiteral("Bert"), QStringLiteral("B-2")});
        for (int s = 0; s < 260; ++s) {
            g_liveSecond = s;
            keeper.second(liveSpo2(s), livePulseRate(s), s < 130 ? 0 : 1);
            reading(s);
            // The clock moves on after the second's sample and reading, so second s is handled s *
            // 1000 ms after the start. Work that comes due during the step still counts to second
            // s.
            sched.advance(1000);
        }
        closing = keeper.close();
        break;
    case Operation::LiveBed:
        // A bed without a patient is assigned one at 20 s, stops and starts
        // again at 150 s, and gets another patient at 230 s.
        keeper.open({});
        // The patient changes and the restart come before the sample of the same second, so sample
        // 20 is the first one after the assignment and sample 230 the first one after the change.
        // No virtual time passes between stop and streamingRun.
        for (int s = 0; s < 300; ++s) {
            g_liveSecond = s;
            if (s == 20)
                keeper.setPatient({2, QStringLiteral("Bert"), QStringLiteral("B-2")});
            if (s == 150) {
                keeper.stop();
                keeper.streamingRun();
            }
            if (s == 230)
                keeper.setPatient({1, QStringLiteral("Ann"), QStringLiteral("A-1")});
            keeper.second(liveSpo2(s), livePulseRate(s), 0);
            reading(s);
            sched.advance(1000);
        }
        keeper.stop();
        break;
    case Operation::LiveSimple: {
        // The device is silent from 100 s to 110 s: the record so far is
        // stored after the silence, the next one at close.
        keeper.open({2, QStringLiteral("Bert"), QStringLiteral("B-2")});
        live::simple::SimpleRecorder recorder(keeper, 2);
        for (int s = 0; s < 260; ++s) {
            g_liveSecond = s;
            // The clock runs on through the gap, but neither samples nor readings are given. The
            // recorder gets samples 0 to 99, one call of silence at 105, then samples 110 to 259.
            if (s >= 100 && s < 110) {
                if (s == 105)
                    recorder.silence();
            } else {
                recorder.sample(sched.nowMs(), keeper.now(), liveSpo2(s), livePulseRate(s));
                reading(s);
            }
            sched.advance(1000);
        }
        recorder.close();
        break;
    }
    default:
        break;
    }
    g_liveSecond = -1;
    // closing is filled by LiveWindow alone, so the other two operations end with "closed".
    return QStringLiteral("live %1 %2")
        .arg(temps)
        .arg(closing.isEmpty() ? QStringLiteral("closed") : QStringLiteral("told"));
}

// The three recordings of the sleep-screener save: list position, kind,
// day of March 2021, seconds.
struct Kv71Seed {
    // Picks the file path when seeding and the entry when saving, so both must use the same
    // number.
    int listIndex;
    bool snore;
    int day;
    int seconds;
};
// Walked by seedDeviceSaves to write the files and by sleepSave to describe them. Keeping both on
// this one table makes the kind, day and length of an entry match its file.
const Kv71Seed kKv71Seeds[] = {{0, true, 20, 50}, {1, false, 21, 35}, {2, true, 22, 45}};
const QString kKv71Device = QStringLiteral("KV1");
const QString kRm44Device = QStringLiteral("RM1");

// Leaves the folder as it stands after a download and before the save: the recordings are on disk
// and both devices have a selected row in Download_tmp.
void seedDeviceSaves(Program &p)
{
    for (const Kv71Seed &k : kKv71Seeds) {
        const QByteArray file = testing::sleepFile(k.snore, k.day, k.seconds, 70 + k.listIndex);
        const QString path = records::kv71SleepFilePath(p.g.paths.appDir, k.listIndex);
        QDir().mkpath(QFileInfo(path).path());
        if (!storeFile(path, file))
            throw std::runtime_error("cannot write a seed sleep-screener recording");
    }
    for (const QString &id : {kKv71Device, kRm44Device})
        p.db().exec(QStringLiteral("insert into Download_tmp (IDs, sel_flag) values (:i, 1)"),
                    {{QStringLiteral("i"), id}});
}

// Saves the recordings that seedDeviceSaves left, all ticked, for patient 1.
QString sleepSave(Program &p)
{
    QList<save::Kv71Entry> entries;
    for (const Kv71Seed &k : kKv71Seeds) {
        save::Kv71Entry e;
        e.listIndex = k.listIndex;
        e.ticked = true;
        e.startTime = testing::sleepStart(k.day);
        e.seconds = k.seconds;
        // Only snore recordings have snore seconds, so the three entries get 50, 0 and 45.
        e.snoreSeconds = k.snore ? k.seconds : 0;
        e.deviceId = kKv71Device;
        entries << e;
    }
    const save::SavePatient ann{1, QStringLiteral("Ann")};
    // As the window runs it: the plan and the commit on the database's
    // thread, the copies between them.
    save::Kv71SavePlan plan = save::planKv71Save(*p.dm, p.g.paths.appDir, p.g.paths.dataDir, ann, entries, saveTexts());
    save::stageKv71Files(plan, saveTexts());
    // The plan is moved into the commit and must not be used after this line.
    const save::SaveOutcome out = save::commitKv71Save(*p.dm, std::move(plan), saveTexts());
    return QStringLiteral("saved %1 existing %2 %3").arg(out.saved).arg(out.existing).arg(out.messages.join('|'));
}

// Saves all three kinds of entry in one choice: a continuous record, six spot checks and three
// temperatures.
QString spotSave(Program &p)
{
    download::RecordSlots recordSlots;
    fillSlot(recordSlots, 12);
    save::SaveChoice choice;
    choice.patient = {1, QStringLiteral("Ann")};
    choice.rm44 = true;
    // Names slot 12, which has to be the slot filled above.
    choice.rm44Entries.continuous = {{12, kRm44Device}};
    // One minute apart from 9:00, with values 92 to 97 and 70 to 75, so no two checks are alike.
    // The temperatures below run 3650, 3660, 3670 from 10:00.
    for (int k = 0; k < 6; ++k)
        choice.rm44Entries.spotChecks << save::Rm44SpotCheck{kRm44Device, encodeDateTime(2024, 6, 1, 9, k, 0), 92 + k,
                                                             70 + k, 1};
    for (int k = 0; k < 3; ++k)
        choice.rm44Entries.temperatures << save::Rm44Temperature{kRm44Device, encodeDateTime(2024, 6, 1, 10, k, 0),
                                                                 3650 + 10 * k};
    const save::SaveOutcome out =
        save::saveChoice(*p.dm, p.g.paths.dataDir, choice, recordSlots, saveTexts(), QStringLiteral("Name"));
    return QStringLiteral("saved %1 existing %2 %3").arg(out.saved).arg(out.existing).arg(out.messages.join('|'));
}

} // namespace

QDateTime liveWallStart() { return QDateTime(QDate(2026, 12, 17), QTime(9, 0, 0)); }
// Together with livePulseRate this depends on the second alone, so the expected sample can be
// worked out for any second. Values run 90 to 97 here and 60 to 89 there, and the pair repeats
// every 120 s: second 130 gives 92 and 70.
int liveSpo2(int second) { return 90 + second % 8; }
int livePulseRate(int second) { return 60 + second % 30; }
int liveSecond() { return g_liveSecond; }

// Writes a kept record for patient 1 into the recovery folder, without opening the database, and
// returns its path. Number, name and case match those that Delete passes to keptFilesOfPatient.
QString seedWaitingLiveRecord(const QString &appDir)
{
    live::KeptRecord k;
    k.indexNo = 1;
    k.name = QStringLiteral("Ann");
    k.caseId = QStringLiteral("A-1");
    k.recordId = QUuid(QStringLiteral("{5b1f7c3e-3f0e-4d7a-9c1e-2b6a8d4e1f01}"));
    // The evening before liveWallStart, so it does not overlap the live runs.
    k.record.JH_time = encodeDateTime(2026, 12, 16, 22, 0, 0);
    k.record.Datacnt = 120;
    k.record.speed = 1;
    k.record.mode = 1;
    for (int i = 0; i < k.record.Datacnt; ++i) {
        k.record.spo2[size_t(i)] = liveSpo2(i);
        k.record.pr[size_t(i)] = livePulseRate(i);
    }
    k.record.updateEndTime();
    const QString folder = live::liveRecoveryFolder(AppPaths::forAppDir(appDir).dataDir);
    const QString path = folder + QStringLiteral("/5b1f7c3e.rec");
    if (!QDir().mkpath(folder) || !storeFile(path, live::encodeKeptRecord(k)))
        throw std::runtime_error("cannot write the waiting live record");
    return path;
}

// Expects a new folder: the fixed patient and record numbers used throughout depend on an empty
// database and on the order of the steps here.
void seedProgramFolder(const QString &appDir)
{
    QDir().mkpath(appDir + QStringLiteral("/in"));
    Program p(appDir);
    db::PatientRepository patients(p.db());
    // Ann is added first and Bert second, because the rest of the code addresses them as patients
    // 1 and 2.
    patients.addPatient(
        {{QStringLiteral("CaseID"), QStringLiteral("A-1")}, {QStringLiteral("Name"), QStringLiteral("Ann")}});
    patients.addPatient(
        {{QStringLiteral("CaseID"), QStringLiteral("B-2")}, {QStringLiteral("Name"), QStringLiteral("Bert")}});
    if (saveSlots(p, {1, 2, 3, 4}).saved != 4)
        throw std::runtime_error("the seed records were not saved");
    addSleepRecording(p, 1, true, 10, 40);
    addSleepRecording(p, 2, false, 11, 30);
    // The sleep rows went in by plain SQL, so the patient's counts are refreshed here.
    core::RefreshPatientRecordCounts(*p.dm, 1);
    if (!backup::writeSpo2Backup(p.in(QStringLiteral("rec.dat")), recordSources(p, {1, 2, 3, 4})))
        throw std::runtime_error("cannot write the seed record backup");
    backup::SnoreBackupResult written;
    // The name is given without an extension; Restore reads the result as night.snu.
    if (!backup::writeSnoreBackup(p.in(QStringLiteral("night")), sleepSources(p, {1}), written))
        throw std::runtime_error("cannot write the seed sleep backup");
    seedDeviceSaves(p);
    // Slots 21 to 23 are written only as CSV files and never saved to the database, so Import
    // brings in records that are new to it.
    download::RecordSlots slotList;
    for (int k = 21; k <= 23; ++k) {
        fillSlot(slotList, k);
        const auto csv = recordio::recordCsv(slotList.at(k), {});
        if (!csv || !storeFile(p.in(QStringLiteral("r%1.csv").arg(k)), *csv))
            throw std::runtime_error("cannot write a seed CSV record");
    }
}

// Opens the folder anew for each call, so writes made while opening belong to the run as well. The
// returned line sums up the outcome; most failures outside it arrive as exceptions.
QString runOperation(Operation op, const QString &appDir)
{
    Program p(appDir);
    const QString dataDir = p.g.paths.dataDir;
    switch (op) {
    case Operation::Save: {
        // Slots 5 to 8 start on other days than the seeded 1 to 4, so they are new records.
        const save::SaveOutcome out = saveSlots(p, {5, 6, 7, 8});
        return QStringLiteral("saved %1 existing %2 %3").arg(out.saved).arg(out.existing).arg(out.messages.join('|'));
    }
    case Operation::Import: {
        recordio::ImportTexts texts;
        texts.fileErr = QStringLiteral("fileErr");
        texts.dataAdded = QStringLiteral("added");
        texts.dataExist1 = QStringLiteral("exist");
        QStringList kinds;
        for (int k = 21; k <= 23; ++k) {
            records::TSpO2RecordFile buffer;
            int live = 0;
            const recordio::ImportOutcome o =
                recordio::importRecordFile(p.in(QStringLiteral("r%1.csv").arg(k)), p.db(), dataDir,
                                           {2, QStringLiteral("Bert")}, texts, buffer, live);
            kinds << QString::number(int(o.kind));
        }
        return QStringLiteral("imported ") + kinds.join(' ');
    }
    case Operation::Restore: {
        const maintenance::RestoreOutcome a = maintenance::RestoreSpo2Records(
            p.db(), dataDir, {2, QStringLiteral("Bert")}, p.in(QStringLiteral("rec.dat")), {1, 2, 3, 4});
        // The backup has to be read first, because the names it lists are what RestoreSnoreRecords
        // is asked to restore.
        const maintenance::SnoreReadResult listed =
            maintenance::readSnoreBackup(p.db(), appDir, p.in(QStringLiteral("night.snu")), QStringLiteral("Snore"));
        QStringList names;
        for (const auto &r : listed.recordings)
            names << r.tFileName;
        const maintenance::RestoreOutcome b =
            maintenance::RestoreSnoreRecords(p.db(), dataDir, 2, maintenance::splitFolder(appDir), names);
        return QStringLiteral("restored %1/%2 %3/%4").arg(a.restored).arg(a.fileErr).arg(b.restored).arg(b.fileErr);
    }
    case Operation::Backup: {
        // Writes over the seeded backups with a different choice: two records instead of four, and
        // two sleep recordings instead of one. Old and new contents can therefore be told apart.
        // The second backup runs even if the first fails.
        const bool a = backup::writeSpo2Backup(p.in(QStringLiteral("rec.dat")), recordSources(p, {1, 2}));
        backup::SnoreBackupResult written;
        const bool b = backup::writeSnoreBackup(p.in(QStringLiteral("night")), sleepSources(p, {1, 2}), written);
        return QStringLiteral("backup %1 %2").arg(a).arg(b);
    }
    case Operation::LiveWindow:
    case Operation::LiveBed:
    case Operation::LiveSimple:
        return runLive(op, p);
    case Operation::SleepSave:
        return sleepSave(p);
    case Operation::SpotSave:
        return spotSave(p);
    case Operation::Delete:
        try {
            {
                // As the register deletes: the patient's waiting live records go too.
                core::PatientRegister reg(*p.dm);
                // The hook refers to dataDir, which outlives reg. It tells the register which kept
                // files belong to the patient.
                reg.setLiveHooks({[&](int n, const QString &name, const QString &caseId) {
                                      return live::keptFilesOfPatient(dataDir, n, name, caseId);
                                  },
                                  {}});
                reg.deletePatient(1, reg.deleteTies(1, QStringLiteral("Ann"), QStringLiteral("A-1")));
                return QStringLiteral("deleted");
            }
        } catch (const std::exception &e) {
            // A refused deletion becomes an ordinary result line, so the caller sees a completed
            // operation and not an exception.
            return QStringLiteral("not deleted: ") + QString::fromStdString(e.what());
        }
    }
    return {};
}

} // namespace tl::crash
