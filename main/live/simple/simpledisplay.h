#pragma once

// The simple wireless display's work without its window: the device's
// port (19,200 baud, 8N1) opened and reopened by a silence watchdog, the
// value frames found in what arrives, each answered, its sample shown and
// recorded, and the two 30-minute trend windows.
//
//   show():        numbers "--"/"---", record emptied, the watchdog runs
//                  with its silence count at 6, so its first tick (3 s)
//                  opens the port from dev.ini;
//   watchdog tick: the silence count goes up; from 2 on (3 to 6 s without
//                  bytes) the numbers go to "--", the record is stored above
//                  20 samples and emptied, the port is closed and, 200 ms
//                  later, opened again from dev.ini;
//   bytes:         any bytes zero the silence count; 10,000 or more waiting
//                  and collected empty the buffer and are dropped; else
//                  they are scanned while receiving;
//   close():       the record is stored above 30 samples, and the records
//                  the keeper holds in memory are stored or kept; what could
//                  not be is the keeper's closeProblem().
// Times: the scheduler's milliseconds for every span, the record keeper's
// wall time for what is shown and stored.

#include "simplerecorder.h"

#include <tl/datetime.h>

#include <QByteArray>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tl::platform {
class IByteStream;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::live {
class LiveRecordKeeper;
}

namespace tl::live::simple {

// What the window shows, as the engine decides it.
struct SimpleDisplayHooks {
    // Lab_sp and Lab_pr.
    std::function<void(const QString &spo2, const QString &pulseRate)> numbers;
    // The first valid sample after show: lblStartAt with this time.
    std::function<void(TDateTime start)> started;
    // Both charts span [from, to]; clear: their series are emptied first.
    std::function<void(TDateTime from, TDateTime to, bool clear)> span;
    // A point on each chart at t; an empty value is a break in the line.
    std::function<void(TDateTime t, std::optional<int> spo2, std::optional<int> pulseRate)> point;
};

struct SimpleDisplayEnv {
    platform::IScheduler *scheduler = nullptr;
    // ComPort_bt; configurePort chooses its device and baud while closed.
    platform::IByteStream *port = nullptr;
    std::function<void(const QString &devicePath, qint32 baud)> configurePort;
    // The device path of a port number ("COM<n>").
    std::function<QString(int number)> devicePath;
    // The program folder (dev.ini).
    QString appDir;
};

class SimpleDisplay
{
public:
    static constexpr qint32 kBaud = 19'200;
    static constexpr int kTickMs = 3'000;
    static constexpr int kReopenWaitMs = 200;
    static constexpr int kSilentTicks = 2;
    static constexpr int kBufferSize = 10'001;
    static constexpr int kDropAt = 10'000;
    static constexpr qint64 kSpanMs = 30 * 60 * 1000;
    static constexpr qint64 kLineGapMs = 10'000;

    enum class ReceiveState { Idle = 0, Receiving = 6 };

    SimpleDisplay(SimpleDisplayEnv env, LiveRecordKeeper &keeper, SimpleDisplayHooks hooks);
    ~SimpleDisplay();

    // FormShow for the chosen patient (IndexNo below 1: nothing recorded).
    void show(int indexNo);
    // FormClose.
    void close();

    ReceiveState receiveState() const { return m_state; }
    int bufferFill() const { return int(m_buffer.size()); }
    int silenceCount() const { return m_silence; }
    QString btName() const { return m_btName; }
    int btComm() const { return m_btComm; }
    const SimpleRecorder *recorder() const { return m_recorder.get(); }

private:
    void tick();
    void reopen();
    void readDevIni();
    void received(const QByteArray &bytes);
    void handleSample(int spo2, int pulseRate);
    void resetSpan(TDateTime t);

    SimpleDisplayEnv m_env;
    LiveRecordKeeper &m_keeper;
    SimpleDisplayHooks m_hooks;
    std::unique_ptr<SimpleRecorder> m_recorder;
    std::unique_ptr<platform::ITimer> Timer1;
    std::unique_ptr<platform::ITimer> m_reopenTimer;
    ReceiveState m_state = ReceiveState::Idle;
    QByteArray m_buffer;
    int m_silence = 0;
    bool m_started = false;
    TDateTime m_spanEnd = 0;
    QString m_btName;
    int m_btComm = 1;
    bool m_shown = false;
    QMetaObject::Connection m_receivedConnection;
    QMetaObject::Connection m_errorConnection;
};

} // namespace tl::live::simple
