// The adapter's scan-report reader in ns per byte, and one device's stream
// through the live link's parser: a second of reports (one ParamReport and
// fifty WaveReports of five samples, as the devices send them) fed in the
// pieces a serial port delivers.

#include "live/link/livelink.h"

#include <deviceframe.h>
#include <sppadapter.h>

#include <tl/platform/virtualscheduler.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tl;

namespace {

class InjectStream final : public platform::IByteStream
{
public:
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // Sent bytes are dropped and nothing answers them, so a benchmark must inject the device's
    // replies itself.
    bool write(const QByteArray &) override { return m_open; }
    QString errorText() const override { return {}; }
    // A slot connected directly runs before this returns, which keeps its parsing inside the timed
    // loop.
    void inject(const QByteArray &bytes) { emit received(bytes); }

private:
    bool m_open = false;
};

QByteArray frame(uint8_t token, uint8_t cmd, std::vector<uint8_t> params)
{
    const auto bytes = frames::encodeFrame(token, cmd, params);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

void ScanReports(benchmark::State &state)
{
    std::string text;
    // 10 + i runs from 10 to 49, so each address is distinct and keeps two-digit pairs. The
    // explicit length 3 keeps the NUL, at which a plain C string would end.
    for (int i = 0; i < 40; ++i)
        text += "SPP: dev addr C0:00:00:00:00:" + std::to_string(10 + i) + " public name =TZ-93E:" + std::to_string(i)
                + std::string("\r\n\0", 3) + "OK\r\n";
    frames::SppScanFilter filter;
    filter.acceptedNames = {"TZ-93E", "SpO2_WQT"};
    for (auto _ : state)
        benchmark::DoNotOptimize(frames::readSppScanReports(text, filter));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // Size times iterations over time, inverted, is seconds per byte; the console's n suffix makes
    // it nanoseconds.
    state.counters["ns_per_byte"] = benchmark::Counter(
        double(text.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ScanReports);

void StreamSecond(benchmark::State &state)
{
    // The library may call this function several times, but a process has one application object,
    // which keeps referring to argc and argv.
    static int argc = 1;
    static char name[] = "tl_live_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Declared before the link, the scheduler and port outlive it.
    platform::VirtualScheduler scheduler;
    InjectStream port;
    live::LiveEnvironment env;
    env.scheduler = &scheduler;
    env.port = &port;
    env.listPorts = [] { return QList<platform::SerialPortEntry>{{3, QStringLiteral("/dev/p3"), {}, {}}}; };
    env.appDir = dir.path();
    live::LiveLink link(env);
    link.open();
    scheduler.advance(2100);
    port.inject(frame(0xFF, 0x01, {'S', 'p', 'O', '2', '_', 'W', 'Q', 'T'}) + frame(0x0F, 0x00, {0}));
    // SpO2 97, pulse 61, perfusion index 35 tenths (3.5), measuring mode 0.
    QByteArray second = frame(0x0F, 0x01, {97, 61, 0, 35, 0});
    for (int i = 0; i < 50; ++i)
        second += frame(0x0F, 0x02, {10, 20, 30, 40, 0x80});
    for (auto _ : state) {
        // Cuts ignore frame borders, so frames can span pieces; the last piece may be shorter and
        // ends on a border, so the next pass starts clean.
        for (qsizetype from = 0; from < second.size(); from += 64)
            port.inject(second.mid(from, 64));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * second.size());
    // A link that isn't streaming still yields timings, so the label tells whether they count.
    state.SetLabel(link.state() == live::LiveLinkState::Streaming ? "streaming" : "NOT STREAMING");
}
BENCHMARK(StreamSecond);

} // namespace
