#pragma once

#include "live/link/liveenvironment.h"
#include "live/link/livehunt.h"

#include <tl/notequeue.h>
#include <tl/platform/stepqueue.h>
#include <tl/rxbuffers.h>

#include <QObject>

#include <array>
#include <functional>
#include <memory>

namespace tl::live {

// The single-device live link: the port hunt over the serial ports (with
// the port tester for Bluetooth ports and the adapter preamble), the
// adapter's scan reports and connect requests, the identification of the
// device, StartLiveMonitoring, the streaming requests and poll timers, the
// frame handling and the 12 s watchdog with its two recoveries. Driven by
// the scheduler's timers and the port's bytes, on one thread.
class LiveLink : public QObject, private LiveHuntHost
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
    // The limit panel's Ok: the five items one by one (alarm sound, pulse
    // sound, SpO2 low, PR low, PR high; 30 ms apart), 50 ms later the whole
    // block; a failed write ends the sequence. Then the settings are read
    // back and the streams asked for again.
    void applyAlarmSettings(const frames::AlarmBlock &block);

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

    // LiveHuntHost.
    void huntSetState(LiveLinkState state) override;
    void huntEmptyBuffer() override;
    void huntSendSpp(std::string_view text) override;
    void huntStopIdentify() override;
    void huntStartIdentify() override;
    void huntPortOpened(int portNumber, qint32 baud) override;
    void huntGaveUp() override;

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
    bool m_parsing = false; // RxBusy
    bool m_lastProbeFrameOff = false;
    std::array<std::unique_ptr<Poll>, size_t(TimerId::Count)> m_timers;
    NoteQueue m_notes;
    std::unique_ptr<LiveHunt> m_hunt;
    std::unique_ptr<platform::StepQueue> m_sendSteps;
};

} // namespace tl::live
