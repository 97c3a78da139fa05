#include "live/monitor/ui/bedliveview.h"

#include "charts/ui/chartview.h"
#include "live/beds/bedsession.h"
#include "live/display/ui/livepictures.h"
#include "live/display/ui/livestatuspanels.h"
#include "live/display/ui/livetemperature.h"
#include "live/display/ui/livetrends.h"
#include "live/display/ui/livevalues.h"
#include "live/display/ui/livewavesweep.h"

#include <tl/datetime.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QVBoxLayout>

#include <cmath>

namespace tl::live {
namespace {

// The least height of a chart when many beds share the window.
constexpr int kMinChartHeight = 24;
// Margins round the plots of a frame's charts: with eight beds a frame has
// a few dozen pixels for each, and the usual margins would leave no plot.
// A sweep's positions mean nothing to the reader (no numbers under it); the
// SpO2 trend shares the time axis of the pulse-rate trend right below it.
const QMargins kSweepMargins{44, 4, 10, 4};
const QMargins kUpperTrendMargins{44, 6, 10, 3};
const QMargins kLowerTrendMargins{44, 6, 10, 14};

QColor colourOf(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

BedLiveView::BedLiveView(BedSession &session, platform::IScheduler &scheduler, QWidget *frame)
    : m_session(session), m_scheduler(scheduler), m_frame(frame)
{
    m_valuesRow = buildValues();
    buildWave();

    LiveFlowSweep::Options flowOptions;
    flowOptions.spec = kBedFlowSweep;
    flowOptions.minChartHeight = kMinChartHeight;
    flowOptions.bare = kSweepMargins;
    flowOptions.spacing = 0;
    m_flowSweep = std::make_unique<LiveFlowSweep>(m_scheduler, frame, flowOptions);
    m_flowSweep->drawing = [this] {
        if (!m_flowSweep->panel()->isHidden())
            return true;
        // The first pairs show the panel; the layout starts the sweeps over.
        m_flowSweep->panel()->show();
        layOut(m_wavePanel->height() - 5);
        return false;
    };

    LiveTrends::Options trendOptions;
    trendOptions.twoRows = true;
    trendOptions.minChartHeight = kMinChartHeight;
    m_trends = new LiveTrends(frame, trendOptions);
    m_trends->setWaveChart(m_sweep->chart());
    m_trends->setFocusAfterColour(m_values->spo2Box());
    m_trends->spo2Chart()->chart().bottomAxis().setLabelsVisible(false);
    m_trends->spo2Chart()->chart().setMargins(kUpperTrendMargins);
    m_trends->prChart()->chart().setMargins(kLowerTrendMargins);
    QObject::connect(m_trends, &LiveTrends::spanChanged, frame,
                     [this](TrendSpan span) { m_session.setTimeSpan(span.minutes * 60); });
    QObject::connect(m_trends, &LiveTrends::readout, frame, [this](const TrendReadout &r, bool temperature) {
        if (readout)
            readout(r, temperature);
    });
    QObject::connect(m_trends, &LiveTrends::readoutEnded, frame, [this](bool temperature) {
        if (readoutEnded)
            readoutEnded(temperature);
    });

    m_tempPanel = new QWidget(frame);
    m_tempPanel->setObjectName(QStringLiteral("Panel_Temp"));
    auto *tempRow = new QHBoxLayout(m_tempPanel);
    tempRow->setContentsMargins(0, 0, 0, 0);
    LiveTemperature::Options tempOptions;
    tempOptions.markHeight = 4;
    tempOptions.minChartHeight = kMinChartHeight;
    tempOptions.margins = kLowerTrendMargins;
    m_temperature = std::make_unique<LiveTemperature>(*m_trends, m_tempPanel, tempRow, tempOptions);
    m_temperature->setReadout(m_values->temperature(), m_tempReadout);
    m_temperature->unitChanged = [this] { showTemperature(); };
    m_tempPanel->hide();

    // The device's identity and battery (status bar).
    m_status = std::make_unique<LiveStatusPanels>(frame, LiveStatusPanels::Options{});
    m_session.setTimeSpan(m_trends->span().minutes * 60);
}

BedLiveView::~BedLiveView() = default;

void BedLiveView::placeIn(QVBoxLayout *column)
{
    column->addWidget(m_valuesRow);
    column->addWidget(m_wavePanel);
    column->addWidget(m_flowSweep->panel());
    // The temperature chart beside the trends: below them it would take
    // the height the trends need when the frame is low.
    auto *trendRow = new QHBoxLayout;
    trendRow->setSpacing(2);
    trendRow->addWidget(m_trends, 2);
    trendRow->addWidget(m_tempPanel, 1);
    column->addLayout(trendRow, 1);
    column->addWidget(m_trends->optionsBar());
    m_status->placeIn(column);
}

QLabel *BedLiveView::soundsOffNotice() const { return m_values->soundsOff(); }

QWidget *BedLiveView::buildValues()
{
    auto *values = new QWidget(m_frame);
    values->setObjectName(QStringLiteral("Panel_Spo2A"));
    LiveValues::Options options;
    options.boxes = true;
    options.fontScale = 2;
    options.temperature = true;
    m_values = std::make_unique<LiveValues>(values, options);
    // A bed's alarms only blink: said plainly with the bed's notices.
    m_values->soundsOff()->setText(m_session.texts().alarmSoundsOff);
    m_values->soundsOff()->setVisible(m_session.readout().soundsOff);
    // The unit and its box on the value's row, the temperature box twice as
    // wide as the others: a row of their own under the value made every
    // value box higher, and with eight beds the trends had no height left.
    QGroupBox *box = m_values->temperatureBox();
    qobject_cast<QHBoxLayout *>(values->layout())->setStretchFactor(box, 2);
    QLabel *value = m_values->temperature();
    m_tempReadout = LiveTemperature::buildReadout(box);
    auto *unitRow = new QHBoxLayout;
    unitRow->setSpacing(2);
    box->layout()->removeWidget(value);
    unitRow->addWidget(value);
    unitRow->addWidget(m_tempReadout.unit, 0, Qt::AlignBottom);
    unitRow->addStretch(1);
    unitRow->addWidget(m_tempReadout.unitBox, 0, Qt::AlignVCenter);
    qobject_cast<QVBoxLayout *>(box->layout())->addLayout(unitRow);
    box->layout()->addWidget(m_tempReadout.low);
    box->layout()->addWidget(m_tempReadout.high);
    return values;
}

QWidget *BedLiveView::buildWave()
{
    m_wavePanel = new QWidget(m_frame);
    m_wavePanel->setObjectName(QStringLiteral("Panel_img"));
    auto *row = new QHBoxLayout(m_wavePanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    LiveWaveSweep::Options options;
    options.lineColour = LiveTrends::kDefaultWaveFore;
    options.minChartHeight = kMinChartHeight;
    options.bare = kSweepMargins;
    options.barName = "ProgressBar1";
    options.barWidth = 10;
    m_sweep = std::make_unique<LiveWaveSweep>(m_scheduler, m_wavePanel, options);
    // x = 0 clears the sweep in the background colour.
    m_sweep->restarting = [this] { m_sweep->chart()->chart().setBackground(colourOf(m_trends->waveBack())); };
    QObject::connect(m_sweep->chart(), &charts::ChartView::chartMouseReleased, m_frame, [this](Qt::MouseButton b, int) {
        if (b == Qt::LeftButton && waveClicked)
            waveClicked();
    });
    row->addWidget(m_sweep->chart(), 1);
    row->addWidget(m_sweep->bar());
    // The heart and the probe's notices beside the wave.
    auto *side = new QVBoxLayout;
    side->addWidget(m_sweep->heart().widget());
    side->addWidget(m_values->probe());
    side->addWidget(m_values->checkProbe());
    side->addStretch();
    row->addLayout(side);
    return m_wavePanel;
}

void BedLiveView::layOut(int wavePanelHeight)
{
    const int h = std::max(wavePanelHeight, 20);
    m_wavePanel->setFixedHeight(h + 5);
    m_flowSweep->panel()->setFixedHeight(h);
    m_flowSweep->flowChart()->setFixedHeight(int(std::lround(h / 2.0)));
    resetSweeps();
}

void BedLiveView::resetSweeps()
{
    m_sweep->reset();
    m_flowSweep->reset();
}

void BedLiveView::clear()
{
    m_values->showNoValues();
    m_sweep->heart().hide();
    m_values->stopBlink();
    m_values->probe()->hide();
    m_values->checkProbe()->hide();
    m_tempPanel->hide();
    m_temperature->resetAxes();
    m_status->clear();
    m_sweep->bar()->setValue(0);
    m_trends->newPage(tl::now());
    resetSweeps();
}

bool BedLiveView::spo2Blinking() const { return m_values->spo2Blinking(); }

bool BedLiveView::spo2Shaded() const { return m_values->spo2Shaded(); }

const charts::SampleSeries &BedLiveView::waveSweep() const { return m_sweep->series(); }

const charts::SampleSeries &BedLiveView::flowSweep() const { return m_flowSweep->flowSeries(); }

bool BedLiveView::sweeping() const { return m_sweep->running() || m_flowSweep->running(); }

// ---- values ------------------------------------------------------------------

void BedLiveView::showReadout()
{
    const BedReadout &r = m_session.readout();
    m_values->showValues(r.spo2, r.pr, r.pi);
    m_values->rr()->setText(r.rr);
    m_values->showNotices(r.probe, r.checkProbe, r.soundsOff);
    if (r.checkProbe || r.probe)
        m_sweep->heart().hide();
}

void BedLiveView::alarmsChanged()
{
    // Every change the bed's alarms report: blinking, and the values once
    // they turned stale.
    const LiveAlarms &alarms = m_session.alarms();
    m_values->showBlink(alarms.spo2Blinking(), alarms.spo2Shaded(), alarms.prBlinking(), alarms.prShaded());
    showReadout();
}

void BedLiveView::paramReport(const frames::ParamReport &report)
{
    showReadout();
    m_sweep->heart().setPulseRate(report.pulseRate);
    m_trends->drawStep(m_session.trendStep());
}

void BedLiveView::waveSamples(const std::vector<frames::WaveSample> &samples) { m_sweep->append(samples); }

void BedLiveView::flowSnore(const frames::FlowSnoreSample &sample) { m_flowSweep->append(sample.flow, sample.snore); }

// A status report keeps no value current: the notices stay the bed's.
void BedLiveView::noticesChanged() { showReadout(); }

void BedLiveView::tempReport()
{
    const BedTemperature &t = m_session.temperature();
    m_tempPanel->setVisible(t.shown);
    m_temperature->showOutOfRange(t.low, t.high);
    m_trends->drawTemperature(m_session.tempStep());
    showTemperature();
}

void BedLiveView::showTemperature()
{
    // cboTempChange: the chosen unit's chart, caption and the bed's value.
    const BedTemperature &t = m_session.temperature();
    m_temperature->showReading(t.shown && t.valid, t.celsius, t.fahrenheit);
}

void BedLiveView::respRate() { m_values->rr()->setText(m_session.readout().rr); }

void BedLiveView::battery(int value) { m_status->showBattery(QString::number(value)); }

void BedLiveView::noSignal()
{
    m_values->showNoValues();
    showReadout();
    m_sweep->heart().hide();
    resetSweeps();
}

// ---- link --------------------------------------------------------------------

void BedLiveView::identityChanged(const BedIdentity &identity) { m_status->showIdentity(identity); }

void BedLiveView::linkIdle() { m_sweep->heart().hide(); }

void BedLiveView::streamingStarted()
{
    showReadout();
    resetSweeps();
    m_sweep->heart().restart();
}

void BedLiveView::stopped()
{
    m_values->showNoValues();
    m_sweep->heart().hide();
    m_values->stopBlink();
    resetSweeps();
}

} // namespace tl::live
