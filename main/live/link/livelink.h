#pragma once

#include "live/link/liveobserver.h"

#include <tl/notequeue.h>
#include <tl/platform/bytestream.h>
#include <tl/platform/porttester.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>
#include <tl/platform/stepqueue.h>
#include <tl/rxbuffers.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

namespace tl::live {

// What the link needs from its surroundings.
struct LiveEnvironment {
    platform::IScheduler *scheduler = nullptr;
    // ComPort_real: 8 data bits, no parity, 1 stop bit.
    platform::IByteStream *port = nullptr;
    // Chooses the port's device and baud; called while it is closed.
    std::function<void(const QString &devicePath, qint32 baud)> configurePort;
    // The ports present now, each with its kind.
    std::function<QList<platform::SerialPortEntry>()> listPorts;
    platform::IPortTester *tester = nullptr;
    // The program folder: dev.ini and BTD.ini.
    QString appDir;
    // The computer's clock, for SetDeviceClock.
    std::function<QDateTime()> now;
    LiveObserver *observer = nullptr;
};

// The link variables of the single-device live view, as the hunt, the
// open-wait and the watchdog share them.
struct LiveLinkVars {
    QString btName;
    int btComm = 0;
    QString addr; // addr_str
    bool bt40 = false;
    int portOpen = 0;
    qint32 baudOpen = 0;
    QString addrOpen;
    QString nameOpen;
    int portIdx = 0;
    int baudIdx = 2;
    int baudTCnt = 2;
    bool tryFlag = false;
    int thCnt = 0; // 0 idle, 1 testing, -1 opened, -2 failed
    int fcnt = 0;
    bool scanReplySeen = false;
    bool comOpen = false;
    bool windowActive = false;
    bool streamingEnabled = false;
    int noFrameCount = 0;
    int statusReportCount = 0;
    QStringList acceptedNames;
    qint32 baud = 115200; // the port's current baud
    int portNumber = 0;   // the port's current number
};

// The single-device live link: the port hunt over the serial ports (with
// the port tester for Bluetooth ports and the adapter preamble), the
// adapter's scan reports and connect requests, the identification of the
// device, StartLiveMonitoring, the streaming requests and poll timers, the
// frame handling and the 12 s watchdog with its two recoveries. Driven by
// the scheduler's timers and the port's bytes, on one thread.
class LiveLink : public QObject
{
    Q_OBJECT

public:
    explicit LiveLink(LiveEnvironment env, QObject *parent = nullptr);
    ~LiveLink() override;

    // FormShow, as far as the link goes: dev.ini and BTD.ini read, the hunt
    // and the watchdog started.
    void open();
    // FormClose: adapter disconnect texts, port closed, every timer stopped.
    // dev.ini and BTAddrSel.ini are removed.
    void close();

    // Alarm requests of the alarm panel.
    void requestAlarmBlock();
    void setAlarmBlock(const frames::AlarmBlock &block);

    LiveLinkState state() const { return m_state; }
    const LiveLinkVars &vars() const { return m_v; }
    const DeviceIdentity &identity() const { return m_identity; }

    enum class TimerId {
        Hunt,     // Timer1, 1,800 ms
        OpenWait, // timer_OpenFCnt, 2,000 ms
        Connect,  // Timer_getSta, 1,000 / 4,000 ms
        Watchdog, // Timer4, 3,000 ms
        Identify, // Timer_id, 300 ms
        DeviceInfo,
        ParamStream,
        WaveStream,
        KeepAlive,
        Serial,
        SetClock,
        UserId,
        Alarm,
        Count
    };
    bool isTimerActive(TimerId id) const;
    int ticks(TimerId id) const;

private:
    struct Poll;

    // Hunt (Timer1) and its continuation after the 50 ms wait.
    void huntTick();
    void huntContinue();
    void testerFinished(quint64 sequence, bool opened);
    void openWaitTick();
    void connectTick();
    void startConnectRequest(int intervalMs);
    void watchdogTick();

    // Receive side.
    void received(const QByteArray &bytes);
    void parse();
    void parseScanReports();
    void identify();
    void stream();
    bool handleStreamFrame(const frames::DeviceFrame &frame);
    void nameMatch(bool fromModelInfo);
    void StartLiveMonitoring();
    void noteIdentity();

    // Requests.
    bool send(const std::vector<uint8_t> &bytes);
    void sendSpp(std::string_view text);
    void sendIdentifyBurst();
    void pollTick(TimerId id);
    void startPoll(TimerId id, int ticks = 0);
    void stopPoll(TimerId id);
    void restartStreams();

    void setState(LiveLinkState state);
    void clearLinkBuffers();
    void stopAllTimers();
    void note(std::function<void(LiveObserver &)> call);
    QString devIniPath() const;

    LiveEnvironment m_env;
    LiveLinkVars m_v;
    DeviceIdentity m_identity;
    LiveLinkState m_state = LiveLinkState::Idle;
    RxRing m_ring;
    RxAssembly m_buffer;
    QList<platform::SerialPortEntry> m_ports;
    quint64 m_testSequence = 0;
    bool m_parsing = false; // RxBusy
    bool m_lastProbeFrameOff = false;
    std::array<std::unique_ptr<Poll>, size_t(TimerId::Count)> m_timers;
    std::unique_ptr<platform::StepQueue> m_huntSteps;
    std::unique_ptr<platform::StepQueue> m_sendSteps;
    NoteQueue m_notes;
};

} // namespace tl::live
