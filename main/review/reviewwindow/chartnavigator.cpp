/*
 * Keeps the state of one scrolling chart: reset stores a span with nothing shown, choose turns a
 * window item into a window and a position around the cursor, and scrollTo and locate then move
 * that position.
 */
#include "review/reviewwindow/chartnavigator.h"

#include <algorithm>

namespace tl::review {

void ChartNavigator::reset(MsTime start, MsTime end)
{
    m_w = ScrollWindow{};
    m_w.start = start;
    m_w.end = end;
    m_w.window = end - start;
    m_hasWindow = false;
    m_position = 0;
    m_cursor = start;
}

bool ChartNavigator::choose(const WindowChoice &choice, MsTime cursorReadTime)
{
    m_cursor = cursorReadTime;
    const auto w =
        m_kind == Kind::Trend ? trendWindow(m_w.start, m_w.end, choice) : recordWindow(m_w.start, m_w.end, choice);
    if (!w)
        return false;
    m_w = *w;
    m_hasWindow = true;
    m_position = m_w.maximum > 0 ? bandPosition(m_w.start, m_w.window, m_w.step, m_w.maximum, m_cursor) : 0;
    return true;
}

void ChartNavigator::scrollTo(int position) { m_position = std::clamp(position, 0, m_w.maximum); }

void ChartNavigator::locate(MsTime x0, MsTime t, MsTime leftTime, MsTime rightTime)
{
    // A time already in view leaves the position alone, so the chart does not jump; the cursor
    // moves either way.
    if ((t < leftTime || t > rightTime) && m_w.maximum > 0)
        m_position = locatePosition(x0, m_w.window, m_w.step, m_w.maximum, t, m_position);
    m_cursor = t;
}

} // namespace tl::review
