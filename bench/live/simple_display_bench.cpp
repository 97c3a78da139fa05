// The simple wireless display on the window's thread: one value frame from
// the device until its sample is in the record and the trends, and the
// window repainted, with the 30-minute trend windows full (goal: under
// 5 ms). The device is on an in-memory line in virtual time, so only the
// display's own work is measured.
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "live/simple/simpledisplay.h"
#include "live/simple/simplerecorder.h"
#include "live/simple/ui/form_btshow.h"
#include "charts/ui/chartview.h"

#include "simplevaluedevice.h"
#include "simtransport.h"

#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace tl;

namespace {

struct SimpleRig {
    SimpleRig()
    {
        f.dm->DataModuleCreate();
        auto &g = f.g;
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = 2;
        QFile::copy(QStringLiteral(TL_SHIPPED_LAN_DIR "/English.ini"), g.paths.lanDir + "/English.ini");
        g.RxPatientName = QStringLiteral("Bench");
        g.RxPatientIndexNo = 3;
        g.RxPatientCaseID = QStringLiteral("B-3");
        core::testing::addRegisterPatient(f.dm->absDB_main, 3, g.RxPatientCaseID, g.RxPatientName);
        workerfiles::writeDevice(workerfiles::BtMessageFiles(g.paths.appDir).path(workerfiles::kDev),
                                 {QStringLiteral("quenlart wireless"), 3, QString()});
        device.transmit = [this](const QByteArray &b) { line.write(b); };
        live::simple::SimpleDisplayEnv env;
        env.scheduler = &clock;
        env.port = &pipe.a();
        env.devicePath = [](int n) { return QStringLiteral("/dev/p%1").arg(n); };
        env.appDir = g.paths.appDir;
        form = std::make_unique<live::TForm_BTshow>(g, env, f.dm->absDB_main);
        form->resize(1000, 700);
        form->show();
        exposed = QTest::qWaitForWindowExposed(form.get());
        clock.advance(3300); // the first watchdog tick opens the port
        pipe.pump();
    }

    // One second of the device: its frame, answered and shown.
    void second(int spo2, int pr)
    {
        clock.advance(1000);
        device.sendFrame(spo2, pr);
        pipe.pump();
    }

    core::testing::DmFixture f;
    platform::VirtualScheduler clock;
    platform::MemoryPipe pipe;
    sim::SimpleValueDevice device{clock};
    sim::PipeSide line{pipe, [this](const QByteArray &b) { device.receive(b); }};
    std::unique_ptr<live::TForm_BTshow> form;
    bool exposed = false;
};

void BM_SimpleDisplayAppendAndRepaint(benchmark::State &state)
{
    SimpleRig rig;
    if (!rig.exposed) {
        state.SkipWithError("the window was not shown");
        for (auto _ : state) { }
        return;
    }
    // Thirty minutes of samples: the trends hold their whole window.
    for (int i = 0; i < 1800; ++i)
        rig.second(90 + i % 8, 60 + i % 30);
    rig.form->repaint();
    const int seriesBefore = rig.form->Chart1->seriesRenders() + rig.form->Chart2->seriesRenders();
    const int stripsBefore = rig.form->Chart1->stripRenders() + rig.form->Chart2->stripRenders();
    std::vector<double> each;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        rig.second(90 + i % 8, 60 + i % 30);
        rig.form->repaint();
        each.push_back(double(t.nsecsElapsed()) / 1e6);
        ++i;
    }
    std::sort(each.begin(), each.end());
    const auto *recorder = rig.form->display()->recorder();
    state.counters["p50_ms"] = each[each.size() / 2];
    state.counters["p99_ms"] = each[each.size() * 99 / 100];
    state.counters["max_ms"] = each.back();
    state.counters["samples"] = recorder ? recorder->sampleCount() : 0;
    state.counters["answers"] = double(rig.device.answers.count(0));
    // How the charts painted the new points: whole series or strips.
    state.counters["series_paints"] =
        rig.form->Chart1->seriesRenders() + rig.form->Chart2->seriesRenders() - seriesBefore;
    state.counters["strip_paints"] = rig.form->Chart1->stripRenders() + rig.form->Chart2->stripRenders() - stripsBefore;
}
BENCHMARK(BM_SimpleDisplayAppendAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
