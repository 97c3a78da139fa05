/*
 * Keeps the page and axis state of the trend and temperature charts, one step per pager, rewritten
 * on each reading and returned by reference. A reading first opens a new page if it lies past the
 * right end, then adjusts the value axis, then sets its points.
 */
#include "live/display/trendpager.h"

namespace tl::live {
namespace {
constexpr TDateTime kOneSecond = 1.0 / 86400.0;
}

void TrendPager::setSpan(int seconds)
{
    m_spanSeconds = seconds;
    // A right end of 0 means no page yet; it stays 0 so that the first reading still opens one.
    if (m_step.axisMax != 0)
        m_step.axisMax = m_step.axisMin + seconds * kOneSecond;
}

void TrendPager::startPage(TDateTime now)
{
    m_step.spo2AxisMin = TrendStep::kSpo2AxisMin;
    m_step.spo2AxisStep = TrendStep::kSpo2AxisStep;
    m_step.axisMin = now;
    m_step.axisMax = now + m_spanSeconds * kOneSecond;
}

void TrendPager::skip()
{
    m_step.restarted = false;
    m_step.spo2.reset();
    m_step.pr.reset();
}

const TrendStep &TrendPager::second(TDateTime now, int spo2, int pr, bool afterGap)
{
    skip();
    if (now > m_step.axisMax) {
        m_step.restarted = true;
        startPage(now);
    }
    // Comes after the page check, which resets the axis to 84: a value of 80 then gives a lower
    // end of 79.
    if (spo2 < m_step.spo2AxisMin && spo2 >= 30) {
        m_step.spo2AxisMin = spo2 - 1;
        m_step.spo2AxisStep = 5;
    }
    if (!afterGap) {
        m_step.pr = TrendPoint{now, double(pr >= 1 ? pr : 0), pr < 1};
        m_step.spo2 = TrendPoint{now, double(spo2 >= 30 ? spo2 : 0), spo2 < 30};
    } else {
        // Null points break both lines, so drawing resumes with the next second's values.
        m_step.pr = TrendPoint{now, double(pr), true};
        m_step.spo2 = TrendPoint{now, double(spo2), true};
    }
    return m_step;
}

void TempPage::setSpan(TDateTime span)
{
    m_span = span;
    if (m_step.axisMax != 0)
        m_step.axisMax = m_step.axisMin + span;
}

void TempPage::startPage(TDateTime now, TDateTime span)
{
    m_span = span;
    m_step = TempStep();
    m_step.axisMin = now;
    m_step.axisMax = now + span;
}

const TempStep &TempPage::reading(TDateTime now, double celsius, double fahrenheit)
{
    // Taken before startPage, which replaces the whole step and with it the restarted flag.
    const bool newPage = now > m_step.axisMax;
    if (newPage)
        startPage(now, m_span);
    TempStep &t = m_step;
    t.restarted = newPage;
    t.celsius = TrendPoint{now, celsius, false};
    t.fahrenheit = TrendPoint{now, fahrenheit, false};
    const auto widen = [](double value, double &min, double &max) {
        TempAxis axis{min, max};
        axis.widenTo(value);
        min = axis.min;
        max = axis.max;
    };
    widen(celsius, t.celsiusMin, t.celsiusMax);
    widen(fahrenheit, t.fahrenheitMin, t.fahrenheitMax);
    return t;
}

} // namespace tl::live
