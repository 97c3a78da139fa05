// Kills (and write failures) at every step of an update's install (staging,
// swapping, clean-up) and at random times, each in a child process on a
// program folder of its own, then the next start (what the main program and
// the updater both run first). After each: the program folder's tree is
// exactly the old one or exactly the new one, never a mix; no "*.new" file,
// no journal, no backup, no package and nothing unpacked is left; and what
// the start said matches the folder (finished: new, undone: old). A swap
// that fails starts an undo, which is killed at each of its steps too.
//
// TL_INSTALL_CRASH_KILLS sets the number of kills at random times (default
// 200).

#include "installjournal.h"

#include "childprocess.h"
#include "foldersum.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using tl::updater::Recovery;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray content(const QByteArray &tag, int size)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() < size)
        out += tag + ' ' + QByteArray::number(out.size()) + '\n';
    out.truncate(size);
    return out;
}

// The program folder without what the updater keeps for itself.
QByteArray treeHash(const QString &app)
{
    return tl::testing::folderContentChecksum(
        app, [](const QString &rel) { return rel.startsWith(QLatin1String("download_files")); });
}

struct ChildRun {
    int exitCode = -1;
    long long steps = 0;
    QString said;
    QList<long long> swaps; // the steps that put a new file in place
};

ChildRun runChild(const QString &app, const char *mode, long long at = 0, long long killAt = 0)
{
    tl::testsupport::ChildOptions o;
    o.output = tl::testsupport::ChildOptions::Output::Capture;
    const auto r = tl::testsupport::runChild(
        {TL_INSTALL_CRASH_CHILD, app.toStdString(), mode, std::to_string(at), std::to_string(killAt)}, o);
    ChildRun run;
    run.exitCode = r.exitCode;
    const QStringList lines = QString::fromStdString(r.output).split(QLatin1Char('\n'));
    if (lines.value(0).startsWith(QLatin1String("steps ")))
        run.steps = lines.value(0).mid(6).toLongLong();
    run.said = lines.value(1);
    for (const QString &step : lines.value(2).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1))
        run.swaps.append(step.toLongLong());
    return run;
}

class InstallCrash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old installation: programs, language files, libraries and the
        // user's data; the package extracted beside it renews most of them
        // and brings new files in new folders.
        const QString app = seed();
        const QString staged = app + QStringLiteral("/download_files/tempdl2");
        const char *programs[] = {"Corvenna", "Caddovar", "Tonquill", "Quillart", "Dravenwy"};
        for (const char *p : programs) {
            writeFile(app + QLatin1Char('/') + QLatin1String(p), content(QByteArray("old ") + p, 120000));
            writeFile(staged + QLatin1Char('/') + QLatin1String(p), content(QByteArray("new ") + p, 131000));
        }
        for (int i = 0; i < 12; ++i) {
            const QString ini = QStringLiteral("/lan/text%1.ini").arg(i);
            writeFile(app + ini, content("old ini " + QByteArray::number(i), 2000 + i));
            writeFile(staged + ini, content("new ini " + QByteArray::number(i), 2100 + i));
            const QString lib = QStringLiteral("/lan/libtl_part%1.so").arg(i);
            writeFile(app + lib, content("old lib " + QByteArray::number(i), 40000));
            if (i % 3 != 0) // a third of them stay as they are
                writeFile(staged + lib, content("new lib " + QByteArray::number(i), 45000));
        }
        writeFile(staged + QStringLiteral("/lan/plugins/platforms/libqoffscreen.so"), content("plugin", 30000));
        writeFile(staged + QStringLiteral("/tools/deep/helper"), content("helper", 9000));
        writeFile(app + QStringLiteral("/SPO2 Data/1/rec.dat"), content("patient record", 5000));
        writeFile(app + QStringLiteral("/lan/para.ini"), "[parameter]\r\nlan=2\r\nver=6.1.0.0\r\n");
        writeFile(app + QStringLiteral("/download_files/Qorv_files.tar.gz"), content("package", 100000));
        m_old = treeHash(app);

        const QString reference = m_dir.path() + QStringLiteral("/reference");
        copy(app, reference);
        const auto start = std::chrono::steady_clock::now();
        const ChildRun full = runChild(reference, "count");
        m_fullRun = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(full.exitCode, 0);
        ASSERT_EQ(full.said, QStringLiteral("installed"));
        m_steps = full.steps;
        m_swaps = full.swaps;
        ASSERT_GT(m_steps, 50);
        ASSERT_GT(m_swaps.size(), 20);
        m_new = treeHash(reference);
        ASSERT_NE(m_new, m_old);
        ASSERT_EQ(check(reference, nullptr), QString());
    }

    QString seed() const { return m_dir.path() + QStringLiteral("/seed"); }

    static void copy(const QString &from, const QString &to)
    {
        std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive);
    }

    QString trialDir()
    {
        const QString d = m_dir.path() + QStringLiteral("/t%1").arg(++m_trial);
        copy(seed(), d);
        return d;
    }

    // The next start, then the checks; the first broken one as text.
    QString check(const QString &app, const ChildRun *ended)
    {
        const tl::updater::InstallFolders folders = tl::updater::InstallFolders::of(app);
        const tl::updater::RecoveryResult r = tl::updater::finishInterruptedInstall(folders);
        if (r.outcome == Recovery::Failed)
            return QStringLiteral("the next start failed: ") + r.detail;
        const QByteArray now = treeHash(app);
        if (now != m_old && now != m_new)
            return QStringLiteral("a mixed program folder (start: %1)").arg(r.detail);
        if (r.outcome == Recovery::Finished && now != m_new)
            return QStringLiteral("said finished, but the folder is old");
        if (r.outcome == Recovery::RolledBack && now != m_old)
            return QStringLiteral("said undone, but the folder is new");
        if (ended && ended->said == QLatin1String("installed") && now != m_new)
            return QStringLiteral("the install said installed, but the folder is old");
        if (ended && ended->said.startsWith(QLatin1String("stopped at")) && now != m_old)
            return QStringLiteral("the install said it stopped, but the folder is new");
        QDirIterator it(app, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".new")) && !path.contains(QLatin1String("/download_files/")))
                return QStringLiteral("left behind: ") + path;
        }
        if (QFileInfo::exists(folders.journal) || QFileInfo::exists(folders.backup))
            return QStringLiteral("journal or backup left behind");
        // Some hundred megabytes in a real update.
        if (QFileInfo::exists(folders.package) || QFileInfo::exists(folders.unpacked))
            return QStringLiteral("package or what was unpacked left behind");
        (now == m_new ? m_endedNew : m_endedOld)++;
        return {};
    }

    void judge(const QString &d, const ChildRun *ended, const QString &what)
    {
        const QString broken = check(d, ended);
        if (broken.isEmpty()) {
            QDir(d).removeRecursively();
            return;
        }
        ++m_mixed;
        ADD_FAILURE() << what.toStdString() << ": " << broken.toStdString();
    }

    // A kill, unlike a power cut, leaves what the file system was handed;
    // a folder in memory spares the hundreds of runs the disk's fsyncs.
    static QString tempRoot()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    }

    QTemporaryDir m_dir{tempRoot() + QStringLiteral("/tl_install_crash_XXXXXX")};
    QByteArray m_old, m_new;
    long long m_steps = 0;
    QList<long long> m_swaps;
    std::chrono::microseconds m_fullRun{0};
    int m_trial = 0;
    int m_mixed = 0, m_endedOld = 0, m_endedNew = 0;
};

TEST_F(InstallCrash, EveryKillEndsWithTheOldOrTheNewFolder)
{
    int kills = 0, failures = 0;
    for (long long step = 1; step <= m_steps; ++step) {
        const QString d = trialDir();
        const ChildRun run = runChild(d, "kill", step);
        EXPECT_EQ(run.exitCode, 1000 + SIGKILL) << "step " << step;
        ++kills;
        judge(d, nullptr, QStringLiteral("kill at step %1").arg(step));
    }
    // A step that fails as a full disk would: the install undoes itself.
    for (long long step = 1; step <= m_steps; step += 2) {
        const QString d = trialDir();
        const ChildRun run = runChild(d, "fail", step);
        ++failures;
        judge(d, &run, QStringLiteral("failure at step %1 (%2)").arg(step).arg(run.said));
    }
    const int wanted = qEnvironmentVariableIsSet("TL_INSTALL_CRASH_KILLS")
                           ? qEnvironmentVariableIntValue("TL_INSTALL_CRASH_KILLS")
                           : 200;
    int timed = 0;
    // The whole run was timed once; on a machine whose load falls, later runs
    // end sooner, so a kill that came too late narrows the span for the next.
    qint64 span = m_fullRun.count();
    for (int attempt = 0; timed < wanted && attempt < wanted * 4; ++attempt) {
        const QString d = trialDir();
        const auto delay = std::chrono::microseconds(QRandomGenerator::global()->bounded(span + 1));
        if (!tl::testsupport::killChildAfter({TL_INSTALL_CRASH_CHILD, d.toStdString(), "count", "0"}, delay)) {
            QDir(d).removeRecursively();
            span = std::max<qint64>(1, delay.count() * 9 / 10);
            continue;
        }
        ++timed;
        judge(d, nullptr, QStringLiteral("kill after %1 us").arg(delay.count()));
    }
    std::printf("install crash: %lld steps, %d kills at steps, %d at random times, %d failures; "
                "%d ended old, %d ended new, %d mixed\n",
                m_steps, kills, timed, failures, m_endedOld, m_endedNew, m_mixed);
    EXPECT_GE(timed, wanted);
    EXPECT_EQ(m_mixed, 0);
    EXPECT_GT(m_endedOld, 0);
    EXPECT_GT(m_endedNew, 0);
}

// A swap that fails (a file that cannot be replaced) starts an undo that
// puts back what was already in place; a kill at any step of it leaves a
// folder the next start brings back to the old one, and no journal that
// would stop every later update.
TEST_F(InstallCrash, AnUndoKilledAtAnyStepEndsWithTheOldOrTheNewFolder)
{
    // The first swap (nothing in place yet), one in the middle, the last.
    const QList<long long> failing = {m_swaps.constFirst(), m_swaps.at(m_swaps.size() / 2), m_swaps.constLast()};
    int kills = 0;
    for (const long long swap : failing) {
        const QString d = trialDir();
        const ChildRun failed = runChild(d, "fail", swap);
        ASSERT_TRUE(failed.said.startsWith(QLatin1String("stopped at"))) << "swap at step " << swap;
        const long long end = failed.steps;
        judge(d, &failed, QStringLiteral("failed swap at step %1").arg(swap));
        for (long long step = swap + 1; step <= end; ++step) {
            const QString k = trialDir();
            const ChildRun run = runChild(k, "undo", swap, step);
            EXPECT_EQ(run.exitCode, 1000 + SIGKILL) << "swap " << swap << ", kill " << step;
            ++kills;
            judge(k, nullptr, QStringLiteral("swap failed at step %1, undo killed at step %2").arg(swap).arg(step));
        }
    }
    std::printf("install crash, undo: swaps failed at steps %lld, %lld, %lld; %d kills in their undo; "
                "%d ended old, %d ended new, %d mixed\n",
                failing[0], failing[1], failing[2], kills, m_endedOld, m_endedNew, m_mixed);
    EXPECT_EQ(m_mixed, 0);
    EXPECT_GT(m_endedOld, 0);
}

} // namespace
