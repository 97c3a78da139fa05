#pragma once

#include "review/chartwindow/chartwindow.h"

namespace tl::review {

// The window, scroll position and cursor time of one chart panel of page 1
// (the trend over all records or the one-record chart). The window maps
// pixels to times through its charts; this class keeps the rules.
class ChartNavigator
{
public:
    enum class Kind { Trend, Record };
    static constexpr MsTime kAnalysisLimitMs = 2 * 86'400'000LL;

    explicit ChartNavigator(Kind kind) : m_kind(kind) { }

    // A new span (Draw, or a record loaded): nothing shown yet.
    void reset(MsTime start, MsTime end);
    // A window item chosen. The cursor time becomes the time read at the
    // cursor's column; the position is the band position around it. False
    // (nothing changed) for an item that names no window.
    bool choose(const WindowChoice &choice, MsTime cursorReadTime);
    // The scroll bar moved (only while tracking).
    void scrollTo(int position);
    // Brings a record start into the trend view: the band 1/5 .. 4/5 from x0
    // (the first point's time) when t lies outside [leftTime, rightTime].
    void locate(MsTime x0, MsTime t, MsTime leftTime, MsTime rightTime);
    // A drag ended at a column whose time was read.
    void setCursorTime(MsTime t) { m_cursor = t; }

    bool hasWindow() const { return m_hasWindow; }
    const ScrollWindow &window() const { return m_w; }
    int position() const { return m_position; }
    int maximum() const { return m_w.maximum; }
    MsTime viewStart() const { return m_w.viewStart(m_position); }
    // The view ends at the span's end for "all", else a window after its start.
    MsTime viewEnd() const { return m_w.viewEnd(m_position); }
    MsTime cursorTime() const { return m_cursor; }
    // No range analysis over windows longer than 2 days.
    bool analyses() const { return m_hasWindow && m_w.window <= kAnalysisLimitMs; }

private:
    Kind m_kind;
    ScrollWindow m_w;
    bool m_hasWindow = false;
    int m_position = 0;
    MsTime m_cursor = 0;
};

} // namespace tl::review
