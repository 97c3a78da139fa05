#pragma once

#include "device/download/downloadcommand.h"
#include "device/download/downloadobserver.h"
#include "device/download/downloadstate.h"
#include "device/download/portsearch.h"
#include "device/download/recordslots.h"
#include "device/download/requestline.h"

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
    // The USB HID bridge, when one is searched beside the serial ports: it
    // hands over bytes only once the device answered through it, and from
    // then on it carries the link.
    platform::IByteStream *bridge = nullptr;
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

// The serial download protocol of the download window: the download run
// (connect, clock probe, connect, delete probe, connect, count, headers,
// data of the chosen records), clock setting and erasing, over the port
// search. Driven by the scheduler's timers and the bytes of the stream that
// carries the link, on one thread.
//
// An answer is taken only while its request awaits it; the request line
// keeps a late duplicate of an answer out of the next request's answer.
class DownloadEngine : public QObject, private PortSearchHost
{
    Q_OBJECT

public:
    explicit DownloadEngine(DownloadEnvironment env, QObject *parent = nullptr);
    ~DownloadEngine() override;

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

    const DownloadRunState &run() const { return m_run; }
    DownloadRunState &run() { return m_run; }
    const PortSearchState &search() const { return m_search.state(); }
    PortSearchState &search() { return m_search.state(); }
    const RecordSlots &recordSlots() const { return m_slots; }
    RecordSlots &recordSlots() { return m_slots; }
    const QList<platform::SerialPortEntry> &sortedPorts() const { return m_search.sortedPorts(); }
    qint32 portBaud() const { return m_search.portBaud(); }
    // Bytes taken from the port or the bridge since construction.
    qint64 bytesReceived() const { return m_line.bytesReceived(); }
    // Bytes handed to the serial port since construction.
    qint64 bytesSent() const { return m_line.bytesSent(); }

    // Timers, by their window names.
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

    // One row of the timer table (public for the table's definition).
    struct TimerRow;

private:
    class Entry;

    // PortSearchHost.
    void listenForConnect() override;
    void sendConnect() override;
    void searchPortSelected(int index) override;
    void searchGaveUp() override;

    // Receive side.
    void onBridgeLinked();
    void parseDownloadReply();
    void parseConnect();
    void parseRecordCount();
    void parseRecordHeader();
    void parseRecordData();
    void parseShortAnswer();
    void parseClock();
    void listHeader(const RecordHeader &header);
    void finishListing();
    void reconnect();
    // The awaited answer came: no more ticks count, and when the request
    // went out more than once the next one waits for the duplicates.
    void answered();

    // Timers: one routine for every request timer, driven by its row.
    void resetRun();
    void beginSearchTicks();
    void startTimer(TimerId id);
    void stopTimer(TimerId id);
    void onTimer(TimerId id);
    static const TimerRow &timerRow(TimerId id);
    void requestTick(const TimerRow &row);
    void beginRequest(int state, const QByteArray &command);

    // The first sends of the request timers.
    void askProbeClock();
    void askProbeDelete();
    void askRecordCount();
    void askNextHeader();
    void askDelete();
    void askDeleteAll();
    void askSetDate();
    void askSetTime();
    void askClock();
    void requestNextRecordData();
    // Their give-ups.
    void probeClockGaveUp();
    void probeDeleteGaveUp();
    void countGaveUp();
    void headerGaveUp();
    void dataGaveUp();
    void shortGaveUp();
    void deleteAllGaveUp();
    void clockGaveUp();

    // Observer calls wait until the engine returns from the event it is
    // handling, so a window may open a modal box from any of them.
    void notify(std::function<void()> call);
    void post(const QString &text);
    void setLinkState(LinkState state);
    void flushNotes();
    DownloadObserver &observer() { return *m_env.observer; }

    DownloadEnvironment m_env;
    RequestLine m_line;
    PortSearch m_search;
    DownloadRunState m_run;
    RecordSlots m_slots;
    QByteArray m_dataBuffer;
    int m_dataLimit = 0;
    bool m_dataArrived = false;
    int m_collectorSize = 10;
    QList<int> m_readList;
    QByteArray m_setDateFrame;
    QByteArray m_setTimeFrame;

    std::unique_ptr<platform::ITimer> m_timers[TimerCount];

    int m_depth = 0;
    std::deque<std::function<void()>> m_notes;
};

} // namespace tl::download
