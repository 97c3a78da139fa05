// The download engine fed scripted answers: each step of the input is a
// control byte (low six bits: how many answer bytes follow, 63 meaning all
// that is left up to 4,096, so one receive event can pass the ring's size;
// high two bits: how long virtual time runs afterwards) and the bytes,
// written by the device end of an in-memory pipe. Once the records are listed the engine
// is asked to read them; a step without bytes and the longest wait asks for
// the clock, the clock setting or erasing in turn.

#include "device/download/downloadengine.h"

#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tl;

namespace {

class Observer : public download::DownloadObserver
{
public:
    QList<int> rows;
    bool listed = false;
    void recordListed(const download::RecordListRow &row) override { rows << row.recordNo; }
    void listingFinished() override { listed = true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const qint64 kWaitMs[4] = {5, 60, 400, 1100};
    platform::VirtualScheduler scheduler;
    platform::MemoryPipe pipe;
    Observer observer;
    download::DownloadEnvironment env;
    env.scheduler = &scheduler;
    env.port = &pipe.a();
    env.listPorts = [] {
        platform::SerialPortEntry entry;
        entry.number = 1;
        entry.devicePath = QStringLiteral("/fuzz/1");
        return QList<platform::SerialPortEntry>{entry};
    };
    env.observer = &observer;
    download::DownloadEngine engine(env);
    pipe.b().open();
    engine.startSearch();
    scheduler.advance(600);

    bool readAsked = false;
    int action = 0;
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const size_t wanted = (control & 0x3F) == 0x3F ? 4096 : size_t(control & 0x3F);
        const size_t length = std::min<size_t>(wanted, size - at);
        const qint64 wait = kWaitMs[control >> 6];
        if (length > 0) {
            pipe.b().write(QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(length)));
            at += length;
            pipe.pump();
        } else if (wait == 1100) {
            switch (action++ % 3) {
            case 0:
                engine.readClock();
                break;
            case 1:
                engine.setClock(45000, 0.5);
                break;
            default:
                engine.eraseDevice();
                break;
            }
        }
        scheduler.advance(wait);
        pipe.pump();
        if (observer.listed && !readAsked) {
            readAsked = true;
            engine.readRecords(observer.rows);
        }
    }
    // The records read hold no more samples than a record has.
    for (int k : observer.rows) {
        if (const auto *slot = engine.recordSlots().find(k)) {
            if (slot->Datacnt < 0 || slot->Datacnt > records::TSpO2RecordFile::kMaxSamples)
                std::abort();
        }
    }
    engine.stop();
    return 0;
}
