#pragma once

// The temperature as both live windows show it: one point chart per unit
// (Chart_temp in degrees Celsius, Chart_TempF in Fahrenheit, olive points,
// following the trends' time span and cursor), of which only the unit
// chosen in the unit box shows, with its unit caption and the value ("--"
// until a reading comes and while the device flags it as out of range),
// and the notices of a reading below or above the device's range. Each
// window places the value, the unit caption, the unit box and the notices
// itself; what differs in the charts are their point size, least height
// and margins (Options).

#include "charts/model/sampleseries.h"

#include <QMargins>

#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QWidget;

namespace tl::charts {
class ChartView;
}

namespace tl::live {

class LiveTrends;

class LiveTemperature
{
public:
    struct Options {
        int markHeight = 5;
        int minChartHeight = 90;
        std::optional<QMargins> margins;
    };

    // Builds the two charts into `row` (children of `parent`) and hands them
    // to `trends`.
    LiveTemperature(LiveTrends &trends, QWidget *parent, QBoxLayout *row, const Options &options);

    // The reading's widgets besides its value: the unit caption
    // (lblTempUnit), the unit box (cboTemp) and the red notices of a
    // reading below or above the device's range (lblTempLow, lblTempHigh,
    // hidden). A window builds them where its tab order wants the unit box,
    // before or after the charts.
    struct Readout {
        QLabel *unit = nullptr;
        QComboBox *unitBox = nullptr;
        QLabel *low = nullptr;
        QLabel *high = nullptr;
    };
    static Readout buildReadout(QWidget *parent);
    // The reading shows on `value`; a change of the unit shows the other
    // chart and value.
    void setReadout(QLabel *value, const Readout &readout);
    // The device's flags of a reading outside its range.
    void showOutOfRange(bool low, bool high);
    // Set by a window whose reading lives elsewhere (a bed's session): a
    // change of the unit calls it to show the reading as it is now, instead
    // of the last one shown.
    std::function<void()> unitChanged;
    // The last reading in both units; valid: not flagged out of range.
    void showReading(bool valid, double celsius, double fahrenheit);
    // "--" until the next reading.
    void clearReading() { showReading(false, 0, 0); }
    // Both axes as they start.
    void resetAxes();
    // The charts empty, their axes as they start.
    void startOver();

    charts::ChartView *celsiusChart() const { return m_celsius; }
    charts::ChartView *fahrenheitChart() const { return m_fahrenheit; }

private:
    void show();

    charts::ChartView *m_celsius = nullptr;
    charts::ChartView *m_fahrenheit = nullptr;
    charts::SampleSeries m_celsiusSeries;
    charts::SampleSeries m_fahrenheitSeries;
    QLabel *m_value = nullptr;
    Readout m_readout;
    bool m_valid = false;
    double m_celsiusValue = 0;
    double m_fahrenheitValue = 0;
};

} // namespace tl::live
