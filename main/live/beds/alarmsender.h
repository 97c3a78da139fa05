#pragma once

#include <messages.h>

#include <tl/platform/stepqueue.h>

#include <functional>
#include <vector>

namespace tl::live {

// One bed's queue for the alarm settings the user accepted: SetAlarmItem
// 1 (sound alarm), 5 (pulse sound), 2 (SpO2 low), 3 (PR low), 4 (PR high)
// 30 ms apart, 50 ms later SetAlarmBlock with all six, then the read-back.
// The waits are scheduler steps, so the other beds on the same thread keep
// running. The device's acknowledgements are not awaited: what the bed
// shows comes from the read-back.
class AlarmSettingsSender
{
public:
    using Send = std::function<bool(const std::vector<uint8_t> &)>;

    AlarmSettingsSender(platform::IScheduler &scheduler, Send send, std::function<void()> readBack);

    // Starts the sequence; a sequence still under way is dropped first (the
    // newest settings win). A failed write ends the sending; the read-back
    // still starts.
    void apply(const frames::AlarmBlock &block);
    void cancel() { m_steps.cancel(); }
    bool isBusy() const { return m_steps.isBusy(); }

    static constexpr int kItemGapMs = 30;
    static constexpr int kBlockGapMs = 50;

private:
    platform::StepQueue m_steps;
    Send m_send;
    std::function<void()> m_readBack;
};

} // namespace tl::live
