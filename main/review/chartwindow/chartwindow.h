#pragma once

#include "tl/datetime.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace tl::charts {
class SampleSeries;
}

namespace tl::review {

// The window lists of the review pages. Minute and hour items are the number,
// a blank and the language's minute or hour word; the last trend item is the
// "all" text.
QStringList trendWindowItems(const QString &strAll, const QString &strMin, const QString &strHour);
QStringList recordWindowItems(const QString &strMin, const QString &strHour);
QStringList spotWindowItems(const QString &strAll);

// A chosen window item: all, n minutes, n hours, or a text that holds none
// of the words (which leaves the view unchanged).
struct WindowChoice {
    enum Kind { None, All, Minutes, Hours } kind = None;
    int count = 0;
};
WindowChoice parseWindowItem(const QString &text, const QString &strAll, const QString &strMin, const QString &strHour);

// Scroll steps, in exact milliseconds: the trend steps a twentieth of its
// window but at least 150 s, the record chart a sixtieth but at most 150 s.
inline constexpr MsTime kStepLimitMs = 150'000;
MsTime trendStep(MsTime window);
MsTime recordStep(MsTime window);

// The smallest m with m x step >= end - start - window, or 0 when the window
// reaches the end. Integer milliseconds, so whole steps never round up.
int scrollMaximum(MsTime start, MsTime end, MsTime window, MsTime step);

// The scroll position that shows the cursor time in the middle of the
// window: the band is 0.3 .. 0.71 of the window when the window holds more
// than five steps, else 1/5 .. 4.1/5. Going down from the maximum, the first
// position whose band holds the cursor; else the first whose whole window
// holds it; else the maximum.
int bandPosition(MsTime start, MsTime window, MsTime step, int maximum, MsTime cursor);

// The position that brings a record's start T into the trend: the band 1/5 ..
// 4/5 of the window from X0 (the first point's time), then the whole window;
// when neither holds T the position stays.
int locatePosition(MsTime x0, MsTime window, MsTime step, int maximum, MsTime t, int current);

// One scrolling view over [start, end].
struct ScrollWindow {
    MsTime start = 0;
    MsTime end = 0;
    MsTime window = 0;
    MsTime step = 0;
    int maximum = 0;
    MsTime viewStart(int position) const { return start + MsTime(position) * step; }
    MsTime viewEnd(int position) const { return viewStart(position) + window; }
};

// The trend's window for a choice over all records [start, end]; nullopt for
// a choice that changes nothing. "All" ends the view at the end.
std::optional<ScrollWindow> trendWindow(MsTime start, MsTime end, const WindowChoice &choice);
// The record chart's window over one record [start, finish].
std::optional<ScrollWindow> recordWindow(MsTime start, MsTime finish, const WindowChoice &choice);

// The read-out at a pixel column whose time is t and whose neighbours have
// tl and tr: the first visible point at or after tl up to the last at or
// before tr; when none lies in the column, the next point when the gap to
// the previous one is at most 8 s. The first of them with a value above 0 is
// shown (or the last of them).
struct Readout {
    bool shown = false;
    int index = -1;
    MsTime time = 0; // the time read: the shown point's, else t
};
inline constexpr MsTime kReadoutReachMs = 8'000;
Readout readoutAt(const charts::SampleSeries &spo2, const charts::SampleSeries &pr, MsTime t, MsTime tl, MsTime tr);

// The record (by index into its sorted start times) that holds time t: the
// last one starting at or before t, the first one when t lies before all.
// -1 for no records.
int recordAtTime(const std::vector<MsTime> &starts, MsTime t);

// Spot-check and temperature pages: windows of readings by row number.
inline constexpr int kDotScrollStep = 10;
struct SpotWindow {
    int count = 0;  // readings
    int window = 0; // readings per window
    int step = kDotScrollStep;
    int maximum = 0; // scroll maximum
    double axisMinimum = 0;
    double axisMaximum = 0;
    double axisIncrement = 0;
};
SpotWindow spotWindow(int count, const QString &item, const QString &strAll);
// The position that keeps the reading at cursorPos in view (band 3/10 ..
// 7.1/10 when the window holds more than three steps, else 1/5 .. 4.1/5).
int spotBandPosition(const SpotWindow &w, double cursorPos);
// First and last reading shown at a scroll position.
std::pair<int, int> spotVisibleRange(const SpotWindow &w, int position);
// The position that brings reading r into view.
int spotRowPosition(const SpotWindow &w, int r);
// The cursor read-out of a row-number chart at a column whose value is v and
// whose neighbours have vl and vr: snaps to the first visible reading at or
// after vl when one also lies at or before vr; the row is Trunc of the value.
struct SpotReadout {
    bool snapped = false;
    double value = 0; // the value read: the reading's row number, else v
};
SpotReadout spotReadoutAt(const charts::SampleSeries &series, double v, double vl, double vr);

// The temperature axis: 34 to 44 at least (also for no readings), widened to
// the data, in degrees Celsius or Fahrenheit, the increment a tenth.
struct TemperatureAxis {
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    QString title;
};
TemperatureAxis temperatureAxis(std::optional<double> minC, std::optional<double> maxC, bool unitC);

} // namespace tl::review
