/*
 * Sends one block of alarm settings as a run of delayed steps: five single items, then the whole
 * block, then a read-back. The steps go into a queue the sender owns or into one it shares with
 * other requests. Each apply takes a new generation number, and a step compares its own with the
 * current one before acting.
 */
#include "live/beds/alarmsender.h"

#include <memory>

namespace tl::live {

AlarmSettingsSender::AlarmSettingsSender(platform::IScheduler &scheduler, Send send, std::function<void()> readBack)
    : m_own(std::make_unique<platform::StepQueue>(scheduler)), m_steps(*m_own), m_send(std::move(send)),
      m_readBack(std::move(readBack))
{ }

AlarmSettingsSender::AlarmSettingsSender(platform::StepQueue &shared, Send send, std::function<void()> readBack)
    : m_steps(shared), m_send(std::move(send)), m_readBack(std::move(readBack))
{ }

void AlarmSettingsSender::cancel()
{
    // In a shared queue the old steps stay queued, because clearing it would drop other requests
    // too; the raised generation makes them do nothing when they run.
    ++*m_generation;
    if (m_own)
        m_own->cancel();
}

void AlarmSettingsSender::apply(const frames::AlarmBlock &block)
{
    cancel();
    const int generation = *m_generation;
    const std::shared_ptr<int> current = m_generation;
    const std::pair<int, uint8_t> items[] = {{1, uint8_t(block.soundAlarm ? 1 : 0)},
                                             {5, uint8_t(block.pulseSound ? 1 : 0)},
                                             {2, block.spo2Low},
                                             {3, block.prLow},
                                             {4, block.prHigh}};
    // Each step sends only while the ones before it were written, and only
    // while no newer sequence replaced this one. Behind other queued
    // requests the first item waits its 30 ms too.
    auto ok = std::make_shared<bool>(true);
    int delay = m_steps.isBusy() ? kItemGapMs : 0;
    for (const auto &[item, value] : items) {
        m_steps.then(delay, [this, ok, current, generation, item = item, value = value] {
            if (*ok && *current == generation)
                *ok = m_send(*frames::setAlarmItemFrame(item, value));
        });
        delay = kItemGapMs;
    }
    m_steps.then(kBlockGapMs, [this, ok, current, generation, block] {
        if (*current != generation)
            return;
        if (*ok)
            m_send(frames::setAlarmBlockFrame(block));
        // Runs even when a write failed; only a cancel or a newer sequence stops it.
        if (m_readBack)
            m_readBack();
    });
}

} // namespace tl::live
