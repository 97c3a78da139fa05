// The live window in real time, as the user has it: a bedside oximeter on a
// pseudo-terminal streams to the window (alarms, records, charts). Measured:
// the worst delay of a 50 ms timer while it streams (the event loop's lag),
// the time from a ParamReport written on the terminal to its value on the
// screen, and from a value below the limit to the blinking value and the
// alarm sound's request.
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "live/ui/form_realwaven.h"

#include "bedsideoximeter.h"
#include "simtransport.h"

#include <deviceframe.h>

#include <tl/platform/fakeporttester.h>
#include <tl/platform/fakesounds.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialstream.h>
#include <tl/workerfiles.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <algorithm>

using namespace tl;

namespace {

QByteArray frame(uint8_t token, uint8_t cmd, std::vector<uint8_t> params)
{
    const auto bytes = frames::encodeFrame(token, cmd, params);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// The program with its database, the simulated device on the terminal's far
// end and the live window on its near end, streaming.
struct LiveRig {
    explicit LiveRig(bool temperature = true) : oxi(clock, model(temperature)) { }

    core::testing::DmFixture f;
    platform::QtScheduler clock;
    sim::BedsideOximeter oxi;
    sim::PtySide pty{[this](const QByteArray &b) { oxi.receive(b); }};
    platform::SerialStream port{pty.slavePath()};
    platform::FakePortTester tester{clock};
    platform::FakeSounds sounds;
    std::unique_ptr<live::TForm_RealWaveN> form;

    static sim::BedsideModel model(bool temperature)
    {
        // Temperature rows and the flow sweep as well: all a view can get.
        sim::BedsideModel m = sim::bedsideModel(QStringLiteral("TZ-93E"));
        m.temperature = temperature;
        m.flowSnore = true;
        return m;
    }

    bool start()
    {
        if (f.dm->DataModuleCreate() != core::TDM::Result::Ready || !pty.isValid())
            return false;
        auto &g = f.g;
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = 2;
        QFile::copy(QStringLiteral(TL_SHIPPED_LAN_DIR "/English.ini"), g.paths.lanDir + "/English.ini");
        g.RxPatientIndexNo = 3;
        g.RxPatientName = QStringLiteral("Bench");
        g.RxPatientCaseID = QStringLiteral("B-3");
        core::testing::addRegisterPatient(f.dm->absDB_main, 3, g.RxPatientCaseID, g.RxPatientName);
        workerfiles::writeBtdDevName(g.paths.app("/BTD.ini"), QStringLiteral("TZ-93E"));
        oxi.transmit = [this](const QByteArray &b) { pty.write(b); };
        live::LiveEnvironment env;
        env.scheduler = &clock;
        env.port = &port;
        env.configurePort = [this](const QString &path, qint32 baud) {
            port.setDevicePath(path);
            platform::SerialSettings settings;
            settings.baud = baud;
            port.setSettings(settings);
        };
        const QString slave = pty.slavePath();
        env.listPorts = [slave] {
            return QList<platform::SerialPortEntry>{{5, slave, platform::SerialPortKind::Plain, QString()}};
        };
        env.tester = &tester;
        env.appDir = g.paths.appDir;
        form = std::make_unique<live::TForm_RealWaveN>(g, env, nullptr,
                                                       live::LiveViewServices{&f.dm->absDB_main, &sounds});
        form->resize(900, 820);
        form->show();
        // Streaming, the record running and the device's limits known.
        return sim::pumpEventsUntil(
            [this] {
                return form->records() && form->records()->recording() && form->alarms().limits().spo2Low == 90
                       && form->sweeping();
            },
            30'000);
    }

    QString spo2Text() const { return form->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(); }

    // Writes a ParamReport with this SpO2 on the terminal (the device sends
    // the same from now on, so no report of its own overtakes it).
    void report(int spo2)
    {
        oxi.spo2 = spo2;
        pty.write(frame(0x0F, 0x01, {uint8_t(spo2), 72, 0, 35, 0x00}));
    }
};

void stopWithError(benchmark::State &state, const char *why)
{
    state.SkipWithError(why);
    for (auto _ : state) { }
}

// The worst delay of a 50 ms timer over ten seconds of streaming, with the
// SpO2 crossing the limit (alarm sounds on and off) and temperature rows.
// Measured once the temperature and flow panels have appeared (their first
// layout repaints every chart once: `panels_ms` is that wait's worst lag).
// Argument 0: a device without temperature, so no row is stored while the
// lag is measured (the rows' commits are synced on this thread).
void BM_EventLoopLag(benchmark::State &state)
{
    const bool temperature = state.range(0) != 0;
    LiveRig rig(temperature);
    if (!rig.start())
        return stopWithError(state, "the window did not stream");
    double panelsWorst = 0;
    {
        QElapsedTimer since;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(50);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            panelsWorst = std::max(panelsWorst, double(since.nsecsElapsed()) / 1e6 - 50);
            since.restart();
        });
        since.start();
        probe.start();
        const auto *temp = rig.form->findChild<QWidget *>(QStringLiteral("Panel_Temp"));
        const auto *snore = rig.form->findChild<QWidget *>(QStringLiteral("Panel_snore"));
        if (!sim::pumpEventsUntil([&] { return (temp->isVisible() || !temperature) && snore->isVisible(); }, 30'000))
            return stopWithError(state, "no temperature or flow panel");
        sim::pumpEventsUntil([] { return false; }, 500);
    }
    double worst = 0;
    double sum = 0;
    int ticks = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const double lag = double(since.nsecsElapsed()) / 1e6 - 50;
            worst = std::max(worst, lag);
            sum += std::max(0.0, lag);
            ++ticks;
            since.restart();
            rig.oxi.spo2 = (ticks / 40) % 2 ? 86 : 97; // two seconds each side of the limit
        });
        since.start();
        timer.start();
        sim::pumpEventsUntil([&] { return ticks >= 200; }, 20'000);
    }
    state.counters["worst_ms"] = worst;
    state.counters["panels_ms"] = panelsWorst;
    state.counters["mean_ms"] = ticks ? sum / ticks : 0;
    state.counters["alarm_sounds"] = double(rig.sounds.only(QStringLiteral("loop spo2_warn")).size());
}
BENCHMARK(BM_EventLoopLag)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(0);

// A ParamReport written on the terminal until the window shows its value;
// then a value below the limit until it blinks and its alarm sound is asked
// for.
void BM_ReportToScreen(benchmark::State &state)
{
    LiveRig rig;
    if (!rig.start())
        return stopWithError(state, "the window did not stream");
    std::vector<double> shown;
    std::vector<double> alarmed;
    int value = 91;
    for (auto _ : state) {
        QElapsedTimer t;
        value = value == 99 ? 91 : value + 1;
        t.start();
        rig.report(value);
        sim::pumpEventsUntil([&] { return rig.spo2Text() == QString::number(value); }, 2000);
        shown.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        rig.report(85);
        sim::pumpEventsUntil(
            [&] { return rig.form->alarms().spo2Blinking() && rig.sounds.looping == QStringLiteral("spo2_warn.wav"); },
            3000);
        alarmed.push_back(double(t.nsecsElapsed()) / 1e6);
        rig.report(97);
        sim::pumpEventsUntil([&] { return rig.sounds.looping.isEmpty(); }, 3000);
    }
    std::sort(shown.begin(), shown.end());
    state.counters["shown_p50_ms"] = shown[shown.size() / 2];
    state.counters["shown_max_ms"] = shown.back();
    state.counters["alarm_max_ms"] = *std::max_element(alarmed.begin(), alarmed.end());
}
BENCHMARK(BM_ReportToScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
