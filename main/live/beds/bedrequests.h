#pragma once

#include "live/beds/alarmsender.h"
#include "live/beds/bedenvironment.h"
#include "live/beds/bedlinkvars.h"

#include <framemessages.h>

#include <tl/notequeue.h>
#include <tl/platform/stepqueue.h>

#include <array>
#include <functional>
#include <memory>
#include <string_view>

namespace tl::live {

// The bed's timers that send: the watchdog's clock and the poll timers.
enum class BedPoll {
    Watchdog,  // Timer4, 3.5 s (its tick is the link's)
    Identify,  // Timer_id, 400 ms
    Identify2, // Timer_id2, 500 ms
    Heart,     // Timer_heart, 2 s
    Wave,      // Timer_wave, 2 s
    Param,     // Timer_spo2, 3 s
    Alert,     // Timer_getAlert, 500 ms
    Serial,    // Timer_Serial, 200 ms
    UserId,    // Timer_UserId, 1 s
    SetTime,   // Timer_SetTime, 1 s
    Count
};

// One bed's request senders (each one DeviceFrame or SppCommand; waits
// between the frames of a burst are scheduled steps) and its poll timers as
// a table: interval, ticks, and the tick after which a poll stops itself.
class BedRequests
{
public:
    BedRequests(BedEnvironment &env, BedLinkVars &vars, NoteQueue &notes, std::function<void(BedLinkState)> setState,
                std::function<void()> watchdogTick);
    ~BedRequests();

    bool send(const std::vector<uint8_t> &bytes);
    // Adapter command errors are ignored.
    void sendSpp(std::string_view text);
    // GetModelInfo, then 50 ms apart GetDeviceInfo, GetDeviceName,
    // GetFamilyInfo and SetFamilyStream; a failed write ends the burst.
    void SendIdentifyBurst();
    void sendSetAlarmBlock(const frames::AlarmBlock &block);
    void sendSetAlarmItem(int item, uint8_t value);
    // GetAlarmItem 1..5 and GetAlarmBlock twice, 30 ms apart (one tick of the
    // alarm read-back), while the bed is connected.
    void sendAlarmQuery();
    // The accepted alarm settings through the bed's own queue, then the
    // read-back poll from its first tick.
    void applyAlarmSettings(const frames::AlarmBlock &block);

    void start(BedPoll id, int ticks = 0);
    void stop(BedPoll id);
    void stopAll();
    // One tick now, as the timer would run it.
    void tick(BedPoll id);
    void setTicks(BedPoll id, int ticks);
    void cancelSteps();
    platform::ITimer &timer(BedPoll id);

private:
    struct Poll {
        std::unique_ptr<platform::ITimer> timer;
        int ticks = 0;
        int lastTick = 0; // 0: never stops by itself
    };

    BedEnvironment &m_env;
    BedLinkVars &m_v;
    NoteQueue &m_notes;
    std::function<void(BedLinkState)> m_setState;
    std::function<void()> m_watchdogTick;
    std::array<Poll, size_t(BedPoll::Count)> m_polls;
    std::unique_ptr<platform::StepQueue> m_steps;
    std::unique_ptr<AlarmSettingsSender> m_alarmSender;
};

} // namespace tl::live
