#pragma once

// The pages of the SpO2 and pulse-rate trend charts: each page is as wide as
// the chosen time span; past its right end the trend starts over empty, and
// the SpO2 axis follows a value below its lower end. Both live windows and
// every bed draw their trends from it.

#include "live/display/tempaxis.h"

#include <tl/datetime.h>

#include <QtGlobal>

#include <optional>

namespace tl::live {

// One point of a trend series; a null point breaks the line.
struct TrendPoint {
    TDateTime time = 0;
    double value = 0;
    bool null = false;
};

// What one second did to the trend charts (Chart1, Chart2).
struct TrendStep {
    bool restarted = false; // the series were emptied (a new page)
    TDateTime axisMin = 0;
    TDateTime axisMax = 0;
    int spo2AxisMin = kSpo2AxisMin;
    int spo2AxisStep = kSpo2AxisStep;
    std::optional<TrendPoint> spo2;
    std::optional<TrendPoint> pr;

    static constexpr int kSpo2AxisMin = 84;
    static constexpr int kSpo2AxisTop = 102;
    static constexpr int kSpo2AxisStep = 2;
    static constexpr int kPrAxisMin = 25;
    static constexpr int kPrAxisTop = 250;
    static constexpr int kPrAxisStep = 20;
};

class TrendPager
{
public:
    // A silence longer than this between two reports breaks the trend lines.
    static constexpr qint64 kGapMs = 10'000;

    // The width of a page; the page shown keeps its left end.
    void setSpan(int seconds);
    int spanSeconds() const { return m_spanSeconds; }

    // A record begins: a new page from `now` with the SpO2 axis as it starts.
    void startPage(TDateTime now);
    // A second without trend points (not recorded).
    void skip();
    // A recorded second: past the right end a new page begins; SpO2 from 30
    // below the axis makes it start one below that value in steps of 5;
    // SpO2 below 30 or a pulse rate of 0 is a gap, and after a silence longer
    // than the trend's gap both lines break.
    const TrendStep &second(TDateTime now, int spo2, int pr, bool afterGap);

    const TrendStep &step() const { return m_step; }

private:
    TrendStep m_step;
    int m_spanSeconds = 30 * 60;
};

// What one temperature reading did to the temperature charts (one per
// unit).
struct TempStep {
    bool restarted = false; // the series were emptied (a new page)
    TDateTime axisMin = 0;
    TDateTime axisMax = 0;
    double celsiusMin = TempAxis::celsius().min, celsiusMax = TempAxis::celsius().max;
    double fahrenheitMin = TempAxis::fahrenheit().min, fahrenheitMax = TempAxis::fahrenheit().max;
    std::optional<TrendPoint> celsius;
    std::optional<TrendPoint> fahrenheit;
};

// The pages of the temperature charts: as wide as the trends' time span;
// past the right end a new page begins with the axes as they start (32 to
// 44 degrees Celsius, 89 to 111 Fahrenheit), and a reading outside an axis
// widens it.
class TempPage
{
public:
    // The width of a page (days); the page shown keeps its left end.
    void setSpan(TDateTime span);
    // A page from `now` with the axes as they start.
    void startPage(TDateTime now, TDateTime span);
    const TempStep &reading(TDateTime now, double celsius, double fahrenheit);
    const TempStep &step() const { return m_step; }

private:
    TempStep m_step;
    TDateTime m_span = 30.0 / (24 * 60);
};

} // namespace tl::live
