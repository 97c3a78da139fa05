#pragma once

#include "live/beds/beddevicebook.h"
#include "live/beds/bedhunt.h"
#include "live/beds/bedrequests.h"

#include <core/database/beddevices.h>
#include <framemessages.h>

#include <tl/notequeue.h>
#include <tl/platform/stepqueue.h>
#include <tl/rxbuffers.h>

#include <QObject>

#include <array>
#include <functional>
#include <memory>

namespace tl::live {

// One bed's link to its oximeter: the connection step (BedHunt), the
// receive ring and the identification side of the frame handling, the
// adapter's scan reports, CompleteBedIdentification and MarkBedConnected,
// the device scan's listing, the request senders and poll timers, the
// 5 x 3.5 s watchdog and StopBed. Driven by the scheduler's timers and the
// port's bytes on the user-interface thread; seven beds share that thread,
// so every wait is a scheduled step.
class BedLink : public QObject, private BedHuntHost
{
    Q_OBJECT

public:
    explicit BedLink(BedEnvironment env, QObject *parent = nullptr);
    ~BedLink() override;

    // The link's share of PrepareBedFolder: everything reset, devOpen.ini
    // removed, the port closed; with startTimers the connection step and the
    // watchdog run.
    void prepare(bool startTimers);
    // ConfigureBedWorker's names and the panel's choices.
    void setAcceptedNames(const QStringList &names) { m_v.acceptedNames = names; }
    void setMode(BedTargetMode mode) { m_v.mode = mode; }
    void setScanListMode(bool on);

    void StopBed();

    // Hand-overs of the frame handling and the device scan.
    void HandleSppScanReply(const QByteArray &text);
    void CollectSppScanList(const QByteArray &text);
    void CompleteBedIdentification();
    void MarkBedConnected();
    void RecordListedDevice(const QString &name, const QString &address, int port);
    void SetBedDeviceField(int port, db::BedDeviceRepository::DeviceField field, const QString &text);

    // Request senders for the alarm dialog.
    void sendSetAlarmBlock(const frames::AlarmBlock &block);
    void sendSetAlarmItem(int item, uint8_t value);
    // The dialog's opening question (items 1..5 and the block, while the bed
    // is connected), and its accepted settings: sent from the bed's own queue
    // (items 1, 5, 2, 3, 4 30 ms apart, the block 50 ms later), then read back.
    void askAlarmSettings();
    void applyAlarmSettings(const frames::AlarmBlock &block);
    // A click on the bed's wave chart: while the bed is connected and its
    // device is open, the stream requests are sent again from the start.
    void ResendStreamRequests();

    const BedLinkVars &vars() const { return m_v; }
    int bedNo() const { return m_env.bedNo; }

    enum class TimerId {
        Step,      // Timer1
        Thr,       // Timer_thr
        IniTest,   // Timer_iniTest
        OpenWait,  // timer_OpenFCnt
        Connect,   // Timer_getSta
        Watchdog,  // Timer4
        Identify,  // Timer_id
        Identify2, // Timer_id2
        Heart,     // Timer_heart
        Wave,      // Timer_wave
        Param,     // Timer_spo2
        Alert,     // Timer_getAlert
        Serial,    // Timer_Serial
        UserId,    // Timer_UserId
        SetTime,   // Timer_SetTime
        Count
    };
    bool isTimerActive(TimerId id) const;
    int interval(TimerId id) const;

private:
    static BedPoll poll(TimerId id);

    // BedHuntHost.
    void huntSetState(BedLinkState state) override;
    void huntEmptyBuffer() override;
    void huntSendSpp(std::string_view text) override;
    void huntStopIdentify() override;
    void huntStartIdentify() override;
    void huntTargetChanged() override;
    void huntPortOpened(int port, qint32 baud) override;
    void huntGaveUp() override;

    void watchdogTick();
    void startPoll(TimerId id, int ticks = 0);
    void stopPoll(TimerId id);
    platform::ITimer &timer(TimerId id);
    const platform::ITimer &timer(TimerId id) const;

    // Receive side.
    void received(const QByteArray &bytes);
    void parse();
    void identify();
    void stream();
    bool handleStreamFrame(const frames::DeviceFrame &frame, bool &reRequest);
    void takeModelAnswer(const QString &modelText, bool fromModelInfo);

    // Requests.
    void sendSpp(std::string_view text);
    void SendIdentifyBurst();

    void setState(BedLinkState state);
    void ResetBedReceive();
    void note(std::function<void(BedObserver &)> call);
    QDateTime now() const;
    QString devOpenPath() const { return m_hunt->devOpenPath(); }

    BedEnvironment m_env;
    BedLinkVars m_v;
    RxRing m_ring;
    RxAssembly m_buffer;
    bool m_parsing = false; // RxBusy
    NoteQueue m_notes;
    std::unique_ptr<BedHunt> m_hunt;
    std::unique_ptr<BedDeviceBook> m_book;
    std::unique_ptr<BedRequests> m_requests;
    std::unique_ptr<platform::StepQueue> m_stopSteps;
};

} // namespace tl::live
