/*
 * Keeps one temperature reading in two units and shows the one the unit box selects, as a chart
 * and as text. The constructor builds both charts and registers them with the trends, which append
 * the points to the series owned here. A reading or a unit change ends in show(), which works from
 * the stored values, so setReadout must come before either.
 */
#include "live/display/ui/livetemperature.h"

#include "charts/ui/chartview.h"
#include "core/routines/textnumbers.h"
#include "live/display/tempaxis.h"
#include "live/display/livecaptions.h"
#include "live/display/ui/livetrends.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

namespace tl::live {
namespace {
// Low byte red, then green, then blue: red 128, green 128, blue 0.
constexpr int32_t kOlive = 0x008080;
}

LiveTemperature::LiveTemperature(LiveTrends &trends, QWidget *parent, QBoxLayout *row, const Options &options)
{
    // Celsius goes first because LiveTrends::drawTemperature takes the first registered chart as
    // the Celsius one. The trends keep pointers to these member series, so this object must stay
    // in place while they use them.
    for (auto [name, target, series] : {std::tuple{"Chart_temp", &m_celsius, &m_celsiusSeries},
                                        std::tuple{"Chart_TempF", &m_fahrenheit, &m_fahrenheitSeries}}) {
        auto *view = new charts::ChartView(parent);
        view->setObjectName(QLatin1String(name));
        view->setCursorVisible(false);
        view->setMinimumHeight(options.minChartHeight);
        view->chart().bottomAxis().setKind(charts::AxisKind::DateTime);
        if (options.margins)
            view->chart().setMargins(*options.margins);
        charts::SeriesStyle points{charts::SeriesKind::Points, kOlive};
        points.markHeight = options.markHeight;
        view->chart().addSeries(series, points);
        row->addWidget(view, 1);
        trends.addTemperatureChart(view, series);
        *target = view;
    }
}

LiveTemperature::Readout LiveTemperature::buildReadout(QWidget *parent)
{
    Readout r;
    r.unit = new QLabel(parent);
    r.unit->setObjectName(QStringLiteral("lblTempUnit"));
    r.unitBox = new QComboBox(parent);
    r.unitBox->setObjectName(QStringLiteral("cboTemp"));
    // The order matters: show() takes index 1 as Fahrenheit.
    r.unitBox->addItems({QStringLiteral("C"), QStringLiteral("F")});
    for (auto [name, target] : {std::pair{"lblTempLow", &r.low}, std::pair{"lblTempHigh", &r.high}}) {
        *target = new QLabel(parent);
        (*target)->setObjectName(QLatin1String(name));
        (*target)->setStyleSheet(QStringLiteral("color: red"));
        (*target)->hide();
    }
    return r;
}

void LiveTemperature::setReadout(QLabel *value, const Readout &readout)
{
    m_value = value;
    m_readout = readout;
    // unitChanged is looked up when the signal comes, so it may be set after this call. The
    // connection lasts as long as the box, and its lambda uses this object.
    QObject::connect(readout.unitBox, &QComboBox::currentIndexChanged, readout.unitBox, [this] {
        if (unitChanged)
            unitChanged();
        else
            show();
    });
}

void LiveTemperature::showOutOfRange(bool low, bool high)
{
    m_readout.low->setVisible(low);
    m_readout.high->setVisible(high);
}

void LiveTemperature::showReading(bool valid, double celsius, double fahrenheit)
{
    m_valid = valid;
    m_celsiusValue = celsius;
    m_fahrenheitValue = fahrenheit;
    // The values are stored first, so a later unit change can show the same reading again in the
    // other unit.
    show();
}

void LiveTemperature::resetAxes()
{
    m_celsius->chart().leftAxis().setRange(TempAxis::celsius().min, TempAxis::celsius().max);
    m_fahrenheit->chart().leftAxis().setRange(TempAxis::fahrenheit().min, TempAxis::fahrenheit().max);
}

void LiveTemperature::startOver()
{
    // The series are emptied directly, so the charts have to be told before they are refreshed.
    m_celsiusSeries.clear();
    m_fahrenheitSeries.clear();
    for (charts::ChartView *view : {m_celsius, m_fahrenheit}) {
        view->chart().allDataChanged();
        view->refresh();
    }
    resetAxes();
}

void LiveTemperature::show()
{
    const bool fahrenheit = m_readout.unitBox->currentIndex() == 1;
    m_fahrenheit->setVisible(fahrenheit);
    m_celsius->setVisible(!fahrenheit);
    m_readout.unit->setText(temperatureUnitText(fahrenheit));
    if (!m_valid)
        m_value->setText(QStringLiteral("--"));
    else
        m_value->setText(core::FloatOrDashes(fahrenheit ? m_fahrenheitValue : m_celsiusValue));
}

} // namespace tl::live
