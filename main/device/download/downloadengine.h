#pragma once

#include "device/download/downloadcommand.h"
#include "device/download/downloadobserver.h"
#include "device/download/devicesettings.h"
#include "device/download/downloadstate.h"
#include "device/download/notequeue.h"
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
    // While this holds, a search tick that finds no port present does not
    // count toward the give-up: the selection waits for the port the
    // Bluetooth server publishes once it has opened the link.
    std::function<bool()> awaitPorts;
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
// attributes every answer to the send it belongs to, so a late or repeated
// answer never lands in the next request.
class DownloadEngine : public QObject, private PortSearchHost, private DownloadSessionHost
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
    // The texts of the language now loaded, for the next run.
    void setTexts(DownloadTexts texts) { m_env.texts = std::move(texts); }

    const DownloadRunState &run() const { return m_run; }
    DownloadRunState &run() { return m_run; }
    const PortSearchState &search() const { return m_search.state(); }
    PortSearchState &search() { return m_search.state(); }
    const RecordSlots &recordSlots() const { return m_slots; }
    RecordSlots &recordSlots() { return m_slots; }
    const QList<platform::SerialPortEntry> &sortedPorts() const { return m_search.sortedPorts(); }
    qint32 portBaud() const { return m_search.portBaud(); }
    // Answers dropped as late or repeated in this run.
    int answersDropped() const { return m_line.dropped(); }
    // Bytes taken from the port or the bridge since construction.
    qint64 bytesReceived() const { return m_line.bytesReceived(); }
    // Bytes handed to the serial port since construction.
    qint64 bytesSent() const { return m_line.bytesSent(); }

    using DownloadTimers::TimerId;
    bool isTimerActive(TimerId id) const override;

    // One row of the timer table (public for the table's definition).
    struct TimerRow;

private:
    // PortSearchHost.
    void listenForConnect() override;
    void listenForReconnect();
    void sendConnect() override;
    void searchPortSelected(int index) override;
    void searchGaveUp() override;

    // Receive side.
    void onBridgeLinked();
    void onAnswer(const AnswerFrame &frame);
    void connectAnswered();
    void recordCountAnswered(const AnswerFrame &frame);
    void headerAnswered(const AnswerFrame &frame);
    void dataAnswered(const AnswerFrame &frame);
    void listHeader(const RecordHeader &header);
    void finishListing();
    void reconnect() override;
    // The awaited answer came: no more ticks count (the line holds the next
    // request back while duplicates may still come).
    void answered() override;

    // Timers: one routine for every request timer, driven by its row.
    void resetRun();
    void beginSearchTicks();
    void startTimer(TimerId id) override;
    void stopTimer(TimerId id) override;
    void onTimer(TimerId id);
    static const TimerRow &timerRow(TimerId id);
    void requestTick(const TimerRow &row);
    void beginRequest(int state, const QByteArray &command) override;
    AnswerExpectation expectationOf(int state) const;
    qint64 answerWindowMs(int state) const;

    // The first sends of the request timers.
    void askRecordCount();
    void askNextHeader();
    void requestNextRecordData();
    // Their give-ups.
    void countGaveUp();
    void headerGaveUp();
    void dataGaveUp();

    // Observer calls wait until the engine returns from the event it is
    // handling, so a window may open a modal box from any of them.
    void notify(std::function<void()> call) override;
    void post(const QString &text) override;
    void setLinkState(LinkState state) override;
    DownloadObserver &observer() { return *m_env.observer; }

    // DownloadSessionHost.
    DownloadRunState &runState() override { return m_run; }
    PortSearchState &searchState() override { return m_search.state(); }
    RequestLine &requestLine() override { return m_line; }
    const DownloadTexts &texts() const override { return m_env.texts; }
    DownloadObserver &downloadObserver() override { return observer(); }

    DownloadEnvironment m_env;
    RequestLine m_line;
    PortSearch m_search;
    DownloadRunState m_run;
    RecordSlots m_slots;
    bool m_dataArrived = false;
    QList<int> m_readList;
    DeviceSettings m_settings{*this};

    std::unique_ptr<platform::ITimer> m_timers[TimerCount];
    NoteQueue m_notes;
};

} // namespace tl::download
