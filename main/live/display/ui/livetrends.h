#pragma once

// The SpO2 and pulse-rate trends as both live windows draw them: the SpO2
// chart (Chart1, 84 to 102 in steps of 2, following a low value) over the
// pulse-rate chart (Chart2, 25 to 250 in steps of 20), each with its own
// date-time axis, the cursor with its read-out while the left button is
// held, and the options row under them: the time span (Cbox_Time, 30
// minutes at first), the pulse wave's fill switch, its default colours and
// its two colour boxes. The single live window and every bed frame use this
// one class; what differs between them are the names and captions of the
// colour boxes (Options).

#include "live/display/sweepreader.h"
#include "live/display/trendpager.h"
#include "live/display/trendreadout.h"

#include "charts/model/sampleseries.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace tl::charts {
class ChartView;
}

namespace tl::live {

// Colours as the charts take them (blue, green, red bytes from high to low).
struct TrendStyle {
    int32_t spo2Colour = 255; // spo2color
    int32_t prColour = 32768; // prcolor
    int width = 1;            // trendline
};

class LiveTrends : public QWidget
{
    Q_OBJECT

public:
    struct Options {
        const char *foreBox = "ColorBoxFore"; // the wave's line colour
        const char *backBox = "ColorBoxBack"; // the wave's background
        // The boxes carry the captions lblBackground and lblForeground in
        // front of them (else only their hints say what they are).
        bool colourCaptions = false;
        // A narrow window (a bed frame) puts the colours on a second row.
        bool twoRows = false;
        int minChartHeight = 24;
        // The temperature axes are cut in six steps whenever they change
        // (else the chart chooses its marks).
        bool tempAxisSteps = false;
    };

    static constexpr int32_t kDefaultWaveFore = 0x3E3EFF;
    static constexpr int32_t kSkyBlue = 0xF0CAA6;

    explicit LiveTrends(QWidget *parent, const Options &options);
    ~LiveTrends() override;

    // The options row; the window places it.
    QWidget *optionsBar() const { return m_options; }
    charts::ChartView *spo2Chart() const { return m_chart1; }
    charts::ChartView *prChart() const { return m_chart2; }
    const charts::SampleSeries &spo2Series() const { return m_spo2; }
    const charts::SampleSeries &prSeries() const { return m_pr; }

    // The user's trend colours and pen width.
    void setStyle(const TrendStyle &style);
    // The wave chart the colour options paint (series 0, background).
    void setWaveChart(charts::ChartView *wave);
    // A temperature chart: it follows the time span and has a cursor whose
    // read-out holds the one series. The first added is the Celsius chart,
    // the second the Fahrenheit one.
    void addTemperatureChart(charts::ChartView *view, charts::SampleSeries *series);

    // A click on `view` (a sweep chart) moves the keyboard focus to the
    // options row, as one on the trends does.
    void focusOptionsOnPress(charts::ChartView *view);

    // Where the focus goes after a colour was chosen with the keys, so that
    // further keys do not change it again.
    void setFocusAfterColour(QWidget *w) { m_focusAfterColour = w; }

    TrendSpan span() const { return m_span; }
    int32_t waveFore() const { return m_waveFore; }
    int32_t waveBack() const { return m_waveBack; }

    // Empties the trends and starts the trend and temperature charts' pages
    // at `from`.
    void newPage(TDateTime from);
    // Draws what a second did: a new page, axes that moved, the new points.
    void drawStep(const TrendStep &step);
    // Draws what a temperature reading did on the temperature charts.
    void drawTemperature(const TempStep &step);

signals:
    void spanChanged(TrendSpan span);
    // While the left button is held on a trend chart (temperature: on a
    // temperature chart): the values under the cursor; ended at release.
    void readout(const TrendReadout &readout, bool temperature);
    void readoutEnded(bool temperature);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void buildOptions(const Options &options);
    void applyWaveColours();
    void timeSpanChanged();
    void wireCursor(charts::ChartView *view, bool temperature);
    void followCursor(charts::ChartView *view, int x, bool temperature);

    TrendSpan m_span{30};
    int32_t m_waveFore = kDefaultWaveFore;
    int32_t m_waveBack = kSkyBlue;
    charts::ChartView *m_chart1 = nullptr;
    charts::ChartView *m_chart2 = nullptr;
    charts::SampleSeries m_spo2;
    charts::SampleSeries m_pr;
    charts::ChartView *m_wave = nullptr;
    QWidget *m_focusAfterColour = nullptr;
    struct TempChart {
        charts::ChartView *view;
        charts::SampleSeries *series;
    };
    std::vector<TempChart> m_temps;

    QWidget *m_options = nullptr;
    bool m_tempAxisSteps = false;
    QComboBox *m_timeBox = nullptr;
    QCheckBox *m_fill = nullptr;
    QCheckBox *m_defaultColours = nullptr;
    QComboBox *m_foreBox = nullptr;
    QComboBox *m_backBox = nullptr;
};

} // namespace tl::live
