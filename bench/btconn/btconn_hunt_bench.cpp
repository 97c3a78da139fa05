// The connection window's hunt in real time over ten pseudo-terminals, as
// the user has it: six TZ-93E on plain ports, two on Bluetooth ports (each
// test-opened first) and two serial adapters on USB ports with two devices
// each in reach. Measured over the whole pass: the worst and mean delay of
// a 50 ms timer on the window's thread (the event loop's lag; goal: under
// 50 ms), how long the pass took and what it listed. With TL_LAG_TRACE set,
// each delay over 25 ms is printed with the hunt's last log line.
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "live/btconn/ui/form_btconn.h"

#include "bedsideoximeter.h"
#include "simtransport.h"
#include "sppadaptersim.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/platform/porttester.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialstream.h>
#include <tl/workerfiles.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QPlainTextEdit>

#include <cstdio>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tl;

namespace {

// One port of the rig: a device or an adapter on a pty's far end.
struct SimPort {
    // Set on the eight ports with a device directly behind them, null on the two adapter ports.
    std::unique_ptr<sim::BedsideOximeter> oximeter;
    std::unique_ptr<sim::SppAdapterSim> adapter;
    // Owns the devices whose plain pointers the adapter is given. Each lives on the heap, so
    // growth of the vector does not move it.
    std::vector<std::unique_ptr<sim::BedsideOximeter>> inReach;
    // Declared after the simulators and so destroyed before them, because its receive callback
    // reaches into them.
    std::unique_ptr<sim::PtySide> pty;
    platform::SerialPortKind kind = platform::SerialPortKind::Plain;
};

// Builds the ten ports and the window over them. Lambdas and the hunt's settings hold the rig's
// own address and pointers to its members, so it has to stay where it was built.
struct HuntRig {
    HuntRig()
    {
        f.dm->DataModuleCreate();
        auto &g = f.g;
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = 2;
        QFile::copy(QStringLiteral(TL_SHIPPED_LAN_DIR "/English.ini"), g.paths.lanDir + "/English.ini");
        // Lists both models the simulators use, TZ-93E and TZ-87E.
        workerfiles::writeBtdDevName(g.paths.app(QStringLiteral("/BTD_Oxi.ini")), QStringLiteral("TZ-93E, TZ-87E"));
        for (int i = 0; i < 10; ++i) {
            auto p = std::make_unique<SimPort>();
            // Indexes count from 0 but listed port numbers from 1: the adapters are ports 4 and 8,
            // the Bluetooth ports 6 and 10, and the other six are plain.
            if (i == 3 || i == 7) {
                p->kind = platform::SerialPortKind::Usb;
                p->adapter = std::make_unique<sim::SppAdapterSim>(clock);
                for (int d = 0; d < 2; ++d) {
                    p->inReach.push_back(
                        std::make_unique<sim::BedsideOximeter>(clock, sim::bedsideModel(QStringLiteral("TZ-87E"))));
                    // The port index and device index both go into the address, so the four
                    // devices behind the adapters have different ones.
                    p->adapter->addDevice(QStringLiteral("C0:11:22:33:%1:%2").arg(i).arg(d, 2, 10, QChar('0')),
                                          QStringLiteral("TZ-87E"), p->inReach.back().get());
                }
                // The callbacks capture this plain pointer because p is emptied when it is moved
                // into ports. The SimPort itself stays at the same heap address.
                SimPort *raw = p.get();
                p->pty = std::make_unique<sim::PtySide>([raw](const QByteArray &b) { raw->adapter->receive(b); });
                p->adapter->transmit = [raw](const QByteArray &b) { raw->pty->write(b); };
            } else {
                p->kind = i == 5 || i == 9 ? platform::SerialPortKind::Bluetooth : platform::SerialPortKind::Plain;
                p->oximeter =
                    std::make_unique<sim::BedsideOximeter>(clock, sim::bedsideModel(QStringLiteral("TZ-93E")));
                SimPort *raw = p.get();
                p->pty = std::make_unique<sim::PtySide>([raw](const QByteArray &b) { raw->oximeter->receive(b); });
                p->oximeter->transmit = [raw](const QByteArray &b) { raw->pty->write(b); };
            }
            ports.push_back(std::move(p));
        }
        live::ConnHuntEnv hunt;
        hunt.scheduler = &clock;
        hunt.port = &port;
        // One stream serves every port of the hunt: it is pointed at the next path here, and
        // settings other than the baud rate stay at their defaults.
        hunt.configurePort = [this](const QString &path, qint32 baud) {
            port.setDevicePath(path);
            platform::SerialSettings settings;
            settings.baud = baud;
            port.setSettings(settings);
        };
        // The list is built anew on each call, in index order, with index 0 as port 1.
        hunt.listPorts = [this] {
            QList<platform::SerialPortEntry> list;
            for (size_t i = 0; i < ports.size(); ++i)
                list.append({int(i) + 1, ports[i]->pty->slavePath(), ports[i]->kind, QString()});
            return list;
        };
        hunt.tester = &tester;
        form = std::make_unique<live::TfrmBT_n>(g, live::TfrmBT_n::Services{messages, peers, processes, hunt});
        form->setDatabase(f.dm->absDB_main);
    }

    core::testing::DmFixture f;
    platform::QtScheduler clock;
    std::vector<std::unique_ptr<SimPort>> ports;
    // Has no path until configurePort gives it one.
    platform::SerialStream port{QString()};
    platform::SerialPortTester tester;
    platform::FakeMessages messages;
    platform::FakePeers peers;
    platform::FakeProcesses processes;
    // Declared last so that the window is destroyed first, while the ports, clock and fakes it was
    // set up with still exist.
    std::unique_ptr<live::TfrmBT_n> form;
};

void BM_HuntOverTenPorts(benchmark::State &state)
{
    // Built outside the loop, so setting up the database, ports and window is not part of the
    // timed pass.
    HuntRig rig;
    double worst = 0;
    double sum = 0;
    int ticks = 0;
    double passMs = 0;
    for (auto _ : state) {
        QElapsedTimer pass;
        QElapsedTimer since;
        QTimer timer;
        // Qt's default coarse timer may be off by about 5%, 2.5 ms here, which would be counted as
        // lag of the event loop.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // A tick 80 ms after the previous one gives a lag of 30 ms, which passes the 25 ms
            // limit for the trace.
            const double lag = double(since.nsecsElapsed()) / 1e6 - 50;
            worst = std::max(worst, lag);
            // The environment is looked up only for a late tick. The trace takes the last two
            // newline-separated pieces of the memo's text.
            if (lag > 25 && qEnvironmentVariableIsSet("TL_LAG_TRACE"))
                fprintf(stderr, "lag %.1f at %.1f s after: %s\n", lag, double(pass.nsecsElapsed()) / 1e9,
                        qPrintable(rig.form->Memo1->toPlainText().section(QLatin1Char('\n'), -2)));
            // A tick can also come early after a late one and give a negative lag. It counts as 0,
            // so it cannot cancel a real delay in the mean.
            sum += std::max(0.0, lag);
            ++ticks;
            since.restart();
        });
        pass.start();
        // Started before the timer, since the first tick already measures from it.
        since.start();
        timer.start();
        rig.form->show(); // showing the window starts the hunt
        // Waits up to 5 s for the stop button first. Without this, a scan button still visible
        // from before the start could end the next wait at once.
        sim::pumpEventsUntil([&] { return rig.form->Sbtn_StopScan->isVisible(); }, 5000);
        // The limit is ten minutes of real time; reaching it marks the run as failed.
        if (!sim::pumpEventsUntil([&] { return rig.form->Sbtn_Scan->isVisible(); }, 600'000))
            state.SkipWithError("the hunt did not end");
        passMs = double(pass.nsecsElapsed()) / 1e6;
    }
    state.counters["worst_lag_ms"] = worst;
    // With no tick at all the mean is 0 instead of a division by zero.
    state.counters["mean_lag_ms"] = ticks ? sum / ticks : 0;
    state.counters["pass_s"] = passMs / 1000;
    state.counters["rows"] = rig.form->DBGrid_LsBT->model()->rowCount();
    // Queued before close() so that a Yes is ready if closing the window asks a question.
    rig.messages.answers.enqueue(platform::IMessages::Answer::Yes);
    rig.form->close();
}
// One iteration only: the hunt starts when the window is shown, and show() on a window already
// visible would not start another.
BENCHMARK(BM_HuntOverTenPorts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
