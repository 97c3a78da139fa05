#pragma once

#include <array>
#include <cstddef>

namespace tl::review {

// The review window's page bookkeeping: pages 1 to 4 are loaded the first
// time they are shown for a patient; a change of patient or any refresh of
// the count row clears that, so the next visit loads again.
class PageLoads
{
public:
    enum Page { Patients = 0, Records = 1, SpotChecks = 2, Temperatures = 3, Sleep = 4, ReportCopies = 5 };
    // DS_InfoAllDataChange.
    void countRowChanged() { m_loaded.fill(false); }
    // Page_recordChange: true when the page must be loaded now (and marks it).
    bool enter(int page)
    {
        if (page < 1 || page > 4 || m_loaded[size_t(page - 1)])
            return false;
        m_loaded[size_t(page - 1)] = true;
        return true;
    }
    bool loaded(int page) const { return page >= 1 && page <= 4 && m_loaded[size_t(page - 1)]; }

private:
    std::array<bool, 4> m_loaded{};
};

// Which page tabs a patient's count row shows.
struct TabVisibility {
    bool spotChecks = false;
    bool temperatures = false;
    bool sleep = true;
};
inline TabVisibility tabsFor(int spo2Dot, int tempDot) { return {spo2Dot > 0, tempDot > 0, true}; }

// Layout arithmetic of page 1.
// The trend panel's height: page height x ratio, halves to the even pixel.
int trendPanelHeight(int pageHeight, double ratio);
// Button gap of a button panel: (panel - n x button) div (n + 1), toward 0.
inline int buttonGap(int panelHeight, int buttons, int buttonHeight)
{
    return (panelHeight - buttons * buttonHeight) / (buttons + 1);
}
// The SpO2 chart's share of a chart panel: Trunc(h / 2) - reserve.
inline int halfChartHeight(int panelHeight, int reserve) { return panelHeight / 2 - reserve; }

// The split of page 1: Up gives the trend 0.6, Down 0.4; exactly one of the
// two buttons is visible.
struct Split {
    double ratio = 0.6;
    bool upVisible = false;
    bool downVisible = true;
    void up() { ratio = 0.6, upVisible = false, downVisible = true; }
    void down() { ratio = 0.4, upVisible = true, downVisible = false; }
};

// Whether the window opens maximised on a screen of that size.
inline bool openMaximised(int width, int height)
{
    return width == 1280 || height == 1024 || width == 1024 || height == 768;
}

} // namespace tl::review
