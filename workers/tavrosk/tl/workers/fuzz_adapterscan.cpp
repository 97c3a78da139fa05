// The adapter hunt's receive path: bytes from a serial port that may hold
// scan reports, in pieces of a size the first byte chooses, into a server
// whose scan is on. The buffer never exceeds its bound, and a reported
// device is the same in dev.ini and devBDE.ini.
#include "tempfolder.h"
#include "tl/platform/fakebluetooth.h"
#include "tl/platform/memorypipe.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"
#include "tl/workers/adapterhunt.h"
#include "tl/workers/tavroskserver.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

using namespace tl;

namespace {

// Offers a single port, number 4, and returns the same pipe end for whatever path is asked for.
class OnePort final : public workers::IAdapterPorts
{
public:
    QList<platform::SerialPortEntry> presentPorts() override
    {
        platform::SerialPortEntry e;
        e.number = 4;
        e.devicePath = QStringLiteral("/dev/ttyUSB0");
        return {e};
    }
    platform::IByteStream *stream(const QString &) override { return &pipe.a(); }
    platform::MemoryPipe pipe;
};

// Unlike assert(), this also ends the process in builds with NDEBUG, so the fuzzer sees a broken
// rule as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static testsupport::TempFolder folder("tl_fuzz_adapter");
    const QString dir = QString::fromStdString(folder.path().string());
    const workerfiles::BtMessageFiles files(dir);
    // The folder is static and outlives each input, so the last input's files must go before this
    // one's results are read.
    for (auto name : {workerfiles::kDev, workerfiles::kDevBde, workerfiles::kBdeDev})
        files.remove(name);
    folder.write("BTD.ini", "[BDT]\r\nDevName=OXI,SPO2, ,NAME\r\nSPP=1\r\n");
    folder.write("BTaddrErr.ini", "[System]\r\nADDR_ERR0=11:22:33:44:55:66\r\n");

    platform::VirtualScheduler scheduler;
    platform::FakeBtScenario scenario;
    scenario.present = false;
    platform::FakeBluetooth bt(scheduler, scenario);
    OnePort ports;
    workers::TavroskEnvironment env{scheduler, bt, [](int) { return workers::PortTest::Opened; }};
    // Must be set before the server takes its copy of env: without ports start() creates no hunt,
    // and adapterHunt() would be null below.
    env.adapterPorts = &ports;
    workers::TavroskServer server(dir, env);
    QString error;
    if (!server.start(&error))
        return 0;
    scheduler.advance(3000 + 180);
    workers::AdapterHunt &hunt = *server.adapterHunt();

    // A first byte of 0 gives pieces of 1 byte, 2 gives 59 and 255 gives 7396. That byte only sets
    // the size, so feeding starts at index 1.
    const size_t piece = size == 0 ? 1 : size_t(data[0]) * 29 + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (qsizetype at = 1; at < bytes.size(); at += qsizetype(piece)) {
        hunt.receive(bytes.mid(at, qsizetype(piece)));
        check(hunt.buffer().size() <= workers::AdapterHunt::kBufferBytes);
    }
    if (hunt.found()) {
        const auto dev = workerfiles::readDevice(files.path(workerfiles::kDev));
        const auto bde = workerfiles::readDevice(files.path(workerfiles::kDevBde));
        // Both files must name the port number that OnePort gave, and agree on name and address.
        check(dev.com == 4 && bde.com == 4 && dev.device == bde.device && dev.address == bde.address);
        // The address written as ADDR_ERR0 above must not be the one reported.
        check(!dev.device.isEmpty() && dev.address.size() > 5 && dev.address != QLatin1String("11:22:33:44:55:66"));
    }
    server.exit();
    return 0;
}
