// Kills (and write failures) at a spread of points of each storing
// operation, run in a child process on a real program folder. After each:
// the database passes integrity_check, every row's file is there whole
// (size, bytes and start as one of the two runs without a kill wrote it), no
// temporary stands under a final name, what the operation reported matches
// what is stored, and a second start tidies the leftovers and lets the
// operation run again to the same end.
//
// TL_CRASH_SLOW=1 (the "slow" tests of scripts/crash-test.sh) kills and
// fails at every step and adds kills at random times until TL_CRASH_KILLS
// kills (default 250) per operation are done.

#include "crashops.h"

#include "childprocess.h"
#include "core/database/database.h"
#include "core/database/datastore.h"
#include "core/database/patients.h"
#include "core/database/tdm.h"
#include "core/routines/leftovers.h"
#include "core/settings/globals.h"
#include "live/alarms/alarmtexts.h"
#include "live/records/keptrecord.h"
#include "storage/records/recordpaths.h"
#include "storage/records/spo2record.h"
#include "review/backup/snorebackup.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <tl/apppaths.h>
#include <tl/storedfile.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>

using namespace tl;
using tl::crash::Operation;

namespace {

// A file that cannot be opened gives an empty array, while an empty file gives the hash of no
// bytes, so the two stay distinct. The checks below read an empty hash as "no such file".
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result().toHex();
}

// One stored record as it is compared between runs. The defaulted comparison takes in each field,
// the start as an exact double, so two rows are equal only when number, name and file bytes agree
// too.
struct Row {
    QString table;
    int indexNo = 0;
    int cureNo = 0;
    // The file's name without folder and ".dat"; empty for readings that have no file.
    QString name;
    // The table's own start column, or EndTi for readings without a file.
    double start = 0;
    QByteArray file; // hash; empty when the file is missing
    bool operator==(const Row &) const = default;
};

QString describe(const Row &r)
{
    return QStringLiteral("%1 %2/%3 %4 %5 %6")
        .arg(r.table)
        .arg(r.indexNo)
        .arg(r.cureNo)
        .arg(r.name)
        .arg(r.start, 0, 'f', 8)
        .arg(QString::fromLatin1(r.file));
}

// A snapshot of a program folder. The database is described by its rows and not by its bytes,
// because two runs can end with the same rows in differently laid out database files.
struct FolderState {
    // "ok" when SQLite finds nothing wrong, else its first complaint, or "cannot open: " and the
    // reason; in that last case the other members stay empty.
    QString integrity;
    QSet<int> patients;
    QList<Row> rows;
    QMap<QString, QByteArray> files; // relative path -> hash, the database itself left out

    QList<Row> rowsOf(int indexNo) const
    {
        QList<Row> out;
        for (const Row &r : rows) {
            if (r.indexNo == indexNo)
                out << r;
        }
        return out;
    }
};

// Reads the database first and then walks the folder. The rows come in a fixed order, table by
// table and within each by IndexNo and CureNo, so two lists of rows can be compared directly.
FolderState readState(const QString &appDir)
{
    FolderState s;
    const AppPaths paths = AppPaths::forAppDir(appDir);
    {
        db::Database db;
        if (db.open(db::DataStore::fileNameIn(paths.dataDir)) != db::Database::OpenResult::Opened) {
            s.integrity = QStringLiteral("cannot open: ") + db.lastError();
            return s;
        }
        s.integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        QSqlQuery p = db.run(QStringLiteral("select IndexNo from Patient_Table"));
        while (p.next())
            s.patients.insert(p.value(0).toInt());
        // The two tables name their start column differently. Table and column names are put into
        // the SQL text because SQLite cannot bind them as parameters.
        for (const auto &[table, start] : {std::pair{QStringLiteral("CureInfo_Table"), QStringLiteral("Start")},
                                           std::pair{QStringLiteral("Snuffle_Table"), QStringLiteral("StartTi")}}) {
            QSqlQuery q =
                db.run(QStringLiteral("select IndexNo, CureNo, TFileName, %1 from %2 order by IndexNo, CureNo")
                           .arg(start, table));
            while (q.next()) {
                Row r{table, q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toDouble(), {}};
                // The hash stays empty when the row's file is not there; check() reports that as a
                // row without its file.
                r.file = hashOf(records::recordFilePath(paths.dataDir, r.indexNo, r.name));
                s.rows << r;
            }
        }
        // Readings without a file (spot checks, temperatures): the row is
        // the record, its values stand in for the file.
        for (const auto &[table, values] :
             {std::pair{QStringLiteral("Spo2Dot_Table"), QStringLiteral("Spo2Val || '/' || PrVal")},
              std::pair{QStringLiteral("TempDot_Table"), QStringLiteral("TempVal || '/' || TempFVal")}}) {
            QSqlQuery q = db.run(QStringLiteral("select IndexNo, CureNo, %1, EndTi from %2 order by IndexNo, CureNo")
                                     .arg(values, table));
            // A saturation of 97 with a pulse of 60 gives "values 97/60". The prefix keeps the
            // field from being empty, so such a row is not taken for one whose file is gone, and a
            // changed value shows like a changed file.
            while (q.next())
                s.rows << Row{table,     q.value(0).toInt(),    q.value(1).toInt(),
                              QString(), q.value(3).toDouble(), "values " + q.value(2).toString().toLatin1()};
        }
    }
    const QString dbName = QFileInfo(db::DataStore::fileNameIn(paths.dataDir)).fileName();
    // Hidden and system entries are included, so that a leftover whose name starts with a dot is
    // seen as well.
    QDirIterator it(appDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A test for the start of the name also leaves out SQLite's journal files, which add a
        // suffix to the database's name and come and go with each opening.
        if (!it.fileName().startsWith(dbName))
            s.files.insert(QDir(appDir).relativeFilePath(path), hashOf(path));
    }
    return s;
}

// Copies a folder with its subfolders, empty ones too, and whatever stands beside the database.
// QFile::copy does not overwrite, so the target should be a folder that does not exist yet.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// What one child process came to, taken from its exit code and the first lines it printed.
struct ChildRun {
    int exitCode = -1; // 1000 + signal when a signal ended it
    // The number after "steps " on the first line; 0 when the child was killed before printing it.
    long long steps = 0;
    // The operation's own report from the second line, or the "second ..." line of a live saver
    // that was killed.
    QString said;
};

// Builds the child's command line: program, operation, folder, mode, step. The operation's name is
// found by the enum's value, so kOperationNames must keep the enum's order.
std::vector<std::string> childArgs(Operation op, const QString &appDir, const char *mode, long long at)
{
    return {TL_CRASH_CHILD, crash::kOperationNames.at(int(op)).toStdString(), appDir.toStdString(), mode,
            std::to_string(at)};
}

// Runs the child to its end and parses its output. Mode "count" lets the operation run through,
// "kill" ends it at step `at`, and "fail" makes that step fail. Output of "steps 240" and then
// "saved 4" gives steps 240 and said "saved 4".
ChildRun runChild(Operation op, const QString &appDir, const char *mode, long long at = 0)
{
    testsupport::ChildOptions o;
    o.output = testsupport::ChildOptions::Output::Capture;
    const testsupport::ChildResult r = testsupport::runChild(childArgs(op, appDir, mode, at), o);
    ChildRun run;
    run.exitCode = r.exitCode;
    const QStringList lines = QString::fromStdString(r.output).split(QLatin1Char('\n'));
    // A live saver killed says the second it was at, and no more.
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("second "))) {
        run.said = lines.first();
        return run;
    }
    // "steps " is six characters long, hence mid(6). A child that printed nothing leaves one empty
    // line here, so steps stays 0 and said stays empty.
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("steps ")))
        run.steps = lines.first().mid(6).toLongLong();
    run.said = lines.value(1);
    return run;
}

// Starts the child and kills it after `delay`; true when the kill landed
// before it ended by itself.
bool killAfter(Operation op, const QString &appDir, std::chrono::microseconds delay)
{
    // Mode "count" stops at no step, so only the delay decides where the kill lands.
    return testsupport::killChildAfter(childArgs(op, appDir, "count", 0), delay);
}

// Temporaries of any writer, step programs included.
bool isTemporary(const QString &fileName)
{
    // Matches "7.dat.part" and "7.dat.aB3dE9". A dot and six letters or digits would also fit an
    // ordinary name such as "a.backup", which is why the pattern counts only for names that
    // contain ".dat.".
    static const QRegularExpression old(QStringLiteral("\\.(part|[A-Za-z0-9]{6})$"));
    return isStoredFileTemporary(fileName)
           || (fileName.contains(QLatin1String(".dat.")) && old.match(fileName).hasMatch())
           || fileName.endsWith(QLatin1String(".delete-pending"));
}

// A small tmpfs of its own, for runs on a real full disk and on a
// write-protected medium. Mounting needs root (CAP_SYS_ADMIN); without it
// the tests that need one skip.
struct SmallDisk {
    QString path;
    // False when the mount was refused; the destructor then leaves the mount table alone.
    bool mounted = false;

    SmallDisk(const QString &at, int megabytes) : path(at)
    {
        QDir().mkpath(at);
        // For 16 megabytes the options read "size=16m,mode=0755".
        const QByteArray options = QByteArray("size=") + QByteArray::number(megabytes) + "m,mode=0755";
        mounted = ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree even while a file on it is still open. The
        // disk must go before the temporary folder around it is removed, so it is always declared
        // after, or inside the life of, that folder.
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    bool setReadOnly(bool readOnly)
    {
        // MS_REMOUNT changes the flags of the existing mount and keeps its files. Turning it
        // read-only is refused while a file on it is open for writing, so callers must look at the
        // result.
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", flags, nullptr) == 0;
    }
    // Fills the disk to its last byte; the filler is removed to free it.
    QString fill()
    {
        const QString filler = path + QStringLiteral("/filler");
        QFile f(filler);
        // Unbuffered, so each write meets the disk at once; with a buffer, a write could report
        // success for bytes that no longer fit.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return filler;
        // Each block size is written until one does not go in whole, then half of it is tried,
        // from 65536 bytes down to single bytes. That closes the gap a fixed block size would
        // leave at the end.
        for (qint64 block = 1 << 16; block >= 1; block /= 2) {
            const QByteArray bytes(block, 'f');
            while (f.write(bytes) == block) { }
        }
        return filler;
    }
};

// What both fixtures share: a folder of their own, the seeded program
// folder, the whole run's copy of it, and the trial folders copied from it.
class CrashFolders : public ::testing::TestWithParam<Operation>
{
protected:
    // The assertions here return only from this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void seedFolders()
    {
        ASSERT_TRUE(m_dir.isValid());
        // The run-time folder lies beside the program folders and not in them, so what is put
        // there does not turn up in readState().
        qputenv("XDG_RUNTIME_DIR", (m_dir.path() + QStringLiteral("/run")).toLocal8Bit());
        QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
        ASSERT_NO_THROW(crash::seedProgramFolder(seed()));
        // Copied once the seed is complete, so both start from the same content. Whoever adds to
        // the seed later must add to the reference too, as CrashTest::SetUp does for the waiting
        // live record.
        copyTree(seed(), reference());
    }

    QString seed() const { return m_dir.path() + QStringLiteral("/seed"); }
    QString reference() const { return m_dir.path() + QStringLiteral("/reference"); }

    // A fresh copy of the seed for one interrupted run.
    QString trialDir()
    {
        // The counter gives each trial a new name, "/t1", "/t2" and so on, so copyTree() does not
        // meet files of an earlier trial.
        const QString d = m_dir.path() + QStringLiteral("/t%1").arg(++m_trial);
        copyTree(seed(), d);
        return d;
    }

    // The steps to stop at: every step when slow, else `spread` points
    // spread over the run.
    static QList<long long> stopPoints(long long steps, bool slow, int spread)
    {
        QList<long long> points;
        const int count = slow ? int(steps) : spread;
        for (int i = 1; i <= count; ++i) {
            // With 70 steps and a spread of 6 the points are 10, 20, 30, 40, 50 and 60: inside the
            // run, not at its ends. With 6 steps the division gives 0, 1, 2, 3, 4, 5; the 0 is
            // raised to 1 and the repeated 1 is dropped, leaving five points.
            const long long p = slow ? i : std::max<long long>(1, (steps * i) / (count + 1));
            if (!points.contains(p))
                points << p;
        }
        return points;
    }

    // Holds the seed, the reference and the trials, and removes what is left of them when the
    // fixture ends.
    QTemporaryDir m_dir;
    int m_trial = 0;
};

// Tests operations that should have happened either wholly or not at all, record by record. SetUp
// takes two snapshots, the seed before the operation and the reference after a run nobody
// disturbed; check() then holds an interrupted folder against both.
class CrashTest : public CrashFolders
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(seedFolders());
        // The patient deleted has a live record waiting to be stored.
        if (GetParam() == Operation::Delete) {
            // Both folders need a waiting record before either is read or used: the trials are
            // copied from the seed, and the whole run works on the reference. Only the file name
            // is kept, since each trial has its own path to it.
            ASSERT_NO_THROW(m_waiting = QFileInfo(crash::seedWaitingLiveRecord(seed())).fileName());
            ASSERT_NO_THROW(crash::seedWaitingLiveRecord(reference()));
        }
        m_seed = readState(seed());
        const auto start = std::chrono::steady_clock::now();
        const ChildRun full = runChild(GetParam(), reference(), "count");
        // The time includes starting the child, as does the delay of a timed kill, which is drawn
        // from this range.
        m_fullRun = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(full.exitCode, 0) << full.said.toStdString();
        m_steps = full.steps;
        m_final = readState(reference());
        // A run of fewer steps would leave stopPoints() hardly any distinct points.
        ASSERT_GT(m_steps, 5);
        ASSERT_EQ(m_final.integrity, QStringLiteral("ok"));
        // A whole run really stores something, or the checks prove nothing.
        if (GetParam() == Operation::Backup) {
            for (const char *name : {"in/rec.dat", "in/night.snu", "in/night.ppg"}) {
                // An empty hash means the backup file was not written; the next line refuses a
                // file of no bytes, whose hash equals that of /dev/null.
                ASSERT_FALSE(m_final.files.value(name).isEmpty()) << name;
                ASSERT_NE(m_final.files.value(name), hashOf("/dev/null")) << name;
            }
            // Were the new backup equal to the old one, the checks could not tell a run that
            // replaced it from one that did nothing.
            ASSERT_NE(m_final.files.value("in/rec.dat"), m_seed.files.value("in/rec.dat"));
            ASSERT_NE(m_final.files.value("in/night.ppg"), m_seed.files.value("in/night.ppg"));
        } else {
            // Unequal rather than greater, because Delete takes rows away where the others add
            // them.
            ASSERT_NE(m_final.rows.size(), m_seed.rows.size());
        }
    }

    // The checks of one interrupted run; the first broken one as text, or
    // empty when the folder is consistent.
    QString check(const QString &appDir, const ChildRun *finished)
    {
        // A reader settles a sleep backup pair before reading it.
        review::backup::settleSnoreBackup(appDir + QStringLiteral("/in/night"));
        // The first look comes before the second start: temporaries are still allowed here, but
        // each row must already have its whole file.
        FolderState now = readState(appDir);
        if (now.integrity != QLatin1String("ok"))
            return QStringLiteral("integrity_check: ") + now.integrity;
        for (const Row &r : now.rows) {
            // Asked first because a row without a file would fail knownRecord() as well, with a
            // less telling message.
            if (r.file.isEmpty())
                return QStringLiteral("row without its file: ") + describe(r);
            if (!knownRecord(r))
                return QStringLiteral("row or file unlike either whole run: ") + describe(r);
        }
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
            const QString name = QFileInfo(it.key()).fileName();
            // A backup file must be wholly the old or wholly the new one. One that neither whole
            // run has is caught too: value() gives an empty hash for it, which no readable file
            // has.
            if (it.key().startsWith(QLatin1String("in/")) && !isTemporary(name)
                && it.value() != m_seed.files.value(it.key()) && it.value() != m_final.files.value(it.key()))
                return QStringLiteral("backup file unlike either whole run: ") + it.key();
        }
        // Joins the hashes of both files. A new .snu beside an old .ppg passes the loop above, as
        // each file is known by itself, but the joined text matches neither the seed's pair nor
        // the final one.
        const auto pairOf = [](const FolderState &s) {
            return s.files.value(QStringLiteral("in/night.snu")) + '/' + s.files.value(QStringLiteral("in/night.ppg"));
        };
        if (pairOf(now) != pairOf(m_seed) && pairOf(now) != pairOf(m_final))
            return QStringLiteral("a sleep backup pair of two runs");
        // Null for a run that was killed or ended with an error: it made no report to hold against
        // the folder.
        if (finished) {
            const QString said = reportMismatch(now, *finished);
            if (!said.isEmpty())
                return said;
        }

        // The second start tidies what is left.
        {
            // This block ends the data module's life before the folder is read again and another
            // child works on it.
            core::AppGlobals g;
            g.paths = AppPaths::forAppDir(appDir);
            platform::FakeMessages messages;
            platform::FakeScreen screen(QSize(1920, 1080));
            core::TDM dm(g, messages, screen);
            if (dm.DataModuleCreate() != core::TDM::Result::Ready)
                return QStringLiteral("second start: ") + dm.lastError();
            core::CleanUpLeftovers(dm);
        }
        now = readState(appDir);
        if (now.integrity != QLatin1String("ok"))
            return QStringLiteral("integrity_check after the second start: ") + now.integrity;
        QSet<QString> named;
        // The paths the rows account for, such as "SPO2 Data/2/5.dat". A reading without a file
        // yields "SPO2 Data/2/.dat", which does no harm: the pattern below wants at least one
        // character before ".dat".
        for (const Row &r : now.rows)
            named << QStringLiteral("SPO2 Data/%1/%2.dat").arg(r.indexNo).arg(r.name);
        static const QRegularExpression patientFile(QStringLiteral("^SPO2 Data/\\d+/[^/]+\\.dat$"));
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
            const QString name = QFileInfo(it.key()).fileName();
            // Temporaries under temp/ and in/ are let pass at this point. The loop after the
            // repeated run looks for stored-file temporaries in those folders too.
            if (isTemporary(name) && !it.key().startsWith(QLatin1String("temp/"))
                && !it.key().startsWith(QLatin1String("in/")))
                return QStringLiteral("leftover after the second start: ") + it.key();
            if (patientFile.match(it.key()).hasMatch() && !named.contains(it.key()))
                return QStringLiteral("file no row names after the second start: ") + it.key();
            if (it.key().contains(QLatin1String(".deleting")))
                return QStringLiteral("deletion leftover after the second start: ") + it.key();
        }
        // What was stored before the operation must survive it. Only the rows of patient 1 may go,
        // and only in Delete, which removes that patient.
        for (const Row &r : m_seed.rows) {
            if (!now.rows.contains(r) && !(GetParam() == Operation::Delete && r.indexNo == 1))
                return QStringLiteral("a stored record was lost: ") + describe(r);
        }
        if (GetParam() == Operation::Delete
            && now.patients.contains(1) != (now.rowsOf(1).size() == m_seed.rowsOf(1).size()))
            return QStringLiteral("a patient half deleted");
        if (GetParam() == Operation::Delete) {
            // Must come before the repeated run. If patient 1 is still there, this stores the
            // waiting record as one more row, and the repeated Delete then has to remove that row
            // with the patient.
            const QString broken = checkWaitingLiveRecord(appDir, now.patients.contains(1));
            if (!broken.isEmpty())
                return broken;
        }

        // And the operation runs again to the same end.
        const ChildRun again = runChild(GetParam(), appDir, "count");
        if (again.exitCode != 0)
            return QStringLiteral("the run after the second start failed: ") + again.said;
        now = readState(appDir);
        if (records(now) != records(m_final))
            return QStringLiteral("the run after the second start ends elsewhere (%1 rows, %2 expected)")
                .arg(now.rows.size())
                .arg(m_final.rows.size());
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
            if (isStoredFileTemporary(QFileInfo(it.key()).fileName()))
                return QStringLiteral("leftover after the run after the second start: ") + it.key();
        }
        if (pairOf(now) != pairOf(m_final) || now.files.value("in/rec.dat") != m_final.files.value("in/rec.dat"))
            return QStringLiteral("the backup after the second start differs");
        return {};
    }

    // The deleted patient's waiting live record: kept while the patient is
    // there, never stored once the patient is gone, and no number of a
    // deleted patient given again.
    QString checkWaitingLiveRecord(const QString &appDir, bool patientThere)
    {
        core::AppGlobals g;
        g.paths = AppPaths::forAppDir(appDir);
        // The trial is a copy of the seed, so the waiting record has the same file name in it.
        const QString path = live::liveRecoveryFolder(g.paths.dataDir) + QLatin1Char('/') + m_waiting;
        if (patientThere && !QFile::exists(path))
            return QStringLiteral("the waiting live record of a patient not deleted is gone");
        platform::FakeMessages messages;
        platform::FakeScreen screen(QSize(1920, 1080));
        core::TDM dm(g, messages, screen);
        if (dm.DataModuleCreate() != core::TDM::Result::Ready)
            return QStringLiteral("third start: ") + dm.lastError();
        // Patient numbers 1 and 2 are used up by the seed, so 3 is next whether or not patient 1
        // is still there.
        if (db::PatientRepository(dm.absDB_main).nextIndexNo() != 3)
            return QStringLiteral("the next patient would get number %1")
                .arg(db::PatientRepository(dm.absDB_main).nextIndexNo());
        const live::RecoveryOutcome out = live::recoverKeptRecords(dm.absDB_main, g.paths.dataDir, {}, true);
        if (!out.failures.isEmpty())
            return QStringLiteral("the waiting live record was not stored: ") + out.failures.join('|');
        // Exactly one record for a patient who is there and none for one who is gone; storing it
        // twice would be caught as well.
        if (out.stored.size() != (patientThere ? 1 : 0))
            return QStringLiteral("the start stored %1 waiting live records for a patient %2")
                .arg(out.stored.size())
                .arg(patientThere ? QStringLiteral("still there") : QStringLiteral("deleted"));
        // Searched by the name written in the row, because a wrong patient number is the very
        // thing looked for.
        const int patientRows = dm.absDB_main
                                    .scalar(QStringLiteral("select count(*) from CureInfo_Table where Name='Ann' "
                                                           "and IndexNo<>1"))
                                    .toInt();
        if (patientRows != 0)
            return QStringLiteral("a record of Ann stored under another patient");
        return {};
    }

    // A record is known by what the user sees of it: patient, kind, start
    // and the file's bytes. Its number may differ from a whole run's when an
    // earlier import of the same run failed.
    static QStringList records(const FolderState &s)
    {
        QStringList out;
        for (const Row &r : s.rows)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.table)
                       .arg(r.indexNo)
                       .arg(r.start, 0, 'f', 8)
                       .arg(QString::fromLatin1(r.file));
        // The rows were read in order of CureNo, which may differ between runs, so the texts are
        // sorted before two lists are compared.
        out.sort();
        return out;
    }
    // True when the seed or the whole run holds this record with the same file bytes; a
    // half-written file hashes like neither. For Import the record's number and name are left out
    // of the comparison, since a failed import earlier in the run shifts them.
    bool knownRecord(const Row &r) const
    {
        const auto same = [&](const Row &k) {
            return k.table == r.table && k.indexNo == r.indexNo && k.start == r.start && k.file == r.file
                   && (GetParam() == Operation::Import || (k.cureNo == r.cureNo && k.name == r.name));
        };
        return std::any_of(m_seed.rows.cbegin(), m_seed.rows.cend(), same)
               || std::any_of(m_final.rows.cbegin(), m_final.rows.cend(), same);
    }

    // What a run that ended by itself (a write failed) said against what it stored.
    QString reportMismatch(const FolderState &now, const ChildRun &run)
    {
        // The first word names what was done and the figures follow: "saved 4" gives 4 as
        // words.value(1). A report without a figure counts as 0.
        const QStringList words = run.said.split(QLatin1Char(' '));
        // The rows a patient has gained since the seed. Reports are compared with this difference
        // because the seed has rows of its own.
        const auto added = [&](int indexNo) { return now.rowsOf(indexNo).size() - m_seed.rowsOf(indexNo).size(); };
        switch (GetParam()) {
        case Operation::Save:
            if (words.value(1).toInt() != added(1))
                return QStringLiteral("said \"%1\" but stored %2").arg(run.said).arg(added(1));
            break;
        case Operation::Import:
            // Here each word equal to "3" stands for one stored record: after the first word, "3 3
            // 0" must go with two new rows of patient 2.
            if (words.mid(1).count(QStringLiteral("3")) != added(2))
                return QStringLiteral("said \"%1\" but stored %2").arg(run.said).arg(added(2));
            break;
        case Operation::Restore: {
            int told = 0;
            // Only the part before the slash is added up: "2/2 1/3" tells of 2 + 1 = 3 stored
            // records.
            for (const QString &w : words.mid(1))
                told += w.section(QLatin1Char('/'), 0, 0).toInt();
            if (told != added(2))
                return QStringLiteral("said \"%1\" but stored %2").arg(run.said).arg(added(2));
            break;
        }
        // Works both ways: "1" must go with the new backup, and any other word with a file that is
        // not the new one. SetUp made sure that the old and the new backup differ.
        case Operation::Backup:
            if ((words.value(1) == QLatin1String("1"))
                != (now.files.value("in/rec.dat") == m_final.files.value("in/rec.dat")))
                return QStringLiteral("said \"%1\" about the record backup").arg(run.said);
            break;
        case Operation::SleepSave:
        case Operation::SpotSave:
            if (words.value(1).toInt() != added(1))
                return QStringLiteral("said \"%1\" but stored %2").arg(run.said).arg(added(1));
            break;
        case Operation::Delete:
            // The two sides are opposites in a correct run: "deleted" is true when contains(1) is
            // false. Equal values therefore mean a false report, in either direction.
            if ((run.said == QLatin1String("deleted")) == now.patients.contains(1))
                return QStringLiteral("said \"%1\"").arg(run.said);
            break;
        case Operation::LiveWindow:
        case Operation::LiveBed:
        case Operation::LiveSimple:
            break; // checked by LiveCrashTest
        }
        return {};
    }

    // The folder before the operation and after a whole run of it. SetUp fills both; the trials
    // work on copies.
    FolderState m_seed, m_final;
    QString m_waiting; // the file name of the deleted patient's waiting live record
    // The steps of the whole run, from which the points to stop at are chosen.
    long long m_steps = 0;
    std::chrono::microseconds m_fullRun{0};
};

TEST_P(CrashTest, KillsAndFailuresLeaveAConsistentFolder)
{
    const bool slow = qEnvironmentVariableIntValue("TL_CRASH_SLOW") != 0;
    // Without TL_CRASH_SLOW this is 0, and the loop of timed kills does not run.
    const int wantedKills = slow ? qEnvironmentVariableIntValue("TL_CRASH_KILLS") : 0;
    const QList<long long> points = stopPoints(m_steps, slow, 6);
    int kills = 0, failures = 0, inconsistent = 0;
    // ADD_FAILURE does not end the test, so the remaining points are still tried after a broken
    // one. A consistent trial folder is removed at once to save room.
    const auto judge = [&](const QString &d, const ChildRun *finished, const QString &what) {
        const QString broken = check(d, finished);
        if (!broken.isEmpty()) {
            ++inconsistent;
            ADD_FAILURE() << what.toStdString() << ": " << broken.toStdString();
        } else {
            QDir(d).removeRecursively();
        }
    };
    for (long long p : points) {
        const QString d = trialDir();
        const ChildRun run = runChild(GetParam(), d, "kill", p);
        ++kills;
        judge(d, nullptr, QStringLiteral("kill at step %1, exit %2").arg(p).arg(run.exitCode));
    }
    // Outside the slow run every second point is enough: six points give failures at the first,
    // third and fifth.
    for (qsizetype i = 0; i < points.size(); i += slow ? 1 : 2) {
        const QString d = trialDir();
        const ChildRun run = runChild(GetParam(), d, "fail", points[i]);
        ++failures;
        // A run that gave up with an error code has no report, but its folder must be as
        // consistent as any other.
        judge(d, run.exitCode == 0 ? &run : nullptr,
              QStringLiteral("failure at step %1 (%2)").arg(points[i]).arg(run.said));
    }
    // Kills at random times fill up to the number asked for.
    int timed = 0;
    // The kills at fixed steps count towards the number. A delay may outlast the run and kill
    // nothing, so the attempts are limited to four times the number: 250 wanted kills allow 1000
    // attempts.
    for (int attempt = 0; kills < wantedKills && attempt < wantedKills * 4; ++attempt) {
        const QString d = trialDir();
        // bounded() leaves out its upper limit. The added 1 lets the full duration be drawn and
        // keeps the limit above 0.
        const auto delay =
            std::chrono::microseconds(QRandomGenerator::global()->bounded(qint64(m_fullRun.count()) + 1));
        // The child ended before the kill: the run was not interrupted, so it is not counted and
        // its folder is dropped.
        if (!killAfter(GetParam(), d, delay)) {
            QDir(d).removeRecursively();
            continue;
        }
        ++kills;
        ++timed;
        judge(d, nullptr, QStringLiteral("kill after %1 us").arg(delay.count()));
    }
    std::printf("crash %s: %lld steps, %d kills (%d at random times), %d failures, %d inconsistent\n",
                qPrintable(crash::kOperationNames.at(int(GetParam()))), m_steps, kills, timed, failures, inconsistent);
    EXPECT_EQ(inconsistent, 0);
}

// Each operation on a real full disk: the start says so, the operation
// fails or stores what it says, and once space is made the folder is
// consistent and the operation runs to the same end as on free space.
TEST_P(CrashTest, ARealFullDiskLeavesAConsistentFolder)
{
    SmallDisk disk(m_dir.path() + QStringLiteral("/disk"), 16);
    if (!disk.mounted)
        GTEST_SKIP() << "no tmpfs of our own (needs root)";
    const QString d = disk.path + QStringLiteral("/program");
    copyTree(seed(), d);
    // Filled only after the copy, so the program folder is complete but has no room left to grow.
    const QString filler = disk.fill();
    {
        // This start lives in a block of its own, so that its data module is gone before the child
        // works on the same folder.
        core::AppGlobals g;
        g.paths = AppPaths::forAppDir(d);
        g.texts.diskLowStart = QStringLiteral("nearly full %1");
        g.texts.dbReadOnly = QStringLiteral("read only: %1");
        g.texts.diskFull = QStringLiteral("full");
        platform::FakeMessages messages;
        platform::FakeScreen screen(QSize(1920, 1080));
        core::TDM dm(g, messages, screen);
        ASSERT_EQ(dm.DataModuleCreate(), core::TDM::Result::Ready) << dm.lastError().toStdString();
        ASSERT_GE(messages.count(), 1);
        // Two starts are accepted: the database opens and the message gives 0 as the space left,
        // or it opens for reading only and the message names the full disk as the reason.
        EXPECT_TRUE(messages.last().text == QLatin1String("nearly full 0")
                    || messages.last().text == QLatin1String("read only: full"))
            << messages.last().text.toStdString();
    }
    // Mode "count" makes no step fail by itself; here the failures come from the disk.
    const ChildRun run = runChild(GetParam(), d, "count");
    // The filler must go before check(), which starts the program and repeats the operation, and
    // both need room to write.
    QFile::remove(filler);
    const QString broken = check(d, run.exitCode == 0 ? &run : nullptr);
    EXPECT_TRUE(broken.isEmpty()) << "said \"" << run.said.toStdString() << "\": " << broken.toStdString();
    std::printf("full disk %s: said \"%s\"\n", qPrintable(crash::kOperationNames.at(int(GetParam()))),
                qPrintable(run.said.left(120)));
}

// gtest takes only letters, digits and underscores in a test name, so these operations' names must
// hold nothing else. The live savers below have their dashes removed for the same reason.
INSTANTIATE_TEST_SUITE_P(Operations, CrashTest,
                         ::testing::Values(Operation::Save, Operation::Import, Operation::Restore, Operation::Backup,
                                           Operation::Delete),
                         [](const auto &p) { return crash::kOperationNames.at(int(p.param)).toStdString(); });

INSTANTIATE_TEST_SUITE_P(DeviceSaves, CrashTest, ::testing::Values(Operation::SleepSave, Operation::SpotSave),
                         [](const auto &p) { return crash::kOperationNames.at(int(p.param)).toStdString(); });

// A write-protected medium under the program folder: the start says the
// database is open for reading only and why, a save stores nothing, and
// every file is as it was.
TEST(WriteProtected, TheStartSaysSoAndASaveChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_RUNTIME_DIR", (dir.path() + QStringLiteral("/run")).toLocal8Bit());
    QDir().mkpath(dir.path() + QStringLiteral("/run"));
    // Declared after the temporary folder, so it is unmounted before that folder is removed.
    SmallDisk disk(dir.path() + QStringLiteral("/disk"), 16);
    if (!disk.mounted)
        GTEST_SKIP() << "no tmpfs of our own (needs root)";
    const QString d = disk.path + QStringLiteral("/program");
    ASSERT_NO_THROW(crash::seedProgramFolder(d));
    const FolderState before = readState(d);
    // The seeding and the first snapshot must be done by now, since nothing can be written from
    // here on.
    ASSERT_TRUE(disk.setReadOnly(true));
    {
        core::AppGlobals g;
        g.paths = AppPaths::forAppDir(d);
        g.texts.dbReadOnly = QStringLiteral("read only: %1");
        g.texts.dbWriteProtected = QStringLiteral("protected");
        platform::FakeMessages messages;
        platform::FakeScreen screen(QSize(1920, 1080));
        core::TDM dm(g, messages, screen);
        ASSERT_EQ(dm.DataModuleCreate(), core::TDM::Result::Ready) << dm.lastError().toStdString();
        // Exactly one message: a write-protected medium must not also be announced as full.
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().text, QStringLiteral("read only: protected"));
    }
    const ChildRun run = runChild(Operation::Save, d, "count");
    // "saved 4" is the report of a save that stored its records. Any other wording is accepted
    // here, and the comparison of rows and files below decides.
    EXPECT_NE(run.said.section(' ', 0, 1), QStringLiteral("saved 4")) << run.said.toStdString();
    // Made writable again first, so that the second snapshot is taken under the same conditions as
    // the first.
    ASSERT_TRUE(disk.setReadOnly(false));
    const FolderState after = readState(d);
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.files, before.files);
}

} // namespace

// ---- the live savers ------------------------------------------------------------------------

namespace {

struct LiveRecord {
    int indexNo = 0;
    int startSecond = 0; // since the stream's first second
    // Saturation and pulse, one pair a second, so the number of pairs is also the record's length
    // in seconds.
    QList<QPair<int, int>> samples;
};

// What the live savers left in a folder. Unlike FolderState it keeps the samples themselves,
// because a record cut short by a kill is allowed and has to be compared second by second.
struct LiveState {
    QString integrity;
    QList<LiveRecord> records;    // rows of CureInfo_Table after the seed's, with their files
    QString missingFile;          // a row whose file is missing or short
    QSet<QString> readings;       // TempDot_Table rows: "IndexNo second value"
    QMap<int, int> readingCounts; // the patients' TempDot counts
    QMap<int, int> readingRows;   // TempDot rows per patient
    QStringList kept;             // files left in the live recovery folder
};

// Whole seconds since the stream's wall-clock start: 61,500 ms gives 61. Times before the start,
// such as those of the seed, come out negative once they are a second or more away.
int secondOf(double dateTime) { return int((toMs(dateTime) - toMs(fromQDateTime(crash::liveWallStart()))) / 1000); }

LiveState readLiveState(const QString &appDir)
{
    LiveState s;
    const AppPaths paths = AppPaths::forAppDir(appDir);
    db::Database db;
    if (db.open(db::DataStore::fileNameIn(paths.dataDir)) != db::Database::OpenResult::Opened) {
        s.integrity = QStringLiteral("cannot open: ") + db.lastError();
        return s;
    }
    s.integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    // Only rows later than this are read, which leaves out the seed's records as long as they
    // start before it.
    const double seedEnd = fromQDateTime(crash::liveWallStart()) - 1;
    QSqlQuery q = db.run(QStringLiteral("select IndexNo, TFileName, Start from CureInfo_Table where Start > :t order "
                                        "by IndexNo, Start"),
                         {{QStringLiteral("t"), seedEnd}});
    while (q.next()) {
        const int indexNo = q.value(0).toInt();
        records::TSpO2RecordFile r;
        const QString path = records::recordFilePath(paths.dataDir, indexNo, q.value(1).toString());
        // A file of the wrong size is turned away before it is parsed. Only the last such path is
        // kept, which is enough to make check() fail.
        if (QFileInfo(path).size() != records::TSpO2RecordFile::kSize || !records::readSpO2Record(path, r)) {
            s.missingFile = path;
            continue;
        }
        LiveRecord rec{indexNo, secondOf(q.value(2).toDouble()), {}};
        // The file has one fixed size whatever it holds; only the first Datacnt entries are
        // samples.
        for (int i = 0; i < r.Datacnt; ++i)
            rec.samples << QPair<int, int>{r.spo2[size_t(i)], r.pr[size_t(i)]};
        s.records << rec;
    }
    QSqlQuery t = db.run(QStringLiteral("select IndexNo, EndTi, TempVal from TempDot_Table"));
    while (t.next()) {
        // Reads like "1 65 36.6". The seed's readings are included, so the fixture keeps those
        // apart. A set shows a repeated reading once, while readingRows counts each row.
        s.readings << QStringLiteral("%1 %2 %3")
                          .arg(t.value(0).toInt())
                          .arg(secondOf(t.value(1).toDouble()))
                          .arg(t.value(2).toDouble());
        ++s.readingRows[t.value(0).toInt()];
    }
    // The count kept in the patient's own row, which has to be updated along with the readings;
    // check() compares the two.
    QSqlQuery c = db.run(QStringLiteral("select IndexNo, TempDot from InfoAll_Table"));
    while (c.next())
        s.readingCounts[c.value(0).toInt()] = c.value(1).toInt();
    s.kept = QDir(live::liveRecoveryFolder(paths.dataDir)).entryList(QDir::Files);
    return s;
}

// Tests the savers that store while a stream is running. Here a kill may cost the end of a record,
// so the rule is not "before or after": what is stored must be the beginning of what the whole run
// stored, and long enough for the second of the kill.
class LiveCrashTest : public CrashFolders
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(seedFolders());
        m_seedRows = readState(seed()).rows;
        m_seedReadings = readLiveState(seed()).readings;
        const ChildRun full = runChild(GetParam(), reference(), "count");
        ASSERT_EQ(full.exitCode, 0) << full.said.toStdString();
        // The third word onwards: the whole run must say that it closed in the ordinary way, after
        // its word and its count of readings.
        ASSERT_EQ(full.said.section(' ', 2), QStringLiteral("closed"));
        m_steps = full.steps;
        m_final = readLiveState(reference());
        ASSERT_EQ(m_final.integrity, QStringLiteral("ok"));
        ASSERT_GE(m_final.records.size(), 2) << "a whole run stores records, or the checks prove nothing";
        ASSERT_GE(m_final.readings.size(), 5);
        // After an ordinary end nothing waits for recovery; files in that folder belong to
        // interrupted runs.
        ASSERT_TRUE(m_final.kept.isEmpty());
        ASSERT_GT(m_steps, 20);
    }

    // killedAt: the second of a kill, or -1 for a run that ended by itself
    // (a write failed on the way: then nothing at all may be missing once
    // the next start has run).
    QString check(const QString &appDir, int killedAt, const ChildRun *finished)
    {
        LiveState now = readLiveState(appDir);
        if (now.integrity != QLatin1String("ok"))
            return QStringLiteral("integrity_check: ") + now.integrity;
        if (!now.missingFile.isEmpty())
            return QStringLiteral("row without its whole file: ") + now.missingFile;
        if (finished) {
            // The second word is the number of readings the run says it stored. It is compared
            // before the next start, so that only the run's own work is counted.
            const int told = finished->said.section(' ', 1, 1).toInt();
            int stored = 0;
            for (const QString &r : now.readings)
                stored += m_seedReadings.contains(r) ? 0 : 1;
            if (told != stored)
                return QStringLiteral("said \"%1\" but stored %2 readings").arg(finished->said).arg(stored);
        }

        // The next start tidies and stores what was kept.
        {
            core::AppGlobals g;
            g.paths = AppPaths::forAppDir(appDir);
            platform::FakeMessages messages;
            platform::FakeScreen screen(QSize(1920, 1080));
            core::TDM dm(g, messages, screen);
            if (dm.DataModuleCreate() != core::TDM::Result::Ready)
                return QStringLiteral("second start: ") + dm.lastError();
            core::CleanUpLeftovers(dm);
            // Recovery follows the tidying, as in a start of the program, and works on the
            // database the data module has opened.
            const live::RecoveryOutcome out = live::recoverKeptRecords(dm.absDB_main, g.paths.dataDir, {}, true);
            if (!out.failures.isEmpty())
                return QStringLiteral("kept records not stored at the next start: ") + out.failures.join('|');
        }
        now = readLiveState(appDir);
        if (now.integrity != QLatin1String("ok"))
            return QStringLiteral("integrity_check after the second start: ") + now.integrity;
        if (!now.missingFile.isEmpty())
            return QStringLiteral("row without its whole file after the second start: ") + now.missingFile;
        if (!now.kept.isEmpty())
            return QStringLiteral("left in the recovery folder: ") + now.kept.join(' ');
        // Read once more as a whole folder, because the seed's rows are compared with the hashes
        // of their files.
        const FolderState folder = readState(appDir);
        for (const Row &r : m_seedRows) {
            if (!folder.rows.contains(r))
                return QStringLiteral("a stored record was lost: ") + describe(r);
        }
        static const QRegularExpression patientFile(QStringLiteral("^SPO2 Data/(\\d+)/([^/]+)\\.dat$"));
        for (auto it = folder.files.cbegin(); it != folder.files.cend(); ++it) {
            if (isStoredFileTemporary(QFileInfo(it.key()).fileName()))
                return QStringLiteral("leftover after the second start: ") + it.key();
            const auto m = patientFile.match(it.key());
            if (m.hasMatch()) {
                bool named = false;
                // The two captures are the patient's number and the file name: "SPO2 Data/2/5.dat"
                // needs a row of patient 2 named "5".
                for (const Row &r : folder.rows)
                    named = named || (r.indexNo == m.captured(1).toInt() && r.name == m.captured(2));
                if (!named)
                    return QStringLiteral("file no row names: ") + it.key();
            }
        }

        // Every stored second is the stream's, once; nothing older than a
        // minute before the kill is missing.
        QSet<QString> seen;
        for (const LiveRecord &r : now.records) {
            const LiveRecord *whole = nullptr;
            // Finds the whole run's record with the same patient and start second; the pointer
            // stays null when there is none.
            for (const LiveRecord &f : m_final.records)
                whole = (f.indexNo == r.indexNo && f.startSecond == r.startSecond) ? &f : whole;
            if (!whole)
                return QStringLiteral("a record no whole run stores: patient %1 at %2 s")
                    .arg(r.indexNo)
                    .arg(r.startSecond);
            // A shorter record is accepted if it is a beginning of the whole one: 40 stored
            // samples must equal the first 40 of 90. A gap or a shifted second makes the two
            // differ.
            if (r.samples.size() > whole->samples.size() || whole->samples.mid(0, r.samples.size()) != r.samples)
                return QStringLiteral("the record of patient %1 at %2 s holds other seconds")
                    .arg(r.indexNo)
                    .arg(r.startSecond);
            // Patient and start second identify a record, so one stored before the kill and again
            // by the recovery is found here.
            const QString key = QStringLiteral("%1 %2").arg(r.indexNo).arg(r.startSecond);
            if (seen.contains(key))
                return QStringLiteral("stored twice: ") + key;
            seen << key;
        }
        for (const LiveRecord &f : m_final.records) {
            // A kill at second 200 in a record begun at 100 requires 200 - 100 - 61 = 39 samples.
            // A kill at 130 gives -31, raised to 0, and one long after the record's end requires
            // its full length. After a failed write (-1) the full length is required.
            const int need = killedAt < 0 ? int(f.samples.size())
                                          : std::clamp(killedAt - f.startSecond - 61, 0, int(f.samples.size()));
            int have = 0;
            for (const LiveRecord &r : now.records)
                have = (r.indexNo == f.indexNo && r.startSecond == f.startSecond) ? int(r.samples.size()) : have;
            // A record that is absent altogether is accepted while fewer than 31 samples are due.
            // With 30 due, none stored passes but 10 stored does not; with 31 due, none stored is
            // a loss.
            if (have < need && !(need < 31 && have == 0))
                return QStringLiteral("patient %1's record at %2 s lost seconds: %3 of %4 stored, the kill at %5 s")
                    .arg(f.indexNo)
                    .arg(f.startSecond)
                    .arg(have)
                    .arg(need)
                    .arg(killedAt);
        }
        for (const QString &r : now.readings) {
            if (!m_final.readings.contains(r))
                return QStringLiteral("a reading no whole run stores: ") + r;
        }
        // Readings get no minute of grace: each one from before the second of the kill must be
        // there, and only that second itself is left open. A run with a failed write is not held
        // to this.
        if (killedAt >= 0) {
            for (const QString &r : m_final.readings) {
                if (r.section(' ', 1, 1).toInt() < killedAt && !now.readings.contains(r))
                    return QStringLiteral("a reading before the kill was lost: ") + r;
            }
        }
        for (auto it = now.readingCounts.cbegin(); it != now.readingCounts.cend(); ++it) {
            // value() gives 0 for a patient without rows, so a count left standing without
            // readings is found too.
            if (it.value() != now.readingRows.value(it.key()))
                return QStringLiteral("patient %1 counts %2 readings but has %3")
                    .arg(it.key())
                    .arg(it.value())
                    .arg(now.readingRows.value(it.key()));
        }
        return {};
    }

    // The seed's rows with the hashes of their files; a live run must leave them untouched.
    QList<Row> m_seedRows;
    // The readings there before the stream, taken off when a run's report is checked.
    QSet<QString> m_seedReadings;
    LiveState m_final;
    long long m_steps = 0;
};

TEST_P(LiveCrashTest, KillsAndFailuresLoseAtMostTheLastMinute)
{
    const bool slow = qEnvironmentVariableIntValue("TL_CRASH_SLOW") != 0;
    const QList<long long> points = stopPoints(m_steps, slow, 8);
    int inconsistent = 0;
    const auto judge = [&](const QString &d, int killedAt, const ChildRun *finished, const QString &what) {
        const QString broken = check(d, killedAt, finished);
        if (!broken.isEmpty()) {
            ++inconsistent;
            ADD_FAILURE() << what.toStdString() << ": " << broken.toStdString();
        } else {
            QDir(d).removeRecursively();
        }
    };
    for (long long p : points) {
        const QString d = trialDir();
        const ChildRun run = runChild(GetParam(), d, "kill", p);
        // The child says the second it was killed at before it goes (nothing
        // when the stream had not begun: opening the database writes too).
        const bool streaming = run.said.startsWith(QLatin1String("second "));
        // A kill before the stream began counts as second 0, for which check() requires no sample.
        const int second = streaming ? run.said.section(' ', 1, 1).toInt() : 0;
        // Exit code 1000 + SIGKILL proves that the kill landed. A child that ran to its end
        // instead is a failure of its own and is not judged, since there would be no second to
        // judge it by.
        if (run.exitCode != 1000 + SIGKILL || (!streaming && !run.said.isEmpty())) {
            ++inconsistent;
            ADD_FAILURE() << "kill at step " << p << " did not land: " << run.said.toStdString();
            continue;
        }
        judge(d, second, nullptr, QStringLiteral("kill at step %1 (second %2)").arg(p).arg(second));
    }
    // Failures are tried at each of the points, and -1 tells check() that no second of the stream
    // may be lost.
    for (long long p : points) {
        const QString d = trialDir();
        const ChildRun run = runChild(GetParam(), d, "fail", p);
        judge(d, -1, run.exitCode == 0 ? &run : nullptr,
              QStringLiteral("failure at step %1 (%2)").arg(p).arg(run.said));
    }
    std::printf("crash %s: %lld steps, %lld kills, %lld failures, %d inconsistent\n",
                qPrintable(crash::kOperationNames.at(int(GetParam()))), m_steps, qint64(points.size()),
                qint64(points.size()), inconsistent);
    EXPECT_EQ(inconsistent, 0);
}

INSTANTIATE_TEST_SUITE_P(LiveSavers, LiveCrashTest,
                         ::testing::Values(Operation::LiveWindow, Operation::LiveBed, Operation::LiveSimple),
                         [](const auto &p) {
                             QString name = crash::kOperationNames.at(int(p.param));
                             // remove() changes the copy in place and returns it, so "a-b" becomes
                             // "ab".
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
