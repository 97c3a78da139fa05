// The download parser on a 30 KB data answer fed in small pieces, and a
// whole three-byte record over a pseudo-terminal at 115200 baud against the
// time the line itself needs.

#include "benchprocess.h"
#include "device/download/downloadengine.h"

#include "ptyoximeter.h"
#include "recordingobserver.h"
#include "simserialports.h"

#include <tl/platform/serialstream.h>
#include <tl/platform/virtualscheduler.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace tl;
using namespace tl::download;

namespace {

// A stream whose bytes the benchmark hands in directly.
class InjectStream final : public platform::IByteStream
{
public:
    bool open() override { return true; }
    void close() override { }
    bool isOpen() const override { return true; }
    bool write(const QByteArray &) override { return true; }
    QString errorText() const override { return {}; }
    void inject(const QByteArray &bytes) { emit received(bytes); }
};

QCoreApplication &app() { return tl::bench::coreApplication("tl_download_bench"); }

// The parser alone: the engine waits for record 1 of `bytes` three-byte
// samples, and the answer comes in pieces of `chunk` bytes.
void BM_DataAnswerInPieces(benchmark::State &state)
{
    const int chunk = int(state.range(0));
    const int recordBytes = int(state.range(1));
    QByteArray answer("\x55\xAA\x04", 3);
    for (int i = 0; i < recordBytes / 3; ++i)
        answer.append(char(95)).append(char(0)).append(char(70));
    answer.append("\x55\xAA\x01\x00", 4);

    platform::VirtualScheduler scheduler;
    InjectStream stream;
    sim::RecordingObserver observer;
    DownloadEnvironment env;
    env.scheduler = &scheduler;
    env.port = &stream;
    env.observer = &observer;
    DownloadEngine engine(env);
    engine.recordSlots().setByteCount(1, recordBytes);
    engine.recordSlots().setSampleWidth(1, 3);

    for (auto _ : state) {
        state.PauseTiming();
        engine.run().HeadersComplete = true;
        engine.run().AwaitingReply = false;
        observer.readDone = 0;
        engine.readRecords({1});
        // The line settles after the last answer, then the request goes out.
        scheduler.advance(200);
        state.ResumeTiming();
        for (int at = 0; at < answer.size(); at += chunk)
            stream.inject(answer.mid(at, chunk));
        if (observer.readDone != 1)
            state.SkipWithError("record not complete");
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_DataAnswerInPieces)
    ->Args({1, 30000})
    ->Args({1, 15000})
    ->Args({1, 7500})
    ->Args({64, 30000})
    ->Args({1000, 30000})
    ->Unit(benchmark::kMillisecond);

// A 10,000-sample three-byte record (30,007 bytes on the line) over a
// pseudo-terminal; the device writes at the pace of 115200 baud (10 bits a
// byte), so the line alone needs 30,007 x 10 / 115200 s.
void BM_RecordOverPseudoTerminal(benchmark::State &state)
{
    app();
    platform::QtScheduler scheduler;
    sim::PtyOximeter device(scheduler);
    DateTimeParts start;
    start.year = 2024;
    start.month = 7;
    start.day = 1;
    device.model().records = {sim::SimRecord::generate(77, start, 10000, 3, 1, 1)};
    device.model().rate = 115200;

    platform::SerialStream port(QString{});
    sim::RecordingObserver observer;
    DownloadEnvironment env;
    env.scheduler = &scheduler;
    env.port = &port;
    env.configurePort = [&](const QString &path, qint32 baud) {
        port.setDevicePath(path);
        platform::SerialSettings s;
        s.baud = baud;
        port.setSettings(s);
    };
    env.listPorts = [&] { return QList<platform::SerialPortEntry>{sim::portEntry(1, device.slavePath())}; };
    env.observer = &observer;
    DownloadEngine engine(env);

    auto waitFor = [](const std::function<bool()> &done, int limitMs) {
        const QDeadlineTimer deadline(limitMs);
        // Wakes the wait for events now and then, so the limit holds even
        // when nothing else happens.
        QTimer wake;
        wake.start(50);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    };
    engine.startSearch();
    if (!waitFor([&] { return observer.listed; }, 20000)) {
        state.SkipWithError("no listing");
        return;
    }
    // 115200 baud: 11,520 bytes a second, in pieces of 115 every 10 ms.
    device.model().faults.chunkSize = 115;
    device.model().faults.chunkDelayMs = 10;
    const int lineBytes = 30000 + 7;
    const double floorSeconds = lineBytes * 10.0 / 115200.0;

    for (auto _ : state) {
        observer.readDone = 0;
        QElapsedTimer clock;
        clock.start();
        engine.readRecords({1});
        if (!waitFor([&] { return observer.readDone != 0; }, 30000) || observer.readDone != 1) {
            state.SkipWithError("record not read");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["line_floor_s"] = floorSeconds;
    state.SetBytesProcessed(state.iterations() * lineBytes);
}
BENCHMARK(BM_RecordOverPseudoTerminal)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
