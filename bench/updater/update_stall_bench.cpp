// The updater's window thread during a whole update of a 200 MB package
// (20 files of 10 MB) from a server on 127.0.0.1: version check, download,
// extraction, install over a program folder holding the old files, clean-up.
// A 10 ms timer on the window's thread measures its longest stall, over the
// whole update and while the files are put in place.
#include "benchprocess.h"
#include "testkeys.h"
#include "updaterengine.h"

#include "threadedserver.h"
#include "tl/inifile.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/volumes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace tl;

// The engine's view without a window. finish() only sets the flag on which the benchmark's event
// loop ends.
class QuietView final : public updater::IUpdaterView
{
public:
    void setCaption(const QString &) override { }
    void setProgress(qint64, qint64) override { ++progressReports; }
    void setShown(bool) override { }
    void message(const QString &, const QString &text) override { said = text; }
    void finish() override { finished = true; }
    int progressReports = 0;
    QString said;
    bool finished = false;
};

QByteArray fileBytes(int index, int size)
{
    // Little to compress, as a program's files: xorshift bytes.
    QByteArray out(size, Qt::Uninitialized);
    // The seed must not be 0, since xorshift would then give nothing but zeros; index + 1 sees to
    // that for index 0. Equal indexes give equal bytes.
    quint64 x = 0x9E3779B97F4A7C15ull * quint64(index + 1);
    // Whole 8-byte words only: size must be a multiple of 8, or the last bytes stay uninitialized.
    // The benchmark's 10,485,760 bytes make 1,310,720 words.
    for (int i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(out.data() + i, &x, 8);
    }
    return out;
}

void BM_WindowThreadDuringUpdate(benchmark::State &state)
{
    bench::coreApplication("tl_updater_bench");
    const int files = 20;
    // The argument is the size of all files in MB: 200 << 20 is 209,715,200 bytes, a twentieth for
    // each file. It must fit an int, so 2047 is the largest argument.
    const int fileSize = int(state.range(0) << 20) / files;
    QList<updater::testing::TarEntry> entries;
    QByteArray listed;
    for (int i = 0; i < files; ++i) {
        const QByteArray name = "lan/libtl_part" + QByteArray::number(i) + ".so";
        entries.append(updater::testing::TarEntry(name, fileBytes(i, fileSize)));
        listed += "file" + QByteArray::number(i + 1) + "=" + name + "\r\n";
    }
    const QByteArray package = updater::testing::gzipBytes(updater::testing::tarArchive(entries));
    // The archive now holds the contents, so the list's 200 MB are let go before the measurement.
    entries.clear();
    const updater::testing::TestKey key;
    // Built after the package, whose SHA-256 and size it carries. The same bytes are signed and
    // served below, so the text must be final by then.
    const QByteArray version =
        "[parameter]\r\nver=6.2.0.0\r\n[update]\r\nup_mode=0\r\n[files]\r\nexeName=Corvenna\r\n" + listed
        + "[sha256]\r\nQorv_files.tar.gz=" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()
        + "\r\n[size]\r\nQorv_files.tar.gz=" + QByteArray::number(package.size()) + "\r\n";

    // The set-up may capture locals by reference because the constructor waits until it has run on
    // the server's thread.
    auto server = std::make_unique<tl::bench::ThreadedServer>([&](tl::testing::HttpTestServer &http) {
        http.setBody("/Qorv_para.ini", version);
        http.setBody("/Qorv_para.ini.sig", key.signatureFile(version));
        http.setBody("/Qorv_files.tar.gz", package);
    });

    qint64 worstGap = 0, total = 0;
    // The worst gap by the phase the engine was in when it ended.
    QMap<int, qint64> worstByPhase;
    bool ok = true;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString app = dir.path();
        for (int i = 0; i < files; ++i) {
            QFile old(app + QStringLiteral("/lan/libtl_part%1.so").arg(i));
            QDir().mkpath(app + QStringLiteral("/lan"));
            old.open(QIODevice::WriteOnly);
            // Indexes 100 to 119 give the old files other bytes than the new ones, which use 0 to
            // 19, at the same size.
            old.write(fileBytes(100 + i, fileSize));
        }
        IniFile(app + QStringLiteral("/lan/para.ini"))
            .writeString(QStringLiteral("parameter"), QStringLiteral("ver"), QStringLiteral("6.1.0.0"));
        IniFile urlDl(app + QStringLiteral("/urlDl.ini"));
        urlDl.writeString(QStringLiteral("parameter"), QStringLiteral("URL"), QString::fromLatin1(server->baseUrl()));
        urlDl.writeString(QStringLiteral("parameter"), QStringLiteral("pubKey"), key.publicKeyText());

        platform::QtScheduler scheduler;
        platform::FakePeers peers;
        platform::FakeProcesses processes;
        platform::FakeSystemLanguage language{QStringLiteral("ENU")};
        platform::SystemVolumes volumes;
        updater::NetworkTransfers transfers;
        QuietView view;
        QObject context;
        auto runOffThread = [&context](std::function<void()> work, std::function<void()> then) {
            QThread *thread = QThread::create(std::move(work));
            // finished is emitted on the worker thread; with context as the receiver, then() is
            // queued to the window's thread, where the engine was made.
            QObject::connect(thread, &QThread::finished, &context, [thread, then = std::move(then)] {
                thread->deleteLater();
                then();
            });
            thread->start();
        };
        updater::UpdaterEngine engine(app, {scheduler, peers, processes, language, volumes, transfers, runOffThread},
                                      view);

        // The main program's part: agree as soon as the question is asked.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            IniFile info(app + QStringLiteral("/DownInfo.ini"));
            if (info.readInteger(QStringLiteral("parameter"), QStringLiteral("updateFind"), 0) == 1) {
                info.writeInteger(QStringLiteral("parameter"), QStringLiteral("updatePermit"), 1);
                answer.stop();
            }
        });
        answer.start(100);

        QElapsedTimer gap, clock;
        gap.start();
        clock.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart() returns the milliseconds since the previous tick and begins the next gap.
            // The phase is read only now, so a gap that spans two phases counts for the later one.
            const qint64 g = gap.restart();
            worstGap = qMax(worstGap, g);
            worstByPhase[int(engine.phase())] = qMax(worstByPhase.value(int(engine.phase())), g);
        });
        tick.start(10);
        engine.start();
        while (!view.finished && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        tick.stop();
        total = clock.elapsed();
        // finish() alone does not mean success: the engine's failure text must be empty too. After
        // a failure the summary counters below are left out.
        if (!view.finished || !engine.failure().isEmpty()) {
            ok = false;
            state.SkipWithError(qPrintable(QStringLiteral("update failed: ") + engine.failure()));
        }
        state.counters["progress_reports"] = double(view.progressReports);
    }
    server.reset();
    if (ok) {
        // The longest the window's thread went without serving a 10 ms
        // timer, less the 10 ms.
        state.counters["stall_ms"] = double(qMax<qint64>(0, worstGap - 10));
        // The phase's integer value indexes this array without a check, so the names must keep the
        // order of the engine's phases, and a new phase needs a name here.
        const char *names[] = {"idle",    "checking", "note",       "answer",  "downloading",
                               "extract", "waitmain", "installing", "closing", "ended"};
        // Only phases in which a tick arrived have an entry. A longest gap of 35 ms is reported as
        // 25, one of 8 ms as 0.
        for (auto it = worstByPhase.cbegin(); it != worstByPhase.cend(); ++it)
            state.counters[std::string("stall_") + names[it.key()] + "_ms"] = double(qMax<qint64>(0, it.value() - 10));
        state.counters["update_s"] = double(total) / 1000.0;
    }
}
BENCHMARK(BM_WindowThreadDuringUpdate)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
