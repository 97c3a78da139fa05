/*
 * Draws samples as sweeps that run across a chart and start over. Appending fills a reader's ring
 * and starts the timer once the ring is filled past startAt; each tick then turns the reader's
 * steps into points, breaks or a cleared series, and tells the chart whether to add to its picture
 * or redraw it. The series belong to the sweep objects and the charts are given their addresses,
 * so a change to a series shows only after the chart is told. Stopping keeps the picture,
 * resetting removes it.
 */
#include "live/display/ui/livewavesweep.h"

#include "charts/ui/chartview.h"
#include "live/display/ui/livepictures.h"

#include <QVBoxLayout>

#include <optional>

namespace tl::live {
namespace {

// Without margins the chart keeps both its axis labels and its own margins.
void bare(charts::ChartView *view, const std::optional<QMargins> &margins)
{
    if (!margins)
        return;
    view->chart().bottomAxis().setLabelsVisible(false);
    view->chart().setMargins(*margins);
}

} // namespace

LiveWaveSweep::LiveWaveSweep(platform::IScheduler &scheduler, QWidget *parent, const Options &options)
    : m_chart(sweepChart(parent, "Chart_Spo2Wave", kWaveSweep.width, 130)),
      m_bar(new WaveLevelBar(parent, options.barName, options.barWidth)), m_heart(scheduler, parent, options.heart),
      m_options(options)
{
    m_chart->setMinimumHeight(options.minChartHeight);
    bare(m_chart, options.bare);
    m_chart->chart().addSeries(&m_series, charts::SeriesStyle{charts::SeriesKind::Line, options.lineColour, 2});
    m_timer = platform::repeatingTimer(scheduler, m_reader.spec().tickMs, [this] { tick(); });
}

// The timer is declared last and so destroyed first, before the reader and series that its
// callback uses.
LiveWaveSweep::~LiveWaveSweep() = default;

void LiveWaveSweep::appendBytes(const std::vector<uint8_t> &bytes)
{
    m_reader.append(bytes);
    // startAt matters only while the timer is stopped: with 100 the first sweep waits for write
    // position 101, and later appends just fill the ring. After stop() has emptied the ring, the
    // wait applies again.
    if (!m_timer->isActive() && m_reader.ring().writePosition() > m_options.startAt)
        m_timer->start();
}

void LiveWaveSweep::stop()
{
    m_timer->stop();
    m_reader.clear();
}

void LiveWaveSweep::reset()
{
    stop();
    m_series.clear();
    m_chart->chart().allDataChanged();
    m_chart->refresh();
}

bool LiveWaveSweep::running() const { return m_timer->isActive(); }

void LiveWaveSweep::tick()
{
    const auto tick = m_reader.tick();
    std::optional<int> level;
    for (const auto &step : tick.steps) {
        if (step.kind == WaveSweepReader::Step::Gap) {
            // A break is added only past the last point, so x keeps rising: after a point at 40, a
            // gap at 40 adds nothing and one at 41 adds a null. An empty series has no line to
            // break.
            if (m_series.count() > 0 && m_series.ms(m_series.count() - 1) < MsTime(step.x))
                m_series.addNull(MsTime(step.x));
            continue;
        }
        // The byte is the one append() packed: value 70 with a beat is 70 | 0x80 = 198. Level and
        // beat are taken before the restart check, so the sample that restarts the sweep still
        // counts for both though it is not drawn.
        const WaveByte b = decodeWaveByte(step.sample);
        level = b.value;
        if (b.beat) {
            m_heart.beat();
            if (beat)
                beat();
        }
        if (step.kind == WaveSweepReader::Step::Restart) {
            m_series.clear();
            if (restarting)
                restarting();
        } else {
            m_series.addPoint(MsTime(step.x), b.value);
        }
    }
    // What the bar shows until the next tick.
    if (level)
        m_bar->setValue(*level);
    // A restart goes first even if points were drawn after it in the same tick: the old points are
    // gone from the series, so adding to the picture is not enough.
    if (tick.restarted) {
        m_chart->chart().dataChanged(0);
        m_chart->refresh();
    } else if (tick.drawn) {
        m_chart->chart().dataAppended(0);
        m_chart->appended();
    }
}

// m_panel has to stay declared before the two charts, which are created as its children in the
// initialiser list.
LiveFlowSweep::LiveFlowSweep(platform::IScheduler &scheduler, QWidget *parent, const Options &options)
    : m_panel(new QWidget(parent)), m_flow(sweepChart(m_panel, "Chart_flow", options.spec.width, 4200)),
      m_snore(sweepChart(m_panel, "Chart_snore", options.spec.width, 2100)), m_options(options), m_reader(options.spec)
{
    m_panel->setObjectName(QStringLiteral("Panel_snore"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    if (options.spacing >= 0)
        column->setSpacing(options.spacing);
    titleChart(m_flow, "lblFlow");
    titleChart(m_snore, "lblSnore");
    for (charts::ChartView *view : {m_flow, m_snore}) {
        view->setMinimumHeight(options.minChartHeight);
        bare(view, options.bare);
        column->addWidget(view, 1);
    }
    m_panel->hide();
    m_flow->chart().addSeries(&m_flowSeries, charts::SeriesStyle{charts::SeriesKind::Line, 0x8B0000});
    m_snore->chart().addSeries(&m_snoreSeries, charts::SeriesStyle{charts::SeriesKind::Line, 0x006400});
    m_timer = platform::repeatingTimer(scheduler, options.spec.tickMs, [this] { tick(); });
}

LiveFlowSweep::~LiveFlowSweep() = default;

void LiveFlowSweep::append(uint16_t flow, uint16_t snore)
{
    // Flow and snore travel as one pair through one reader, so both charts get the same x for a
    // sample.
    const FlowSnore pair{flow, snore};
    m_reader.append(std::span<const FlowSnore>(&pair, 1));
    if (!m_timer->isActive() && m_reader.ring().writePosition() > m_options.startAt)
        m_timer->start();
}

void LiveFlowSweep::stop()
{
    m_timer->stop();
    m_reader.clear();
}

void LiveFlowSweep::reset()
{
    stop();
    for (charts::SampleSeries *s : {&m_flowSeries, &m_snoreSeries})
        s->clear();
    for (charts::ChartView *view : {m_flow, m_snore}) {
        view->chart().allDataChanged();
        view->refresh();
    }
}

bool LiveFlowSweep::running() const { return m_timer->isActive(); }

void LiveFlowSweep::tick()
{
    // The reader has already made its step when drawing() is asked, so a refusal skips these pairs
    // instead of putting them off. Without a callback the pairs are drawn.
    const auto tick = m_reader.tick();
    if (tick.steps.empty() || (drawing && !drawing()))
        return;
    using Step = SweepReader<FlowSnore>::Step;
    for (const auto &step : tick.steps) {
        if (step.kind == Step::Gap) {
            // The flow series speaks for both: points, nulls and clears are applied to the two
            // together, so their counts and last x agree.
            if (m_flowSeries.count() > 0 && m_flowSeries.ms(m_flowSeries.count() - 1) < MsTime(step.x)) {
                m_flowSeries.addNull(MsTime(step.x));
                m_snoreSeries.addNull(MsTime(step.x));
            }
        } else if (step.kind == Step::Restart) {
            m_flowSeries.clear();
            m_snoreSeries.clear();
        } else {
            m_flowSeries.addPoint(MsTime(step.x), step.sample.flow);
            m_snoreSeries.addPoint(MsTime(step.x), step.sample.snore);
        }
    }
    for (charts::ChartView *view : {m_flow, m_snore}) {
        if (tick.restarted) {
            view->chart().dataChanged(0);
            view->refresh();
        } else {
            view->chart().dataAppended(0);
            view->appended();
        }
    }
}

} // namespace tl::live
