#include "live/beds/alarmsender.h"

#include <memory>

namespace tl::live {

AlarmSettingsSender::AlarmSettingsSender(platform::IScheduler &scheduler, Send send, std::function<void()> readBack)
    : m_steps(scheduler), m_send(std::move(send)), m_readBack(std::move(readBack))
{ }

void AlarmSettingsSender::apply(const frames::AlarmBlock &block)
{
    m_steps.cancel();
    const std::pair<int, uint8_t> items[] = {{1, uint8_t(block.soundAlarm ? 1 : 0)},
                                             {5, uint8_t(block.pulseSound ? 1 : 0)},
                                             {2, block.spo2Low},
                                             {3, block.prLow},
                                             {4, block.prHigh}};
    // Each step sends only while the ones before it were written.
    auto ok = std::make_shared<bool>(true);
    int delay = 0;
    for (const auto &[item, value] : items) {
        m_steps.then(delay, [this, ok, item = item, value = value] {
            if (*ok)
                *ok = m_send(*frames::setAlarmItemFrame(item, value));
        });
        delay = kItemGapMs;
    }
    m_steps.then(kBlockGapMs, [this, ok, block] {
        if (*ok)
            m_send(frames::setAlarmBlockFrame(block));
        if (m_readBack)
            m_readBack();
    });
}

} // namespace tl::live
