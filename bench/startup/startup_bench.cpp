// Start-up: the main program from its start to its main window shown, and a
// Qt hello world started the same way in the same run (the ratio is what
// counts on a shared machine). Both run offscreen, each with its own
// runtime folder; the main program from a copy of the built program folder
// whose database the untimed first run has created.
#include "benchprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct ProgramCopy {
    QTemporaryDir dir;
    ProgramCopy()
    {
        // TL_STARTUP_APPDIR names another program folder (an earlier build
        // to compare with); the built one by default.
        const QString given = qEnvironmentVariable("TL_STARTUP_APPDIR");
        const QString from = given.isEmpty() ? QStringLiteral(TL_APPDIR_BUILT) : given;
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = dir.path() + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
            QFile::setPermissions(target, QFile::permissions(file));
        }
        QDir().mkpath(dir.path() + QStringLiteral("/run"));
        QFile::setPermissions(dir.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

ProgramCopy &programCopy()
{
    static ProgramCopy p;
    return p;
}

// Starts the program and waits for its end; false when it failed.
bool runOnce(const QString &program, const QString &runtimeDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("TESSALOOM_UNATTENDED"), QStringLiteral("1"));
    env.insert(QStringLiteral("TESSALOOM_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {});
    return p.waitForFinished(60'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_QtHelloWorldShown(benchmark::State &state)
{
    const QString run = programCopy().dir.path() + QStringLiteral("/run");
    const double cpu0 = tl::bench::childCpuMs();
    for (auto _ : state)
        if (!runOnce(QStringLiteral(TL_STARTUP_HELLO), run))
            state.SkipWithError("the hello world failed");
    state.counters["child_cpu_ms"] =
        benchmark::Counter(tl::bench::childCpuMs() - cpu0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QtHelloWorldShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_MainWindowShown(benchmark::State &state)
{
    ProgramCopy &copy = programCopy();
    const QString program = copy.dir.path() + QStringLiteral("/Corvenna");
    const QString run = copy.dir.path() + QStringLiteral("/run");
    // The first start creates the database; a user's start opens it.
    if (!runOnce(program, run)) {
        state.SkipWithError("the program failed");
        return;
    }
    const double cpu0 = tl::bench::childCpuMs();
    for (auto _ : state)
        if (!runOnce(program, run)) {
            state.SkipWithError("the program failed");
            break;
        }
    state.counters["child_cpu_ms"] =
        benchmark::Counter(tl::bench::childCpuMs() - cpu0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MainWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
