#pragma once

// What the three port hunts (the single live view, a bed frame and the
// connection window) share: the order in which ports are tried, the baud a
// port is opened at, the port-test slot, and the adapter commands sent once
// a port opened. Each hunt keeps its own choice of target, its port checks
// and its timers; the differences between them are the parameters here.

#include <tl/notequeue.h>
#include <tl/platform/bytestream.h>
#include <tl/platform/porttester.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>
#include <tl/platform/stepqueue.h>

#include <sppadapter.h>

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

namespace tl::live {

// What every port hunt needs from its surroundings.
struct PortHuntEnvironment {
    platform::IScheduler *scheduler = nullptr;
    // The view's port: 8 data bits, no parity, 1 stop bit.
    platform::IByteStream *port = nullptr;
    // Chooses the port's device and baud; called while it is closed.
    std::function<void(const QString &devicePath, qint32 baud)> configurePort;
    // The ports present now, each with its kind.
    std::function<QList<platform::SerialPortEntry>()> listPorts;
    platform::IPortTester *tester = nullptr;
};

// What a hunt asks of the link that owns it, with the link's state type.
template <typename LinkState> class PortHuntHost
{
public:
    virtual ~PortHuntHost() = default;
    virtual void huntSetState(LinkState state) = 0;
    // The frame buffer emptied.
    virtual void huntEmptyBuffer() = 0;
    virtual void huntSendSpp(std::string_view text) = 0;
    // The identify timers stopped, or the identify burst started.
    virtual void huntStopIdentify() = 0;
    virtual void huntStartIdentify() = 0;
    virtual void huntPortOpened(int portNumber, qint32 baud) = 0;
    // The open-wait gave the opened port up: the link is dropped.
    virtual void huntGaveUp() = 0;
};

// A hunt's timer: each tick runs inside a scope of the hunt's notes.
std::unique_ptr<platform::ITimer> scopedTimer(platform::IScheduler &scheduler, NoteQueue &notes, int intervalMs,
                                              std::function<void()> tick);

// A timer and the count of its ticks.
struct CountedTimer {
    std::unique_ptr<platform::ITimer> timer;
    int ticks = 0;
};

inline constexpr qint32 kFastBaud = 115200; // USB-serial and Bluetooth virtual ports
inline constexpr qint32 kSlowBaud = 38400;  // any other port

// The kind of a port as its pair text tells it.
struct PortKind {
    bool usb = false;       // "\USB": a USB-serial cable or an adapter
    bool bluetooth = false; // "\BTH": a Bluetooth virtual port
    constexpr bool fast() const { return usb || bluetooth; }
};

PortKind portKind(const platform::SerialPortEntry &entry);

// The baud a hunt opens a port at.
constexpr qint32 huntBaud(PortKind kind) { return kind.fast() ? kFastBaud : kSlowBaud; }

// The present ports in hunt order: ascending by number, equal numbers in
// their listed order, at most maxPorts. No lister gives an empty list.
QList<platform::SerialPortEntry> sortedPorts(const std::function<QList<platform::SerialPortEntry>()> &list,
                                             int maxPorts = platform::SerialPortCatalogue::kMaxNumber);

// The cursor over the sorted ports. portIdx is 1-based and counts down, so
// the highest port is tried first; baudIdx counts the steps a port had, of
// baudTCnt. A port gets one step: once its baud is chosen (or it answered)
// moveOn() makes the next advance go to the next lower port.
struct PortCursor {
    static constexpr int kLowest = -100;

    int portIdx = 0;
    int baudIdx = 2;
    int baudTCnt = 2;

    // One step, taken only while no port test is pending.
    void advance();
    // A cursor outside 1..count goes to the highest port; true when it did.
    bool wrap(int count);
    bool onList(int count) const { return portIdx >= 1 && portIdx <= count; }
    void moveOn() { baudIdx = baudTCnt; }
    // Points at the port with that number; false (cursor unchanged) when it
    // is not present.
    bool pointAt(const QList<platform::SerialPortEntry> &ports, int number);
};

// The port-test slot (thCnt) over the tester: 0 idle, 1 a test running,
// -1 the port opened, -2 it did not. The slot itself stays in the hunt's
// variables. A result of a test given up, or of an earlier test, is never
// taken for the current one.
class PortTestSlot
{
public:
    PortTestSlot(platform::IPortTester *tester, int &slot);

    bool canTest() const { return m_tester != nullptr; }
    // The slot becomes 1; without a tester no result ever comes.
    quint64 start(const QString &devicePath, qint32 baud);
    // The slot back to idle; a result still to come is ignored.
    void abandon();
    quint64 sequence() const { return m_sequence; }

    // Told of every result: whether it was taken.
    std::function<void(quint64 sequence, bool opened, bool taken)> resultSeen;

private:
    void finished(quint64 sequence, bool opened);

    platform::IPortTester *m_tester;
    int &m_slot;
    quint64 m_sequence = 0;
    QObject m_context; // receives the tester's results
};

// The commands sent on a freshly opened port: an adapter drops any
// connection, stops scanning, then scans again; a device on a Bluetooth
// port ignores the texts. Each view has its spellings and waits.
struct AdapterPreamble {
    static constexpr int kGapMs = 50; // between repeats of one text
    static constexpr int kSameStep = -1;

    frames::SppEnding disconnectEnding = frames::SppEnding::Bare;
    frames::SppEnding scanOffEnding = frames::SppEnding::Bare;
    frames::SppEnding scanOnEnding = frames::SppEnding::Bare;
    int settleMs = 50; // the open to the first "disconnect"
    int disconnects = 2;
    int scanOffMs = 50; // the last "disconnect" to "scan off"
    int scanOnMs = 80;  // "scan off" to the first "scan on"
    int scanOns = 2;    // 0 leaves the adapter not scanning
    // The view listens (frame buffer emptied, adapter texts and answers
    // parsed) from just before the first "scan on" instead of from "scan off".
    bool listenAtScanOn = false;
    int doneMs = 0; // the last text to done; kSameStep: in the last text's step
};

struct AdapterPreambleHooks {
    std::function<void(std::string_view text)> send;
    std::function<void()> listen;
    std::function<void()> done;
};

// The adapter connect request (Timer_getSta): each tick, while the port is
// open and an address is known, "SPP:connect <address> public " and 200 ms
// later the connection interval; the timer stops itself after its tenth
// tick. The count stays in the hunt's variables.
class AdapterConnectRequest
{
public:
    static constexpr int kTicks = 10;
    static constexpr int kIntervalDelayMs = 200;

    struct Hooks {
        std::function<bool()> portOpen = nullptr;
        std::function<QString()> address = nullptr;
        std::function<void(std::string_view text)> send = nullptr;
        // Optional: an address it refuses is never sent.
        std::function<bool(const QString &address)> sendable = nullptr;
        // Optional: while it holds, a tick only stops the timer.
        std::function<bool()> halted = nullptr;
        // The count back to 0 when the timer stops itself.
        bool zeroAtEnd = false;
    };

    AdapterConnectRequest(platform::IScheduler &scheduler, NoteQueue &notes, int intervalMs, int &ticks, Hooks hooks);

    // Count 0, one request at once, then every intervalMs.
    void startNow(int intervalMs);
    // Count 0 and the timer (re)started at its interval.
    void restart();
    // The timer and a connection interval still to come.
    void stopAll();
    void tick();

    platform::ITimer &timer() { return *m_timer; }
    const platform::ITimer &timer() const { return *m_timer; }

private:
    Hooks m_hooks;
    int &m_ticks;
    std::unique_ptr<platform::ITimer> m_timer;
    platform::StepQueue m_steps;
};

// Queues the preamble on the hunt's steps; each step runs inside a scope of
// the hunt's notes.
void queueAdapterPreamble(platform::StepQueue &steps, NoteQueue &notes, const AdapterPreamble &preamble,
                          const AdapterPreambleHooks &hooks);

} // namespace tl::live
