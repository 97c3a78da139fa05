#include "live/monitor/ui/frame_bt.h"

#include "charts/ui/chartview.h"
#include "live/display/ui/livepictures.h"
#include "live/display/ui/livetrends.h"
#include "live/display/ui/livestatuspanels.h"
#include "live/display/ui/livetemperature.h"
#include "live/display/ui/livevalues.h"
#include "live/display/ui/livewavesweep.h"

#include <tl/datetime.h>

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMargins>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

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

// A padlock, closed or open.
QPixmap lockPixmap(bool closed)
{
    QPixmap pixmap(14, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(closed ? QColor(160, 110, 0) : QColor(120, 120, 120), 2));
    p.drawArc(QRectF(3, 1, 8, 10), 0, closed ? 180 * 16 : 150 * 16);
    p.fillRect(QRectF(1, 7, 12, 8), closed ? QColor(200, 150, 20) : QColor(170, 170, 170));
    return pixmap;
}

// A label that reports clicks (the patient labels open the bed list).
class ClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace

TFrameBT::TFrameBT(BedSession &session, platform::IScheduler &scheduler, QWidget *parent)
    : QFrame(parent), m_bedNo(session.bedNo()), m_session(session), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("FrameBT%1").arg(m_bedNo));
    setFrameShape(QFrame::Box);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(buildHead());
    layout->addWidget(buildDevicePanel());
    layout->addWidget(buildValues());
    layout->addWidget(buildWave());
    // The bed's notices on a row of their own under its head, wrapped to the
    // frame's width: at eight beds a frame is too narrow for them in a line.
    // "Alarm sounds off" keeps only the width it needs; the worker's notice
    // takes the whole width below.
    auto *notices = new QGridLayout;
    notices->setHorizontalSpacing(6);
    notices->setVerticalSpacing(0);
    for (QLabel *l : {m_noRecord, m_values->soundsOff()})
        l->setWordWrap(true);
    notices->addWidget(m_noRecord, 0, 0);
    notices->addWidget(m_values->soundsOff(), 0, 1, Qt::AlignTop);
    notices->addWidget(m_workerNote, 1, 0, 1, 2);
    notices->setColumnStretch(0, 1);
    layout->insertLayout(1, notices);

    LiveFlowSweep::Options flowOptions;
    flowOptions.spec = kBedFlowSweep;
    flowOptions.minChartHeight = kMinChartHeight;
    flowOptions.bare = kSweepMargins;
    flowOptions.spacing = 0;
    m_flowSweep = std::make_unique<LiveFlowSweep>(m_scheduler, this, flowOptions);
    m_flowSweep->drawing = [this] {
        if (!m_flowSweep->panel()->isHidden())
            return true;
        // The first pairs show the panel; the layout starts the sweeps over.
        m_flowSweep->panel()->show();
        LayoutBedFrame(m_wavePanel->height() - 5);
        return false;
    };
    layout->addWidget(m_flowSweep->panel());

    LiveTrends::Options trendOptions;
    trendOptions.twoRows = true;
    trendOptions.minChartHeight = kMinChartHeight;
    m_trends = new LiveTrends(this, trendOptions);
    m_trends->setWaveChart(m_sweep->chart());
    m_trends->setFocusAfterColour(m_values->spo2Box());
    m_trends->spo2Chart()->chart().bottomAxis().setLabelsVisible(false);
    m_trends->spo2Chart()->chart().setMargins(kUpperTrendMargins);
    m_trends->prChart()->chart().setMargins(kLowerTrendMargins);
    connect(m_trends, &LiveTrends::spanChanged, this,
            [this](TrendSpan span) { m_session.setTimeSpan(span.minutes * 60); });
    connect(m_trends, &LiveTrends::readout, this,
            [this](const TrendReadout &r, bool temperature) { emit trendReadout(m_bedNo, r, temperature); });
    connect(m_trends, &LiveTrends::readoutEnded, this,
            [this](bool temperature) { emit readoutEnded(m_bedNo, temperature); });
    // The temperature chart beside the trends: below them it would take
    // the height the trends need when the frame is low.
    auto *trendRow = new QHBoxLayout;
    trendRow->setSpacing(2);
    trendRow->addWidget(m_trends, 2);
    layout->addLayout(trendRow, 1);

    m_tempPanel = new QWidget(this);
    m_tempPanel->setObjectName(QStringLiteral("Panel_Temp"));
    auto *tempRow = new QHBoxLayout(m_tempPanel);
    tempRow->setContentsMargins(0, 0, 0, 0);
    LiveTemperature::Options tempOptions;
    tempOptions.markHeight = 4;
    tempOptions.minChartHeight = kMinChartHeight;
    tempOptions.margins = kLowerTrendMargins;
    m_temperature = std::make_unique<LiveTemperature>(*m_trends, m_tempPanel, tempRow, tempOptions);
    placeTemperatureReadout();
    m_temperature->unitChanged = [this] { showTemperature(); };
    m_tempPanel->hide();
    trendRow->addWidget(m_tempPanel, 1);

    layout->addWidget(m_trends->optionsBar());

    // The device's identity and battery (status bar).
    m_status = std::make_unique<LiveStatusPanels>(this, LiveStatusPanels::Options{});
    m_status->placeIn(layout);
    label("lblMode", this)->hide();

    m_session.setTimeSpan(m_trends->span().minutes * 60);
    clearDisplay();
}

TFrameBT::~TFrameBT() = default;

QLabel *TFrameBT::label(const char *name, QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *TFrameBT::button(const char *name, QWidget *parent, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QWidget *TFrameBT::buildHead()
{
    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("Panel_Head"));
    auto *rows = new QVBoxLayout(head);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    auto *top = new QHBoxLayout;
    m_bedN = label("lblBedN", head, QString::number(m_bedNo));
    QFont big = m_bedN->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    m_bedN->setFont(big);
    top->addWidget(m_bedN);
    auto *panelUid = new QWidget(head);
    panelUid->setObjectName(QStringLiteral("Panel_UID"));
    auto *patient = new QHBoxLayout(panelUid);
    patient->setContentsMargins(0, 0, 0, 0);
    for (auto [caption, value, target] :
         {std::tuple{"lblName", "lblNameV", &m_nameV}, std::tuple{"lblCaseID", "lblCaseIdV", &m_caseIdV}}) {
        patient->addWidget(label(caption, panelUid));
        auto *v = new ClickLabel(panelUid);
        v->setObjectName(QLatin1String(value));
        v->clicked = [this] { emit bedListAsked(m_bedNo); };
        patient->addWidget(v);
        *target = v;
    }
    // Streaming goes on without a patient, but nothing is stored: said
    // plainly beside the patient's labels.
    m_noRecord = label("lblNoRecord", panelUid);
    m_noRecord->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    top->addWidget(panelUid, 1);
    rows->addLayout(top);
    auto *second = new QHBoxLayout;
    auto *lock = new ClickLabel(head);
    lock->setObjectName(QStringLiteral("Image_lock"));
    lock->clicked = [this] { setDeviceListShown(!deviceListShown()); };
    m_lock = lock;
    second->addWidget(m_lock);
    auto *list = button("SBtn_List", head, QStringLiteral("\u2630"));
    connect(list, &QPushButton::clicked, this, [this] { emit bedListAsked(m_bedNo); });
    auto *alert = button("SBtn_AlertSet", head, QStringLiteral("\u266A"));
    connect(alert, &QPushButton::clicked, this, [this] { emit alarmSettingsAsked(m_bedNo); });
    m_start = button("SBtn_Start", head, QStringLiteral("\u25B6"));
    connect(m_start, &QPushButton::clicked, this, [this] { emit startClicked(m_bedNo); });
    m_stop = button("SBtn_Stop", head, QStringLiteral("\u25A0"));
    connect(m_stop, &QPushButton::clicked, this, [this] { emit stopClicked(m_bedNo); });
    m_worker = button("SBtn_Tavrosk", head, QStringLiteral("BT"));
    connect(m_worker, &QPushButton::clicked, this, [this] { emit workerStartClicked(m_bedNo); });
    m_workerClose = button("SBtn_BTclose", head, QStringLiteral("BT \u2715"));
    connect(m_workerClose, &QPushButton::clicked, this, [this] { emit workerCloseClicked(m_bedNo); });
    auto *search = button("SBtn_Search", head, QStringLiteral("\u2026"));
    connect(search, &QPushButton::clicked, this, [this] { setDeviceListShown(!deviceListShown()); });
    for (QPushButton *b : {list, alert, m_start, m_stop, m_worker, m_workerClose, search}) {
        b->setMaximumWidth(44);
        second->addWidget(b);
    }
    m_stop->hide();
    m_workerClose->hide();

    auto *info = new QGroupBox(head);
    info->setObjectName(QStringLiteral("GBox_pi"));
    info->setFlat(true);
    auto *line = new QHBoxLayout(info);
    line->setContentsMargins(2, 0, 2, 0);
    // The state, the count and the lock open or close the device list; a
    // time-out notice goes away when clicked.
    auto *state = new ClickLabel(info);
    state->setObjectName(QStringLiteral("lblState"));
    state->clicked = [this] {
        if (m_state->text() == m_timeOutText->text())
            m_state->hide();
        setDeviceListShown(!deviceListShown());
    };
    m_state = state;
    m_state->setStyleSheet(QStringLiteral("color: blue"));
    auto *count = new ClickLabel(info);
    count->setObjectName(QStringLiteral("lblStartCnt"));
    count->clicked = [this] { setDeviceListShown(!deviceListShown()); };
    m_startCount = count;
    m_addr = label("lblAddr", info);
    m_log = label("lblLog", info);
    m_log->setStyleSheet(QStringLiteral("color: red"));
    line->addWidget(m_state);
    line->addWidget(m_startCount);
    line->addWidget(m_addr, 1);
    line->addWidget(m_log, 1);
    // The worker's notice is a sentence: it gets a row of its own with the
    // bed's other notices (below), wrapped to the frame's width.
    m_workerNote = label("lblWorkerNote", this);
    m_workerNote->setStyleSheet(QStringLiteral("color: red"));
    m_workerNote->setWordWrap(true);
    m_workerNote->hide();
    // The captions of the panel's state (texts set by the loader).
    m_connectText = label("lblConnect", info);
    m_scanText = label("lblScan", info);
    m_timeOutText = label("lblTimeOut", info);
    m_workerLostText = label("lblWorkerLost", info);
    m_workerGaveUpText = label("lblWorkerGaveUp", info);
    for (QLabel *l : {m_connectText, m_scanText, m_timeOutText, m_workerLostText, m_workerGaveUpText})
        l->hide();
    // The connection line has a row of its own: beside the buttons it had
    // no room left when eight beds share the window.
    second->addStretch();
    rows->addLayout(second);
    rows->addWidget(info);
    return head;
}

QWidget *TFrameBT::buildDevicePanel()
{
    m_devicePanel = new QFrame(this);
    m_devicePanel->setObjectName(QStringLiteral("Panel_devInfo"));
    m_devicePanel->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(m_devicePanel);
    column->setContentsMargins(2, 2, 2, 2);
    m_devices = new QStandardItemModel(0, 5, m_devicePanel);
    m_deviceGrid = new QTableView(m_devicePanel);
    m_deviceGrid->setObjectName(QStringLiteral("DBGrid_LsBT"));
    m_deviceGrid->setModel(m_devices);
    m_deviceGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_deviceGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_deviceGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_deviceGrid->verticalHeader()->hide();
    connect(m_deviceGrid, &QTableView::activated, this, [this] { emit deviceChosen(m_bedNo); });
    column->addWidget(m_deviceGrid);
    auto *buttons = new QHBoxLayout;
    const struct {
        const char *name;
        void (TFrameBT::*signal)(int);
    } rows[] = {{"SBtn_DevScan", &TFrameBT::devScanClicked},
                {"SBtn_AddrSel", &TFrameBT::deviceChosen},
                {"SBtn_AddrLock", &TFrameBT::lockClicked},
                {"SBtn_AddrUnlock", &TFrameBT::unlockClicked}};
    for (const auto &row : rows) {
        QPushButton *b = button(row.name, m_devicePanel);
        connect(b, &QPushButton::clicked, this, [this, signal = row.signal] { emit(this->*signal)(m_bedNo); });
        buttons->addWidget(b);
    }
    m_devicePanel->findChild<QPushButton *>(QStringLiteral("SBtn_AddrLock"))->setIcon(QIcon(lockPixmap(true)));
    m_devicePanel->findChild<QPushButton *>(QStringLiteral("SBtn_AddrUnlock"))->setIcon(QIcon(lockPixmap(false)));
    QPushButton *close = button("SBtn_InfoClose", m_devicePanel);
    connect(close, &QPushButton::clicked, this, [this] { setDeviceListShown(false); });
    buttons->addWidget(close);
    column->addLayout(buttons);
    m_devicePanel->hide();
    return m_devicePanel;
}

QWidget *TFrameBT::buildValues()
{
    auto *values = new QWidget(this);
    values->setObjectName(QStringLiteral("Panel_Spo2A"));
    LiveValues::Options options;
    options.boxes = true;
    options.fontScale = 2;
    options.temperature = true;
    m_values = std::make_unique<LiveValues>(values, options);
    // A bed's alarms only blink: said plainly with the bed's notices.
    m_values->soundsOff()->setText(m_session.texts().alarmSoundsOff);
    m_values->soundsOff()->setVisible(m_session.readout().soundsOff);
    // The temperature box twice as wide as the others, for its unit box.
    qobject_cast<QHBoxLayout *>(values->layout())->setStretchFactor(m_values->temperatureBox(), 2);
    return values;
}

void TFrameBT::placeTemperatureReadout()
{
    // The unit and its box on the value's row: a row of their own under the
    // value made every value box higher, and with eight beds the trends had
    // no height left.
    QGroupBox *box = m_values->temperatureBox();
    QLabel *value = m_values->temperature();
    m_temperature->setReadout(value, box);
    auto *unitRow = new QHBoxLayout;
    unitRow->setSpacing(2);
    box->layout()->removeWidget(value);
    unitRow->addWidget(value);
    unitRow->addWidget(m_temperature->unit(), 0, Qt::AlignBottom);
    unitRow->addStretch(1);
    unitRow->addWidget(m_temperature->unitBox(), 0, Qt::AlignVCenter);
    qobject_cast<QVBoxLayout *>(box->layout())->addLayout(unitRow);
    box->layout()->addWidget(m_temperature->lowNotice());
    box->layout()->addWidget(m_temperature->highNotice());
}

QWidget *TFrameBT::buildWave()
{
    m_wavePanel = new QWidget(this);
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
    connect(m_sweep->chart(), &charts::ChartView::chartMouseReleased, this, [this](Qt::MouseButton b, int) {
        if (b == Qt::LeftButton)
            emit waveChartClicked(m_bedNo);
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

void TFrameBT::LayoutBedFrame(int wavePanelHeight)
{
    const int h = std::max(wavePanelHeight, 20);
    m_wavePanel->setFixedHeight(h + 5);
    m_flowSweep->panel()->setFixedHeight(h);
    m_flowSweep->flowChart()->setFixedHeight(int(std::lround(h / 2.0)));
    ResetWaveBuffers();
}

void TFrameBT::ResetWaveBuffers()
{
    m_sweep->reset();
    m_flowSweep->reset();
}

void TFrameBT::clearDisplay()
{
    showNoValues();
    m_sweep->heart().hide();
    m_values->stopBlink();
    m_values->probe()->hide();
    m_values->checkProbe()->hide();
    m_tempPanel->hide();
    m_temperature->resetAxes();
    m_status->clear();
    m_sweep->bar()->setValue(0);
    m_trends->newPage(tl::now());
    ResetWaveBuffers();
}

void TFrameBT::showBedState(const BedState &state)
{
    m_start->setVisible(!state.started);
    m_stop->setVisible(state.started);
    m_worker->setVisible(state.worker == WorkerState::None);
    m_workerClose->setVisible(state.worker != WorkerState::None);
    if (!state.workerHint.isEmpty())
        m_workerClose->setToolTip(state.workerHint);
    const QLabel *note = state.workerNotice == WorkerNotice::Restarted ? m_workerLostText
                         : state.workerNotice == WorkerNotice::GaveUp  ? m_workerGaveUpText
                                                                       : nullptr;
    m_workerNote->setText(note ? note->text() : QString());
    m_workerNote->setToolTip(m_workerNote->text());
    m_workerNote->setVisible(note != nullptr);
    switch (state.label) {
    case BedPanelLabel::None:
        m_state->hide();
        break;
    case BedPanelLabel::Connect:
        m_state->setText(m_connectText->text());
        m_state->show();
        break;
    case BedPanelLabel::Scan:
        m_state->setText(m_scanText->text());
        m_state->show();
        break;
    case BedPanelLabel::TimeOut:
        m_state->setText(m_timeOutText->text());
        m_state->show();
        break;
    }
    m_startCount->setText(state.startCount);
    m_startCount->setVisible(state.started);
    m_lock->setPixmap(lockPixmap(!state.lockHint.isEmpty()));
    m_lock->setToolTip(state.lockHint.isEmpty() ? findChild<QGroupBox *>(QStringLiteral("GBox_pi"))->toolTip()
                                                : state.lockHint);
}

void TFrameBT::showPatient(const QString &caseId, const QString &name)
{
    m_caseIdV->setText(caseId);
    m_nameV->setText(name);
    showRecordingLine(!caseId.isEmpty() || !name.isEmpty());
}

void TFrameBT::showRecordingLine(bool hasPatient) { m_noRecord->setVisible(!hasPatient); }

void TFrameBT::showDeviceList(const QList<db::ListedDeviceRow> &rows)
{
    const int current = m_deviceGrid->currentIndex().isValid() ? m_deviceGrid->currentIndex().row() : 0;
    m_deviceRows = rows;
    m_devices->setRowCount(0);
    for (const db::ListedDeviceRow &r : rows) {
        QList<QStandardItem *> items;
        items << new QStandardItem(r.devName) << new QStandardItem(r.address)
              << new QStandardItem(toQDateTime(r.endTi).toString(QStringLiteral("hh:mm:ss")))
              << new QStandardItem(r.sppF.value_or(false) ? QStringLiteral("\u2713") : QString())
              << new QStandardItem(r.portN > 0 ? QStringLiteral("COM%1").arg(r.portN) : QString());
        m_devices->appendRow(items);
    }
    if (!rows.isEmpty())
        m_deviceGrid->setCurrentIndex(m_devices->index(std::min(current, int(rows.size()) - 1), 0));
}

bool TFrameBT::deviceListShown() const { return m_devicePanel->isVisible(); }

void TFrameBT::setDeviceListShown(bool shown)
{
    m_devicePanel->setVisible(shown);
    if (shown) {
        emit deviceListAsked(m_bedNo);
        m_deviceGrid->setFocus();
    }
}

std::optional<db::ListedDeviceRow> TFrameBT::chosenDevice() const
{
    const QModelIndex index = m_deviceGrid->currentIndex();
    if (!index.isValid() || index.row() >= m_deviceRows.size())
        return std::nullopt;
    return m_deviceRows[index.row()];
}

void TFrameBT::showMessage(const QString &text)
{
    m_log->setText(text);
    m_log->setToolTip(text);
}

bool TFrameBT::spo2Blinking() const { return m_values->spo2Blinking(); }

bool TFrameBT::spo2BoxNavy() const { return m_values->spo2Shaded(); }

const charts::SampleSeries &TFrameBT::waveSweep() const { return m_sweep->series(); }

const charts::SampleSeries &TFrameBT::flowSweep() const { return m_flowSweep->flowSeries(); }

bool TFrameBT::sweeping() const { return m_sweep->running() || m_flowSweep->running(); }

void TFrameBT::showNoValues() { m_values->showNoValues(); }

// ---- values ------------------------------------------------------------------

void TFrameBT::showReadout()
{
    const BedReadout &r = m_session.readout();
    m_values->showValues(r.spo2, r.pr, r.pi);
    m_values->rr()->setText(r.rr);
    m_values->showNotices(r.probe, r.checkProbe, r.soundsOff);
    if (r.checkProbe || r.probe)
        m_sweep->heart().hide();
}

void TFrameBT::alarmsChanged()
{
    // Every change the bed's alarms report: blinking, and the values once
    // they turned stale.
    const LiveAlarms &alarms = m_session.alarms();
    m_values->showBlink(alarms.spo2Blinking(), alarms.spo2Shaded(), alarms.prBlinking(), alarms.prShaded());
    showReadout();
}

void TFrameBT::paramReport(const frames::ParamReport &report)
{
    // The patient the bed's record follows, as of this second.
    showRecordingLine(m_session.records().patient().indexNo > 0);
    showReadout();
    m_sweep->heart().setPulseRate(report.pulseRate);
    m_trends->drawStep(m_session.trendStep());
}

void TFrameBT::waveSamples(const std::vector<frames::WaveSample> &samples) { m_sweep->append(samples); }

void TFrameBT::flowSnore(const frames::FlowSnoreSample &sample) { m_flowSweep->append(sample.flow, sample.snore); }

void TFrameBT::statusReport(const frames::StatusReport &)
{
    // A status report keeps no value current: the notices stay the bed's.
    showReadout();
}

void TFrameBT::familyProbe(bool) { showReadout(); }

void TFrameBT::tempReport(const frames::TempReport &)
{
    const BedTemperature &t = m_session.temperature();
    m_tempPanel->setVisible(t.shown);
    m_temperature->showOutOfRange(t.low, t.high);
    m_trends->drawTemperature(m_session.tempStep());
    showTemperature();
}

void TFrameBT::showTemperature()
{
    // cboTempChange: the chosen unit's chart, caption and the bed's value.
    const BedTemperature &t = m_session.temperature();
    m_temperature->showReading(t.shown && t.valid, t.celsius, t.fahrenheit);
}

void TFrameBT::respRate(int) { m_values->rr()->setText(m_session.readout().rr); }

void TFrameBT::battery(int value) { m_status->showBattery(QString::number(value)); }

void TFrameBT::noSignal(bool reconnecting)
{
    Q_UNUSED(reconnecting);
    showNoValues();
    showReadout();
    m_sweep->heart().hide();
    ResetWaveBuffers();
}

void TFrameBT::portOpened(int port, qint32 baud)
{
    Q_UNUSED(baud);
    m_addr->setText(m_addr->text().section(QStringLiteral("  COM"), 0, 0) + QStringLiteral("  COM")
                    + QString::number(port));
}

// ---- link --------------------------------------------------------------------

void TFrameBT::linkStateChanged(BedLinkState state)
{
    if (state == BedLinkState::Idle)
        m_sweep->heart().hide();
}

void TFrameBT::targetChanged(const QString &name, const QString &address)
{
    m_addr->setText(name + QStringLiteral("   ") + address);
}

void TFrameBT::identityChanged(const BedIdentity &identity) { m_status->showIdentity(identity); }

void TFrameBT::streamingStarted()
{
    showReadout();
    ResetWaveBuffers();
    m_sweep->heart().restart();
}

void TFrameBT::connected(const BedConnection &connection)
{
    m_state->hide();
    setDeviceListShown(false);
    m_addr->setText(connection.device + QStringLiteral("   ") + connection.address + QStringLiteral("  COM")
                    + QString::number(connection.port));
}

void TFrameBT::stopped()
{
    showNoValues();
    m_sweep->heart().hide();
    m_values->stopBlink();
    ResetWaveBuffers();
}

} // namespace tl::live

#include "moc_frame_bt.cpp"
