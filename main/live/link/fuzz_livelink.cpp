// The live link's frame parser: any bytes, in reads the first byte cuts,
// while identifying and while streaming. Nothing may crash, and the
// assembly buffer stays within its bound.

#include "live/link/livelink.h"

#include <tl/platform/virtualscheduler.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tl;

namespace {

// A port with no device behind it: opening succeeds and written bytes are dropped. feed() does not
// look at m_open, so bytes can also arrive while the link has the port closed.
class FuzzPort final : public platform::IByteStream
{
public:
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &) override { return m_open; }
    QString errorText() const override { return {}; }
    void feed(const QByteArray &b) { emit received(b); }

private:
    bool m_open = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    // The folder is shared by the runs; scheduler, port and link are new for each input. The link
    // is declared last, so it goes before the scheduler and port it points to.
    static QTemporaryDir dir;
    platform::VirtualScheduler scheduler;
    FuzzPort port;
    live::LiveEnvironment env;
    env.scheduler = &scheduler;
    env.port = &port;
    env.listPorts = [] { return QList<platform::SerialPortEntry>{{3, QStringLiteral("/dev/p3"), {}, {}}}; };
    env.appDir = dir.path();
    live::LiveLink link(env);
    link.open();
    scheduler.advance(2100); // port open, identifying
    unsigned step = data[0];
    size_t from = 1;
    while (from < size) {
        // The whole run follows from the input, so it can be repeated. A first byte of 0 gives
        // step 7, so 8 bytes and 7 ms, then step 238, so 45 bytes and 238 ms. At least one byte is
        // taken each time, which ends the loop.
        step = step * 33 + 7;
        const size_t n = std::min<size_t>(size - from, step % 97 + 1);
        port.feed(QByteArray(reinterpret_cast<const char *>(data + from), qsizetype(n)));
        scheduler.advance(step % 300);
        from += n;
    }
    link.close();
    // Lets steps still queued after the close run while the link exists.
    scheduler.advance(500);
    return 0;
}
