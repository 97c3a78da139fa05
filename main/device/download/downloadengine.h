#pragma once

#include "device/download/downloadcommand.h"
#include "device/download/downloadobserver.h"
#include "device/download/downloadstate.h"
#include "device/download/recordslots.h"
#include "device/download/rxbuffers.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>

#include <QList>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

namespace tl::download {

// What the engine needs from its surroundings.
struct DownloadEnvironment {
    platform::IScheduler *scheduler = nullptr;
    // The serial port (ComPort_DD: 8 data bits, 1 stop bit, no parity).
    platform::IByteStream *port = nullptr;
    // Chooses the port's device and baud; called while it is closed.
    std::function<void(const QString &devicePath, qint32 baud)> configurePort;
    // The ports present now (ListSerialPorts).
    std::function<QList<platform::SerialPortEntry>()> listPorts;
    // The port of dev.ini when wireless reception applies (negative for the
    // TZ-87E), else 0.
    std::function<int()> devIniPort;
    std::function<TDateTime()> now;
    DownloadObserver *observer = nullptr;
    DownloadTexts texts;
};

// The HID bridge as the engine sees it: where commands go while the bridge
// carries the link, and how its supervision is stopped once a device
// answered.
struct BridgeHooks {
    std::function<void(const QByteArray &)> write;
    std::function<void()> stopSupervision;
};

// The serial download protocol of the download window: port search, the
// download run (connect, clock probe, connect, delete probe, connect, count,
// headers, data of the chosen records), clock setting and erasing. Driven
// by the scheduler's timers and by the bytes of the port or the bridge, on
// one thread.
class DownloadEngine : public QObject
{
    Q_OBJECT

public:
    explicit DownloadEngine(DownloadEnvironment env, QObject *parent = nullptr);
    ~DownloadEngine() override;

    void setBridge(BridgeHooks hooks) { m_bridge = std::move(hooks); }

    // A new download run with the automatic search (the device-type
    // window's OK): state reset, search from the highest port down.
    void startSearch();
    // A new run on a port the port test found (the device-type window's
    // select button).
    void startOnKnownPort(int port, qint32 baud);
    // StopDownload: every timer stopped, the port closed.
    void stop();

    // Reads the data of these records (1-based numbers) into the slots.
    void readRecords(const QList<int> &recordNumbers);
    // The device clock: read it (the clock button), set it (date from
    // `date`, time of day from `time`), or leave the clock panel.
    void readClock();
    void setClock(TDateTime date, TDateTime time);
    void cancelClock();
    // Erases the device memory (after the user said yes).
    void eraseDevice();

    // The bridge's pre-link filter saw the device's first Ack: the bridge
    // carries the link from now on.
    void bridgeLinked();
    // Bytes from the bridge, on this thread.
    void feedBridge(const QByteArray &bytes);

    const DownloadRunState &run() const { return m_run; }
    DownloadRunState &run() { return m_run; }
    const PortSearchState &search() const { return m_search; }
    PortSearchState &search() { return m_search; }
    const RecordSlots &recordSlots() const { return m_slots; }
    RecordSlots &recordSlots() { return m_slots; }
    const QList<platform::SerialPortEntry> &sortedPorts() const { return m_ports; }
    qint32 portBaud() const { return m_portBaud; }
    // Bytes taken from the port or the bridge since construction.
    qint64 bytesReceived() const { return m_bytesReceived; }
    // Bytes handed to the serial port since construction.
    qint64 bytesSent() const { return m_bytesSent; }

    // Timers, by their window names, for tests.
    enum TimerId {
        Timer_Search,
        Timer_chkTime,
        Timer_chkDel,
        Timer_RcdCount,
        Timer_RT,
        Timer_ReadData,
        Timer_readPrc,
        Timer_del,
        Timer_Delfd,
        Timer_setDate,
        Timer_setTime,
        Timer_time,
        Timer_viTime,
        Timer_viDel,
        Timer_noDataVi,
        TimerCount
    };
    bool isTimerActive(TimerId id) const;

private:
    class Entry;

    // Transport.
    void sendDownloadCommand(const QByteArray &bytes);
    void onPortBytes(const QByteArray &bytes);
    void onPortError(platform::IByteStream::Error error);
    void closePort();
    bool openPort();
    void configure(int portNumber, qint32 baud);
    QString devicePathOf(int portNumber) const;

    // Parser (downloadparser.cpp).
    void receive(const QByteArray &bytes);
    void parseDownloadReply();
    void parseConnect();
    void parseRecordCount();
    void parseRecordHeader();
    void parseRecordData();
    void parseShortAnswer();
    void parseClock();
    void finishListing();
    void reconnect();
    void emptyReceive();

    // Starts and timers (downloadengine.cpp).
    void resetRun();
    void beginSearchTicks();
    void startTimer(TimerId id);
    void stopTimer(TimerId id);
    void onTimer(TimerId id);
    void timerSearch();
    void timerProbe(TimerId id);
    void timerRecordCount();
    void timerRT();
    void timerReadData();
    void timerRequest(TimerId id, int state, const QByteArray &command, int limit);
    void timerTime();
    void askShort(int state, const QByteArray &command, int answerSize);
    void askClock();
    void requestNextRecordData();
    void resendRecordDataRequest();

    // Port search (portsearch.cpp).
    void rebuildPortList();
    bool isBluetoothSkipped(int index) const;
    void selectSearchIndex(int index);
    void connectBurst(int firstDelayMs, std::function<void()> prepare);
    void runSteps();

    // Observer calls wait until the engine returns from the event it is
    // handling, so a window may open a modal box from any of them.
    void notify(std::function<void()> call);
    void post(const QString &text);
    void flushNotes();
    // Save, clock and delete: off while a request to the device runs.
    void setRecordButtonsEnabled(bool enabled);
    DownloadObserver &observer() { return *m_env.observer; }

    DownloadEnvironment m_env;
    BridgeHooks m_bridge;
    DownloadRunState m_run;
    PortSearchState m_search;
    RecordSlots m_slots;
    RxRing m_ring;
    RxAssembly m_assembly;
    QByteArray m_dataBuffer;
    int m_dataLimit = 0;
    bool m_dataArrived = false;
    QByteArray m_collector;
    int m_collectorSize = 10;
    int m_probeTicks = 0;
    QList<int> m_readList;
    QByteArray m_setDateFrame;
    QByteArray m_setTimeFrame;
    QList<platform::SerialPortEntry> m_ports;
    qint32 m_portBaud = 38400;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;

    std::unique_ptr<platform::ITimer> m_timers[TimerCount];
    // The short waits inside a search tick, as single-shot steps.
    std::unique_ptr<platform::ITimer> m_stepTimer;
    std::deque<std::pair<int, std::function<void()>>> m_steps;

    int m_depth = 0;
    std::deque<std::function<void()>> m_notes;
};

} // namespace tl::download
