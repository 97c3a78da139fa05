#pragma once

#include <framemessages.h>

#include <tl/platform/stepqueue.h>

#include <functional>
#include <memory>
#include <vector>

namespace tl::live {

// One bed's queue for the alarm settings the user accepted: SetAlarmItem
// 1 (sound alarm), 5 (pulse sound), 2 (SpO2 low), 3 (PR low), 4 (PR high)
// 30 ms apart, 50 ms later SetAlarmBlock with all six, then the read-back.
// The waits are scheduler steps, so the other beds on the same thread keep
// running. The device's acknowledgements are not awaited: what the bed
// shows comes from the read-back. Given the bed's own request queue, the
// items queue behind the bed's other alarm requests and keep their 30 ms
// from them too.
class AlarmSettingsSender
{
public:
    using Send = std::function<bool(const std::vector<uint8_t> &)>;

    AlarmSettingsSender(platform::IScheduler &scheduler, Send send, std::function<void()> readBack);
    AlarmSettingsSender(platform::StepQueue &shared, Send send, std::function<void()> readBack);

    // Starts the sequence; a sequence still under way is dropped first (the
    // newest settings win). A failed write ends the sending; the read-back
    // still starts.
    void apply(const frames::AlarmBlock &block);
    void cancel();
    bool isBusy() const { return m_steps.isBusy(); }

    static constexpr int kItemGapMs = 30;
    static constexpr int kBlockGapMs = 50;

private:
    std::unique_ptr<platform::StepQueue> m_own;
    platform::StepQueue &m_steps;
    // Steps of an earlier sequence still queued do nothing.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    Send m_send;
    std::function<void()> m_readBack;
};

} // namespace tl::live
