/*
 * A first-in, first-out queue in which post() wakes the window at most once per round and
 * showWaiting() drains it, both steered by m_woken and m_onScreen.
 */
#include "live/records/livenotices.h"

#include <algorithm>

namespace tl::live {

void LiveNotices::post(int source, const QString &text)
{
    if (text.isEmpty())
        return;
    const Notice notice{source, text};
    if (m_onScreen == notice || std::ranges::find(m_waiting, notice) != m_waiting.end())
        return;
    m_waiting.push_back(notice);
    if (m_woken || m_onScreen)
        return; // the pending or running show takes it
    // Set before the callback, so a post made from inside posted() does not wake again.
    m_woken = true;
    if (posted)
        posted();
}

void LiveNotices::showWaiting(const std::function<void(const Notice &)> &show)
{
    m_woken = false;
    if (m_onScreen)
        return;
    while (!m_waiting.empty()) {
        // Stays set while show runs, so a nested showWaiting() returns and the same notice is not
        // queued again.
        m_onScreen = m_waiting.front();
        m_waiting.pop_front();
        const Notice notice = *m_onScreen;
        if (show)
            show(notice);
        m_onScreen.reset();
    }
}

} // namespace tl::live
