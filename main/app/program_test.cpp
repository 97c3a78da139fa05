// The built main program started from a copy of the program folder, as an
// installation would run it.
#include "tl/inifile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Copies the executables and lan/ of the built program folder.
void copyProgramFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // `from` must have no trailing slash: mid() then keeps the slash that joins the two parts,
        // so with `from` "/built" the file "/built/lan/English.ini" becomes `to` +
        // "/lan/English.ini".
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << qPrintable(target);
        // The copy needs the source's execute permission, or QProcess could not start the program
        // from the temporary folder.
        QFile::setPermissions(target, QFile::permissions(file));
    }
}

// Polls up to 300 times with a pause of at most 100 ms, so it gives up after about 30 seconds. A
// process that ends early cuts the wait short, and the result is then whatever the condition says
// at that moment.
bool waitFor(const std::function<bool()> &condition, QProcess &process)
{
    for (int i = 0; i < 300; ++i) {
        if (condition())
            return true;
        // The process may have met the condition and ended after the check above, so it is asked
        // once more before giving up.
        if (process.state() == QProcess::NotRunning)
            return condition();
        // Serves as the pause between polls, and also lets QProcess notice the end of the process,
        // which state() reports in the next round.
        process.waitForFinished(100);
    }
    return condition();
}

// Builds on the environment of the test run and overrides what must not depend on the machine.
// LC_ALL takes precedence over LANG and the other locale variables, so `locale` decides the
// language the program finds.
QProcessEnvironment programEnvironment(const QString &folder, const char *locale)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QLatin1String(locale));
    env.insert(QStringLiteral("LANG"), QLatin1String(locale));
    // A runtime folder inside the test's own folder keeps the run apart from the user's session
    // and is deleted with it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
    QDir().mkpath(folder + QStringLiteral("/run"));
    return env;
}

// A text file where the database belongs: the program says so, with the
// cause on standard error, and ends without asking anything more; the file
// is left exactly as it was.
TEST(Program, ADatabaseItCannotUseEndsTheProgramAfterTheMessage)
{
    QTemporaryDir dir;
    copyProgramFolder(QStringLiteral(TL_APPDIR_BUILT), dir.path());
    // Without saved settings the language has to come from the locale passed below, which the
    // English text expected on standard error relies on.
    QFile::remove(dir.path() + QStringLiteral("/lan/para.ini"));
    const QString database = dir.path() + QStringLiteral("/SPO2 Data/spo2Info.abs");
    QDir().mkpath(QFileInfo(database).absolutePath());
    const QByteArray text("Notes of the ward, not a database.\n");
    {
        // The inner block closes the file, and so flushes it, before the program starts.
        QFile f(database);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QProcess program;
    QProcessEnvironment env = programEnvironment(dir.path(), "en_US.UTF-8");
    // Boxes go to standard error and answer with their default button.
    env.insert(QStringLiteral("TESSALOOM_UNATTENDED"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(dir.path() + QStringLiteral("/Corvenna"), {});
    ASSERT_TRUE(program.waitForStarted());
    // A program that went on to its message loop would not end by itself and would fail here after
    // 60 seconds.
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // main returns 1 when the database is not ready; the test accepts any code but zero.
    EXPECT_NE(program.exitCode(), 0);
    // Said in the user's language as a damaged file a backup can replace.
    EXPECT_TRUE(err.contains(QStringLiteral("is damaged and cannot be opened. A backup can be restored")))
        << qPrintable(err);
    EXPECT_TRUE(err.contains(database)) << qPrintable(err); // the cause names the file
    EXPECT_FALSE(err.contains(QStringLiteral("Do you want to close the program?"))) << qPrintable(err);
    QFile f(database);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

// A French locale and no saved settings: the program must create its database and store language
// number 7. It is left running its message loop, so the test ends it by force.
TEST(Program, FirstStartInAFreshFolder)
{
    QTemporaryDir dir;
    copyProgramFolder(QStringLiteral(TL_APPDIR_BUILT), dir.path());
    QFile::remove(dir.path() + QStringLiteral("/lan/para.ini"));

    QProcess program;
    program.setProcessEnvironment(programEnvironment(dir.path(), "fr_FR.UTF-8"));
    program.start(dir.path() + QStringLiteral("/Corvenna"), {});
    ASSERT_TRUE(program.waitForStarted());

    const QString database = dir.path() + QStringLiteral("/SPO2 Data/spo2Info.abs");
    // EXPECT rather than ASSERT, so that a failure still reaches the kill at the end. The settings
    // are read once, right after this wait, so the language must be stored by the time the
    // database appears.
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(database); }, program));
    const tl::IniFile para(dir.path() + QStringLiteral("/lan/para.ini"));
    // The default of 0 makes a missing file or key fail the comparison.
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0), 7);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/lan/Corvenna")));

    program.kill();
    program.waitForFinished();
}

// An update killed while its files were being put in place: the next start
// finishes it before anything reads the folder and says so, and removes the
// package and what was unpacked from it.
TEST(Program, AnUpdateCutShortIsFinishedAtTheStart)
{
    QTemporaryDir dir;
    copyProgramFolder(QStringLiteral(TL_APPDIR_BUILT), dir.path());
    const QString download = dir.path() + QStringLiteral("/download_files");
    QDir().mkpath(download + QStringLiteral("/backup/lan"));
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/lan/English.ini"),
                            download + QStringLiteral("/backup/lan/English.ini")));
    const QByteArray notes = "what is new\n";
    {
        QDir().mkpath(dir.path() + QStringLiteral("/notes"));
        // The new file's content waits beside its final place under the added suffix ".new"; the
        // start has to turn it into notes/new.txt.
        QFile f(dir.path() + QStringLiteral("/notes/new.txt.new"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(notes);
        QFile j(download + QStringLiteral("/install.journal"));
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        // The 12 in the item line equals the length of `notes`, eleven characters and the newline,
        // so a change to that text has to be matched here.
        j.write("tessaloom-install 1\nstate swapping\nversion 6.2.0.0\nfolder notes\nitem 0 12 notes/new.txt\n");
    }
    const QStringList leftovers = {download + QStringLiteral("/Qorv_files.tar.gz"),
                                   download + QStringLiteral("/tempdl2/notes/new.txt")};
    for (const QString &path : leftovers) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each leftover is 1 << 20 = 1048576 bytes of 'p'. The package is thus no real archive and
        // the unpacked file differs from `notes`, so the content check below passes only if the
        // waiting ".new" file was used.
        f.write(QByteArray(1 << 20, 'p'));
    }

    QProcess program;
    QProcessEnvironment env = programEnvironment(dir.path(), "en_US.UTF-8");
    env.insert(QStringLiteral("TESSALOOM_UNATTENDED"), QStringLiteral("1"));
    // Ends the process once the main window has painted itself; otherwise the wait below would run
    // out.
    env.insert(QStringLiteral("TESSALOOM_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(dir.path() + QStringLiteral("/Corvenna"), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // In an unattended run the box's text arrives on standard error, where it can be checked.
    EXPECT_TRUE(err.contains(QStringLiteral("the new version is installed"))) << qPrintable(err);
    QFile installed(dir.path() + QStringLiteral("/notes/new.txt"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), notes);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/notes/new.txt.new")));
    EXPECT_FALSE(QFileInfo::exists(download + QStringLiteral("/install.journal")));
    EXPECT_FALSE(QFileInfo::exists(download + QStringLiteral("/backup")));
    EXPECT_FALSE(QFileInfo::exists(download + QStringLiteral("/Qorv_files.tar.gz")));
    // exists() is true for folders as well, so this also fails if an emptied tempdl2 stays behind.
    EXPECT_FALSE(QFileInfo::exists(download + QStringLiteral("/tempdl2")));
}

} // namespace
