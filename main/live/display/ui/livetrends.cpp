/*
 * Holds the trend series, draws them on charts that share one time page, and runs the options row
 * that sets the time span and the wave's colours. Steps computed elsewhere arrive through drawStep
 * and drawTemperature, which add points and move axes, then choose between a full redraw and an
 * append. The charts point at the series, so each change to a series must be followed by a notice
 * to its chart. Mouse signals from the charts become read-outs, with the chart's tag as the drag
 * state.
 */
#include "live/display/ui/livetrends.h"

#include "charts/ui/chartview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace tl::live {
namespace {

// The low byte is red and the third is blue, so 0x3E3EFF gives red 255, green 62, blue 62.
QColor colourOf(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The colours the wave's boxes offer (name, colour).
const std::pair<const char *, int32_t> kColours[] = {
    {"Red", 0x3E3EFF},   {"Maroon", 0x000080}, {"Green", 0x008000},
    {"Navy", 0x800000},  {"Black", 0x000000},  {"Sky blue", LiveTrends::kSkyBlue},
    {"White", 0xFFFFFF}, {"Yellow", 0x00FFFF},
};
// Position of the sky blue entry in kColours, counted from 0; it must change with the table's
// order.
constexpr int kSkyBlueIndex = 5;

charts::ChartView *trendChart(QWidget *parent, const char *name, int minHeight, int bottom, int top, int step)
{
    auto *view = new charts::ChartView(parent);
    view->setObjectName(QLatin1String(name));
    view->setCursorVisible(false);
    view->setMinimumHeight(minHeight);
    view->chart().bottomAxis().setKind(charts::AxisKind::DateTime);
    view->chart().leftAxis().setRange(bottom, top);
    view->chart().leftAxis().setIncrement(step);
    return view;
}

QLabel *caption(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

LiveTrends::LiveTrends(QWidget *parent, const Options &options)
    : QWidget(parent), m_tempAxisSteps(options.tempAxisSteps)
{
    setObjectName(QStringLiteral("Panel_Spo2A3"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_chart1 = trendChart(this, "Chart1", options.minChartHeight, TrendStep::kSpo2AxisMin, TrendStep::kSpo2AxisTop,
                          TrendStep::kSpo2AxisStep);
    m_chart2 = trendChart(this, "Chart2", options.minChartHeight, TrendStep::kPrAxisMin, TrendStep::kPrAxisTop,
                          TrendStep::kPrAxisStep);
    m_chart1->chart().addSeries(&m_spo2, charts::SeriesStyle{charts::SeriesKind::Line, TrendStyle{}.spo2Colour});
    m_chart2->chart().addSeries(&m_pr, charts::SeriesStyle{charts::SeriesKind::Line, TrendStyle{}.prColour});
    rows->addWidget(m_chart1, 1);
    rows->addWidget(m_chart2, 1);
    // The handlers use m_options, which is still null here. That holds because they run on mouse
    // events only, after buildOptions has made it.
    wireCursor(m_chart1, false);
    wireCursor(m_chart2, false);
    buildOptions(options);
    // Comes last because it reads the time box and sets the page width of both charts.
    timeSpanChanged();
}

LiveTrends::~LiveTrends() = default;

void LiveTrends::buildOptions(const Options &options)
{
    // The row is a child of the window and not of this widget, so the window can place it apart
    // from the charts.
    m_options = new QWidget(parentWidget());
    m_options->setObjectName(QStringLiteral("Panel_color"));
    auto *rows = new QVBoxLayout(m_options);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    auto *row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(caption("Lab_scale", m_options));
    m_timeBox = new QComboBox(m_options);
    m_timeBox->setObjectName(QStringLiteral("Cbox_Time"));
    m_timeBox->addItems({QStringLiteral("5min"), QStringLiteral("10min"), QStringLiteral("15min"),
                         QStringLiteral("30min"), QStringLiteral("1h"), QStringLiteral("2h")});
    // Index 3 is "30min". It is chosen before the signal is connected, so timeSpanChanged does not
    // run while the row is half built; the default colours switch below is set before its
    // connection for the same reason.
    m_timeBox->setCurrentIndex(3);
    connect(m_timeBox, &QComboBox::currentTextChanged, this, [this] { timeSpanChanged(); });
    row->addWidget(m_timeBox);
    m_fill = new QCheckBox(m_options);
    m_fill->setObjectName(QStringLiteral("chkFillColor"));
    connect(m_fill, &QCheckBox::toggled, this, [this] { applyWaveColours(); });
    row->addWidget(m_fill);
    if (options.twoRows) {
        row->addStretch();
        row = new QHBoxLayout;
        rows->addLayout(row);
    }
    m_defaultColours = new QCheckBox(m_options);
    m_defaultColours->setObjectName(QStringLiteral("chkDefault"));
    m_defaultColours->setChecked(true);
    connect(m_defaultColours, &QCheckBox::toggled, this, [this] { applyWaveColours(); });
    row->addWidget(m_defaultColours);
    // Background first, then the line, each behind its caption when the
    // window shows captions.
    for (auto [name, captionName, target] : {std::tuple{options.backBox, "lblBackground", &m_backBox},
                                             std::tuple{options.foreBox, "lblForeground", &m_foreBox}}) {
        if (options.colourCaptions)
            row->addWidget(caption(captionName, m_options));
        auto *box = new QComboBox(m_options);
        box->setObjectName(QLatin1String(name));
        for (const auto &[colourName, colour] : kColours) {
            QPixmap swatch(12, 12);
            swatch.fill(colourOf(colour));
            // The entry has no text, only the swatch; the colour itself travels as item data,
            // which applyWaveColours reads back.
            box->addItem(QIcon(swatch), QString(), colour);
            box->setItemData(box->count() - 1, QLatin1String(colourName), Qt::ToolTipRole);
        }
        // activated comes from the user's choice only, so the setCurrentIndex calls below leave
        // the default colours switched on. Clearing the check box repaints through toggled only if
        // it was checked; the direct call covers a second choice, when it is already clear.
        connect(box, &QComboBox::activated, this, [this] {
            m_defaultColours->setChecked(false);
            applyWaveColours();
        });
        box->installEventFilter(this);
        row->addWidget(box);
        *target = box;
    }
    // Both boxes start on the default colours: entry 0 equals kDefaultWaveFore, and the background
    // starts on kSkyBlue.
    m_foreBox->setCurrentIndex(0);
    m_backBox->setCurrentIndex(kSkyBlueIndex);
    row->addStretch();
}

void LiveTrends::setStyle(const TrendStyle &style)
{
    for (auto [view, colour] : {std::pair{m_chart1, style.spo2Colour}, std::pair{m_chart2, style.prColour}}) {
        charts::SeriesStyle &s = view->chart().seriesStyle(0);
        s.colour = colour;
        // A width of 0 or less is drawn as 1.
        s.penWidth = std::max(1, style.width);
        view->chart().allDataChanged();
        view->refresh();
    }
}

void LiveTrends::setWaveChart(charts::ChartView *wave)
{
    m_wave = wave;
    // The colours are applied at once to series 0, so the wave chart needs its series before it is
    // handed over.
    applyWaveColours();
}

void LiveTrends::addTemperatureChart(charts::ChartView *view, charts::SampleSeries *series)
{
    m_temps.push_back({view, series});
    // The left end is taken from the SpO2 chart, so a chart added later joins the page already
    // showing.
    const double from = m_chart1->chart().bottomAxis().minimum();
    view->chart().setBottomRange(from, from + m_span.days());
    view->chart().bottomAxis().setIncrement(m_span.days() / 10);
    wireCursor(view, true);
}

void LiveTrends::focusOptionsOnPress(charts::ChartView *view)
{
    // Any button counts here, while the press handler of wireCursor takes the left one only.
    connect(view, &charts::ChartView::chartMousePressed, this,
            [this](Qt::MouseButton, int) { m_options->setFocus(Qt::MouseFocusReason); });
}

void LiveTrends::newPage(TDateTime from)
{
    // Only the two trend series are emptied. The temperature series keep their points, and their
    // charts just move to the new page.
    m_spo2.clear();
    m_pr.clear();
    std::vector<charts::ChartView *> views{m_chart1, m_chart2};
    for (const TempChart &t : m_temps)
        views.push_back(t.view);
    for (charts::ChartView *view : views) {
        view->chart().setBottomRange(from, from + m_span.days());
        // A tenth of the span: a page of half an hour has a mark every three minutes.
        view->chart().bottomAxis().setIncrement(m_span.days() / 10);
        view->chart().allDataChanged();
        view->refresh();
    }
    // drawStep may have lowered this axis, so it goes back to its starting range. The pulse-rate
    // axis is not moved after construction and needs no reset.
    charts::ChartAxis &spo2Axis = m_chart1->chart().leftAxis();
    spo2Axis.setRange(TrendStep::kSpo2AxisMin, TrendStep::kSpo2AxisTop);
    spo2Axis.setIncrement(TrendStep::kSpo2AxisStep);
}

void LiveTrends::drawStep(const TrendStep &step)
{
    // Only a second the record took has trend points.
    if (!step.spo2 && !step.pr)
        return;
    // Clearing has to come before the new points are added below, or the first second of the new
    // record would be lost.
    if (step.restarted) {
        m_spo2.clear();
        m_pr.clear();
    }
    // A new page, a record begun again, the SpO2 axis following a low value.
    bool redraw = step.restarted;
    for (charts::ChartView *view : {m_chart1, m_chart2}) {
        charts::ChartAxis &bottom = view->chart().bottomAxis();
        if (bottom.minimum() != step.axisMin || bottom.maximum() != step.axisMax) {
            view->chart().setBottomRange(step.axisMin, step.axisMax);
            bottom.setIncrement(m_span.days() / 10);
            redraw = true;
        }
    }
    charts::ChartAxis &spo2Axis = m_chart1->chart().leftAxis();
    // The top is the same constant in each setRange call for this axis, so comparing the lower end
    // and the increment is enough to notice a change.
    if (spo2Axis.minimum() != step.spo2AxisMin || spo2Axis.increment() != step.spo2AxisStep) {
        spo2Axis.setRange(step.spo2AxisMin, TrendStep::kSpo2AxisTop);
        spo2Axis.setIncrement(step.spo2AxisStep);
        redraw = true;
    }
    for (auto [series, point] : {std::pair{&m_spo2, step.spo2}, std::pair{&m_pr, step.pr}}) {
        if (!point)
            continue;
        // A null keeps its place in time without a value. addNull takes milliseconds, so the time
        // is converted, while addPoint takes it as it is.
        if (point->null)
            series->addNull(toMs(point->time));
        else
            series->addPoint(point->time, point->value);
    }
    // One flag serves both charts, so a change on either redraws both. A moved axis shifts the
    // points already drawn, which makes a plain append insufficient; otherwise only the new point
    // is drawn.
    for (charts::ChartView *view : {m_chart1, m_chart2}) {
        if (redraw) {
            view->chart().allDataChanged();
            view->refresh();
        } else {
            view->chart().dataAppended(0);
            view->appended();
        }
    }
}

void LiveTrends::drawTemperature(const TempStep &step)
{
    // Entries 0 and 1 are used below as Celsius and Fahrenheit, so nothing is drawn until both
    // charts are registered.
    if (m_temps.size() < 2)
        return;
    // The entries hold references into m_temps and the step, so they are good for this call only.
    const struct {
        const TempChart &chart;
        const std::optional<TrendPoint> &point;
        double min, max;
    } units[] = {{m_temps[0], step.celsius, step.celsiusMin, step.celsiusMax},
                 {m_temps[1], step.fahrenheit, step.fahrenheitMin, step.fahrenheitMax}};
    for (const auto &unit : units) {
        if (step.restarted)
            unit.chart.series->clear();
        if (unit.point)
            unit.chart.series->addPoint(unit.point->time, unit.point->value);
        charts::ChartView *view = unit.chart.view;
        charts::Chart &chart = view->chart();
        // A new page, or an axis widened to a reading outside it.
        bool redraw = step.restarted;
        if (chart.bottomAxis().minimum() != step.axisMin || chart.bottomAxis().maximum() != step.axisMax) {
            chart.setBottomRange(step.axisMin, step.axisMax);
            chart.bottomAxis().setIncrement(m_span.days() / 10);
            redraw = true;
        }
        if (chart.leftAxis().minimum() != unit.min || chart.leftAxis().maximum() != unit.max) {
            chart.leftAxis().setRange(unit.min, unit.max);
            redraw = true;
        }
        // An axis from 30 to 42 gets marks every (42 - 30) / 6 = 2 degrees. The range changes only
        // together with redraw, so an append can leave the marks alone.
        if (redraw && m_tempAxisSteps)
            chart.leftAxis().setIncrement((unit.max - unit.min) / 6);
        if (redraw) {
            chart.allDataChanged();
            view->refresh();
        } else {
            chart.dataAppended(0);
            view->appended();
        }
    }
}

void LiveTrends::timeSpanChanged()
{
    // Cbox_TimeChange: the charts keep their left end and take the new width.
    const auto span = trendSpanOf(m_timeBox->currentText());
    // A text that yields no span leaves the charts and m_span as they were.
    if (!span)
        return;
    m_span = *span;
    std::vector<charts::ChartView *> views{m_chart1, m_chart2};
    for (const TempChart &t : m_temps)
        views.push_back(t.view);
    for (charts::ChartView *view : views) {
        // Each chart keeps its own left end; only the right end moves.
        const double from = view->chart().bottomAxis().minimum();
        view->chart().setBottomRange(from, from + m_span.days());
        view->chart().bottomAxis().setIncrement(m_span.days() / 10);
        view->chart().allDataChanged();
        view->refresh();
    }
    // Sent after m_span and the charts have changed, so a receiver that asks span() gets the new
    // value.
    emit spanChanged(m_span);
}

void LiveTrends::applyWaveColours()
{
    // The chosen colours are stored even without a wave chart, so waveFore() and waveBack() are
    // right before one is set, and setWaveChart can apply them later. While the default switch is
    // on, the boxes keep their selection but it is not used.
    if (m_defaultColours->isChecked()) {
        m_waveFore = kDefaultWaveFore;
        m_waveBack = kSkyBlue;
    } else {
        m_waveFore = m_foreBox->currentData().toInt();
        m_waveBack = m_backBox->currentData().toInt();
    }
    if (!m_wave)
        return;
    charts::SeriesStyle &style = m_wave->chart().seriesStyle(0);
    style.colour = m_waveFore;
    style.kind = m_fill->isChecked() ? charts::SeriesKind::Area : charts::SeriesKind::Line;
    m_wave->chart().setBackground(colourOf(m_waveBack));
    m_wave->chart().allDataChanged();
    m_wave->refresh();
}

bool LiveTrends::eventFilter(QObject *watched, QEvent *event)
{
    // A colour chosen with the keys: the focus moves on, so that further
    // keys do not change the colour. Tab still passes through.
    if (event->type() == QEvent::KeyRelease && m_focusAfterColour && (watched == m_foreBox || watched == m_backBox)) {
        // The release is used because the box has handled the press by then and the colour has
        // changed. With Down, the press picks the next colour and the release moves the focus. The
        // event is passed on in each case, so the box still receives it.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            m_focusAfterColour->setFocus();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LiveTrends::wireCursor(charts::ChartView *view, bool temperature)
{
    // Only the left button shows a read-out, for as long as it is held. The
    // keyboard focus goes to the options row on the press and again on the
    // release, so that keys never land in a box the user has left behind.
    connect(view, &charts::ChartView::chartMousePressed, this, [this, view, temperature](Qt::MouseButton b, int x) {
        if (b != Qt::LeftButton)
            return;
        m_options->setFocus(Qt::MouseFocusReason);
        // The tag marks a drag on this one chart. Moves are followed only while it is set, so
        // moving the mouse without a left press shows no cursor.
        view->chart().setTag(charts::TagDragging);
        followCursor(view, x, temperature);
    });
    connect(view, &charts::ChartView::chartMouseMoved, this, [this, view, temperature](Qt::MouseButtons, int x) {
        if (view->chart().tag() == charts::TagDragging)
            followCursor(view, x, temperature);
    });
    connect(view, &charts::ChartView::chartMouseReleased, this, [this, view, temperature](Qt::MouseButton, int) {
        m_options->setFocus(Qt::MouseFocusReason);
        // A release that ends no drag moves the focus but sends no readoutEnded, so receivers get
        // that signal only after a read-out has begun.
        if (view->chart().tag() != charts::TagDragging)
            return;
        view->chart().setTag(charts::TagIdle);
        if (temperature) {
            for (const TempChart &t : m_temps)
                t.view->setCursorVisible(false);
        } else {
            for (charts::ChartView *v : {m_chart1, m_chart2})
                v->setCursorVisible(false);
        }
        emit readoutEnded(temperature);
    });
}

void LiveTrends::followCursor(charts::ChartView *view, int x, bool temperature)
{
    // From here on x lies within the range the view allows, even when the mouse is dragged beyond
    // the chart.
    x = view->clampX(x);
    TrendReadout r;
    if (temperature) {
        for (const TempChart &t : m_temps) {
            if (t.view != view)
                continue;
            // The axis values one pixel to either side go along with the one under the cursor.
            // Only this chart's series is read and only its cursor moves; the other unit's chart
            // is left alone.
            r = ShowTrendReadout(*t.series, nullptr, view->valueAt(x - 1), view->valueAt(x), view->valueAt(x + 1));
            view->setCursorX(x);
            view->setCursorVisible(true);
        }
    } else {
        // Both trends are read at the time under the mouse, whichever chart it is on, and both
        // cursors go to the same pixel column. This relies on the two charts showing the same
        // page, which newPage, drawStep and timeSpanChanged maintain.
        r = ShowTrendReadout(m_spo2, &m_pr, view->valueAt(x - 1), view->valueAt(x), view->valueAt(x + 1));
        for (charts::ChartView *v : {m_chart1, m_chart2}) {
            v->setCursorX(x);
            v->setCursorVisible(true);
        }
    }
    emit readout(r, temperature);
}

} // namespace tl::live

#include "moc_livetrends.cpp"
