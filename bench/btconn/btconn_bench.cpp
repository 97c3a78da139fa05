// The connection window's list refresh on the window's thread: seven open
// slots, 101 discovered devices and 130 rows, as the 5 s timer runs it
// (goal: under 20 ms); and the identification reader over a full receive
// buffer of noise with one answer at its end.
#include "core/database/testsupport.h"
#include "core/database/wirelesslist.h"
#include "live/btconn/btdevicelist.h"
#include "live/btconn/connhunt.h"

#include <deviceframe.h>

#include <tl/workerfiles.h>

#include <benchmark/benchmark.h>

using namespace tl;
namespace wf = tl::workerfiles;

namespace {

QString addr(int i) { return QStringLiteral("(00:11:22:33:%1:%2)").arg(i / 100).arg(i % 100, 2, 10, QChar('0')); }

void BM_RefreshWirelessList(benchmark::State &state)
{
    core::testing::DmFixture f;
    f.dm->DataModuleCreate();
    auto &db = f.dm->absDB_main;
    const QString app = f.g.paths.appDir;
    wf::writeBtdDevName(app + QStringLiteral("/BTD_Oxi.ini"), QStringLiteral("TZ-93E,TZ-87E,SpO2_WQT,RM-44,KV-71"));
    QList<wf::ScannedDevice> scanned;
    for (int i = 0; i < 101; ++i)
        scanned.append({i % 2 ? QStringLiteral("TZ-93E") : QStringLiteral("Headset"), addr(i)});
    wf::writeScanList(app + QStringLiteral("/BTScanDev.ini"), scanned);
    for (int slot = 1; slot <= 7; ++slot)
        wf::writeOpenSlot(app + QStringLiteral("/BTOpenDev.ini"), slot,
                          {QStringLiteral("TZ-93E"), 10 + slot, addr(2 * slot - 1)});
    live::BtDeviceList list(db, live::BtDeviceListEnv{app, nullptr, nullptr, {}});
    list.loadDeviceNameList();
    list.refreshWirelessList();
    // Rows of the port hunt and of an adapter beside the worker's.
    db::WirelessListRepository rows(db);
    for (int i = 0; rows.rowsByPort().size() < 130; ++i)
        list.updateBtDeviceRow(QStringLiteral("SpO2_WQT%1").arg(i), QString(), 100 + i);
    for (auto _ : state)
        list.refreshWirelessList();
    state.counters["rows"] = double(rows.rowsByPort().size());
}
BENCHMARK(BM_RefreshWirelessList)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstIdentityAnswer(benchmark::State &state)
{
    QByteArray buffer(3000, '\0');
    for (int i = 0; i < buffer.size(); ++i)
        buffer[i] = char(i % 7 == 0 ? 0xAA : (i * 37) & 0xFF);
    const std::vector<uint8_t> model{0x47, 0x12, 'T', 'Z', '-', '9', '3', 'E'};
    const auto answer = frames::encodeFrame(0x0F, 0x03, model);
    buffer += QByteArray(reinterpret_cast<const char *>(answer.data()), qsizetype(answer.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(live::firstIdentityAnswer(buffer));
    state.SetBytesProcessed(state.iterations() * buffer.size());
}
BENCHMARK(BM_FirstIdentityAnswer)->Unit(benchmark::kMicrosecond);

} // namespace
