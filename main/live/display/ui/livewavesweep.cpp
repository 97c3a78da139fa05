#include "live/display/ui/livewavesweep.h"

#include "charts/ui/chartview.h"
#include "live/display/ui/livepictures.h"

#include <optional>

namespace tl::live {

LiveWaveSweep::LiveWaveSweep(platform::IScheduler &scheduler, charts::ChartView *chart, WaveLevelBar *bar,
                             const Options &options)
    : m_chart(chart), m_bar(bar), m_options(options)
{
    m_chart->chart().addSeries(&m_series, charts::SeriesStyle{charts::SeriesKind::Line, options.lineColour, 2});
    m_timer = platform::repeatingTimer(scheduler, m_reader.spec().tickMs, [this] { tick(); });
}

LiveWaveSweep::~LiveWaveSweep() = default;

void LiveWaveSweep::appendBytes(const std::vector<uint8_t> &bytes)
{
    m_reader.append(bytes);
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
            if (m_series.count() > 0 && m_series.ms(m_series.count() - 1) < MsTime(step.x))
                m_series.addNull(MsTime(step.x));
            continue;
        }
        const WaveByte b = decodeWaveByte(step.sample);
        level = b.value;
        if (b.beat && beat)
            beat();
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
    if (tick.restarted) {
        m_chart->chart().dataChanged(0);
        m_chart->refresh();
    } else if (tick.drawn) {
        m_chart->chart().dataAppended(0);
        m_chart->appended();
    }
}

} // namespace tl::live
