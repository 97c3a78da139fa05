#pragma once

#include "charts/model/sampleseries.h"
#include "charts/render/chartaxis.h"
#include "review/chartwindow/chartwindow.h"
#include "tl/datetime.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tl::sleepview {

// The width list: 1, 5, 10, 15, 30 minutes, 1 to 8, 12, 18, 24 hours, all.
QStringList sleepWindowItems(const QString &strMin, const QString &strHour, const QString &strAll);
inline constexpr int kSleepOneHourItem = 5;
inline constexpr int kSleepItemCount = 17;

// The visible window over the selection [selStart, selEnd] for a width; the
// scroll step is a sixth of the width. Exact milliseconds throughout.
struct SleepWindow {
    MsTime selStart = 0;
    MsTime selEnd = 0;
    MsTime width = 0;
    MsTime step = 0;
    int maximum = 0; // scroll maximum; 0 when the window reaches the end
    MsTime viewStart(int position) const { return selStart + MsTime(position) * step; }
    MsTime viewEnd(int position) const { return viewStart(position) + width; }
    // Report, analysis and export need a window of at most the allowed span.
    bool withinSpan(TDateTime maxSpan) const { return width <= toMs(maxSpan) - toMs(0.0); }
};
std::optional<SleepWindow> sleepWindow(MsTime selStart, MsTime selEnd, const review::WindowChoice &choice);

// The position that keeps the kept time at 30 to 71 % of the window, else
// anywhere in it, else the last position.
int keptPosition(const SleepWindow &w, MsTime kept);
// The position that shows time t: the last one whose window [start + v step,
// + width) holds t, else the last position. The windows count from the
// selection's start, the origin of the drawn window.
int positionShowing(const SleepWindow &w, MsTime t);
// A typed position (1-based) limited to 0 .. maximum; nullopt for a text
// that is no number.
std::optional<int> typedPosition(const QString &text, int maximum);
// Keeps only backspace and the digits of a key.
bool acceptsPositionKey(QChar c);
// "(position + 1)<sep>(maximum + 1)".
QString positionText(int position, int maximum, const QString &separator);
// One step narrower (-1) or wider (+1) in the list; the index unchanged at an end.
int zoomedIndex(int index, int delta, int count = kSleepItemCount);

// The read-out lookup of one series within [from, to]: the first visible
// point at or after `from` up to the last at or before `to`; with none in
// it, the next point when the gap around the window is at most 2 s. The
// walk stops at the first point with a value above 0 (else the last walked).
struct PointAt {
    bool found = false;
    int index = -1;
    double value = 0;
    MsTime time = 0;
};
inline constexpr MsTime kReadoutGapMs = 2000;
inline constexpr MsTime kReadoutReachMs = 500;
PointAt pointAt(const charts::SampleSeries &s, MsTime from, MsTime to);

// Every read-out of the sleep page at one place: for a pixel the window is
// [time of p - 1, time of p + 1] and the nominal time that of p; for a time
// t it is [t, t + 0.5 s].
struct SleepReadouts {
    int bodyState = 0; // 0..3, 0 also for none
    bool bodyFound = false;
    MsTime cursorTime = 0; // the body point's time, else the nominal time
    QString body, spo2, pr, resp, snore, rr;
};
SleepReadouts readoutsInWindow(const charts::SleepViewSeries &s, MsTime from, MsTime to, MsTime nominal,
                               const std::array<QString, 4> &BodyStateNames);
SleepReadouts readoutsAtPixel(const charts::SleepViewSeries &s, const charts::PlotMapper &m, int pixel,
                              const std::array<QString, 4> &BodyStateNames);
SleepReadouts readoutsAtTime(const charts::SleepViewSeries &s, MsTime t, const std::array<QString, 4> &BodyStateNames);

// The pixel column of a time (the leftmost column whose time is at or after
// it, clamped to the plot).
int pixelOf(const charts::PlotMapper &m, MsTime t);
MsTime timeOfPixel(const charts::PlotMapper &m, int pixel);

} // namespace tl::sleepview
