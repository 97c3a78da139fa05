#include "live/ui/form_realwaven.h"

#include "live/display/ui/livepictures.h"

#include "charts/ui/chartview.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "core/texts/coreloaders.h"
#include "core/texts/livetexts.h"
#include "core/texts/ui/widgettextsink.h"
#include "live/display/livecaptions.h"
#include "live/display/ui/livetrends.h"
#include "live/display/ui/livestatuspanels.h"
#include "live/display/ui/livetemperature.h"
#include "live/display/ui/livevalues.h"
#include "live/display/ui/livewavesweep.h"
#include "live/ui/livealarmpanel.h"

#include <tl/datetime.h>
#include <tl/platform/desktopservices.h>
#include <tl/platform/modulesounds.h>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::live {
namespace {

const QString kNoValue = QStringLiteral("--");
// The flow and snore sweep: 1,200 pairs across, five every 93 ms.
constexpr SweepSpec kFlowSweep{1200, 5, 93, 5, 5};
// The wave's sweep starts once the writer is this far into the ring; the
// flow's once it holds this many pairs.
constexpr int kWaveStartAt = 50;
constexpr int kFlowStartAt = 200;
// Pulse-wave line colour (a red).
constexpr int32_t kWaveLineColour = 4079359;

} // namespace

TForm_RealWaveN::TForm_RealWaveN(core::AppGlobals &g, LiveEnvironment env, QWidget *parent, LiveViewServices services)
    : QDialog(parent), m_g(g), m_services(services), m_scheduler(env.scheduler)
{
    setObjectName(QStringLiteral("Form_RealWaveN"));
    if (!m_services.sounds) {
        m_ownSounds = std::make_unique<platform::ModuleSounds>(platform::ModuleSounds::modulePath(g.paths.lanDir));
        m_services.sounds = m_ownSounds.get();
    }
    // The link reports to the session, which feeds the alarms and the
    // record keeper before this window shows what came.
    m_alarms = std::make_unique<LiveAlarms>(*m_scheduler, *m_services.sounds, g.paths.lanDir);
    m_alarms->changed = [this] { showAlarms(); };
    m_session = std::make_unique<LiveSession>(*m_alarms, nullptr);
    m_session->setView(this);
    env.observer = m_session.get();
    m_link = std::make_unique<LiveLink>(std::move(env));

    auto *top = new QGridLayout;
    top->addWidget(label("lblName", this), 0, 0);
    m_patient = label("lblNameV", this);
    top->addWidget(m_patient, 0, 1);
    top->addWidget(label("lblCaseID", this), 0, 2);
    m_caseId = label("lblCaseIDV", this);
    top->addWidget(m_caseId, 0, 3);
    top->addWidget(label("lblPort", this), 0, 4);
    m_port = label("lblPortV", this);
    top->addWidget(m_port, 0, 5);
    // The measuring mode the device reports, once it streams.
    m_mode = label("lblMode", this);
    m_modeV = label("lblModeV", this);
    top->addWidget(m_mode, 0, 6);
    top->addWidget(m_modeV, 0, 7);
    top->setColumnStretch(8, 1);
    // The alarm buttons: the limit panel (once the device has told its
    // settings), mute and "sound on" with the mute's countdown.
    for (auto [name, target] : {std::pair{"SBtn_AlertSet", &m_alertSet}, std::pair{"BitBtn_sndStop", &m_sndStop},
                                std::pair{"BitBtn_sndStart", &m_sndStart}}) {
        *target = new QPushButton(this);
        (*target)->setObjectName(QLatin1String(name));
        (*target)->hide();
    }
    top->addWidget(m_alertSet, 0, 9);
    top->addWidget(m_sndStop, 0, 10);
    top->addWidget(m_sndStart, 0, 11);
    connect(m_alertSet, &QPushButton::clicked, this, [this] { alertSetClicked(); });
    connect(m_sndStop, &QPushButton::clicked, this, [this] { m_alarms->muteClicked(); });
    connect(m_sndStart, &QPushButton::clicked, this, [this] { m_alarms->unmuteClicked(); });

    auto *values = new QGroupBox(this);
    values->setObjectName(QStringLiteral("gboxValues"));
    LiveValues::Options valueOptions;
    valueOptions.boldSoundsOff = true;
    m_values = std::make_unique<LiveValues>(values, valueOptions);
    // Said plainly beside the values whenever the alarms make no sound.
    qobject_cast<QGridLayout *>(values->layout())->addWidget(m_values->soundsOff(), 2, 0, 1, m_values->columns());

    // The device's limits, shown once it has told them.
    m_limitPanels = new QWidget(this);
    m_limitPanels->setObjectName(QStringLiteral("Panel_Limits"));
    auto *limitRow = new QHBoxLayout(m_limitPanels);
    limitRow->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char *panel;
        std::vector<std::pair<const char *, QLabel **>> labels;
    } limitPanels[] = {
        {"Panel_Spo2Low", {{"lblSpo22", nullptr}, {"lblSpo2Low2", nullptr}, {"lblSpo2LowV", &m_spo2LowV}}},
        {"Panel_PrLow",
         {{"lblPr2", nullptr},
          {"lblPrLow2", nullptr},
          {"lblPrLowV", &m_prLowV},
          {"lblPrHigh2", nullptr},
          {"lblPrHighV", &m_prHighV}}}};
    for (const auto &panel : limitPanels) {
        auto *box = new QWidget(m_limitPanels);
        box->setObjectName(QLatin1String(panel.panel));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 12, 0);
        for (const auto &[name, target] : panel.labels) {
            QLabel *l = label(name, box);
            row->addWidget(l);
            if (target) {
                *target = l;
                QFont bold = l->font();
                bold.setBold(true);
                l->setFont(bold);
            }
        }
        limitRow->addWidget(box);
    }
    limitRow->addStretch();
    m_limitPanels->hide();

    // The limit panel lies over the charts, centred, when it opens; the
    // window keeps its size.
    m_alarmPanel = new LiveAlarmPanel(this);
    m_alarmPanel->hide();
    connect(m_alarmPanel, &LiveAlarmPanel::accepted, this,
            [this](const frames::AlarmBlock &block) { alarmSettingsAccepted(block); });
    connect(m_alarmPanel, &LiveAlarmPanel::cancelled, this, [this] { closeAlarmPanel(); });

    // Said instead of the check-probe notice while no device has answered.
    m_noDevice = label("lblNoDevice", this);
    m_noDevice->setWordWrap(true);
    m_noDevice->setStyleSheet(QStringLiteral("color: #a00000"));
    auto *notices = new QHBoxLayout;
    notices->addWidget(m_values->probe());
    notices->addWidget(m_values->checkProbe());
    notices->addWidget(m_noDevice, 1);
    notices->addStretch();
    m_startAt = label("lblStartAt", this);
    notices->addWidget(m_startAt);
    m_message = label("lblLiveMessage", this);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: red"));

    // The device's identity, versions and battery, in the status bar.
    LiveStatusPanels::Options statusOptions;
    statusOptions.statusBar = true;
    statusOptions.keepVersions = true;
    m_status = std::make_unique<LiveStatusPanels>(this, statusOptions);

    LiveWaveSweep::Options waveOptions;
    waveOptions.lineColour = kWaveLineColour;
    waveOptions.startAt = kWaveStartAt;
    waveOptions.heart = {28, false};
    m_sweep = std::make_unique<LiveWaveSweep>(*m_scheduler, this, waveOptions);
    m_sweep->chart()->chart().setBackground(QColor(Qt::cyan).lighter(160));
    // A beat mark swept shows the heart and sounds the beat tone.
    m_sweep->beat = [this] { m_alarms->beat(); };
    // The heart right of the pulse rate it beats with; its place is kept
    // while it is hidden.
    m_values->prCell()->addWidget(m_sweep->heart().widget());
    m_values->prCell()->addStretch();
    auto *waveRow = new QHBoxLayout;
    waveRow->addWidget(m_sweep->chart(), 1);
    waveRow->addWidget(m_sweep->bar());
    // The trends and their options: the same component as the bed frames',
    // with the colour boxes' captions of this window.
    LiveTrends::Options trendOptions;
    trendOptions.foreBox = "ColorBox2";
    trendOptions.backBox = "ColorBox1";
    trendOptions.colourCaptions = true;
    trendOptions.minChartHeight = 80;
    trendOptions.tempAxisSteps = true;
    m_trends = new LiveTrends(this, trendOptions);
    m_trends->setWaveChart(m_sweep->chart());
    m_trends->setFocusAfterColour(values);
    connect(m_trends, &LiveTrends::spanChanged, this, [this](TrendSpan span) {
        m_pager.setSpan(span.minutes * 60);
        m_tempPage.setSpan(span.days());
    });
    connect(m_trends, &LiveTrends::readout, this,
            [this](const TrendReadout &r, bool temperature) { showReadout(r, temperature); });
    connect(m_trends, &LiveTrends::readoutEnded, this,
            [this](bool temperature) { (temperature ? m_tempReadout : m_readout)->hide(); });
    m_readout =
        buildReadout(m_trends, "Panel_Spo2", {"lblDateSpo2Val", "lblSpo22", "lblSpo2Val", "lblPr2", "lblPrVal"});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(values);
    layout->addWidget(m_limitPanels);
    layout->addLayout(waveRow, 2);
    layout->addWidget(m_trends, 3);
    layout->addWidget(m_trends->optionsBar());
    layout->addWidget(buildTempPanel(), 1);
    layout->addWidget(buildSnorePanel(), 1);
    for (charts::ChartView *view : {m_flowSweep->flowChart(), m_flowSweep->snoreChart()})
        m_trends->focusOptionsOnPress(view);
    layout->addLayout(notices);
    layout->addWidget(m_message);
    m_status->placeIn(layout);
    resize(900, 820);
}

TForm_RealWaveN::~TForm_RealWaveN() = default;

QWidget *TForm_RealWaveN::buildTempPanel()
{
    // Temperature: the value with its unit and notices, the unit box and a
    // point chart per unit (only the chosen one shows).
    m_tempPanel = new QWidget(this);
    m_tempPanel->setObjectName(QStringLiteral("Panel_Temp"));
    auto *side = new QVBoxLayout;
    side->addWidget(label("lblTemp", m_tempPanel));
    m_temp = label("lblTempV", m_tempPanel);
    QFont big = m_temp->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    m_temp->setFont(big);
    const LiveTemperature::Readout readout = LiveTemperature::buildReadout(m_tempPanel);
    m_tempUnitBox = readout.unitBox;
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(m_temp);
    valueRow->addWidget(readout.unit);
    valueRow->addStretch();
    side->addLayout(valueRow);
    side->addWidget(readout.low);
    side->addWidget(readout.high);
    side->addWidget(readout.unitBox);
    side->addStretch();

    auto *row = new QHBoxLayout(m_tempPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(side);
    m_temperature = std::make_unique<LiveTemperature>(*m_trends, m_tempPanel, row, LiveTemperature::Options{});
    m_temperature->setReadout(m_temp, readout);
    m_tempReadout = buildReadout(m_tempPanel, "Panel_tempInfo", {"lblDateTempV", "lblTemp2", "lblTemp2V"});
    m_tempPanel->hide();
    return m_tempPanel;
}

QWidget *TForm_RealWaveN::buildSnorePanel()
{
    // Flow and snore sweeps, 1,200 pairs across; the first pairs drawn show
    // the panel.
    LiveFlowSweep::Options options;
    options.spec = kFlowSweep;
    options.startAt = kFlowStartAt;
    m_flowSweep = std::make_unique<LiveFlowSweep>(*m_scheduler, this, options);
    m_flowSweep->drawing = [this] {
        m_flowSweep->panel()->show();
        return true;
    };
    return m_flowSweep->panel();
}

bool TForm_RealWaveN::sweeping() const
{
    return m_sweep->running() || m_flowSweep->running() || m_sweep->heart().ticking();
}

TDateTime TForm_RealWaveN::wallNow() const
{
    // The wall time of the opening carried on by the scheduler's clock.
    return m_openWall + double(m_scheduler->nowMs() - m_openMs) / 86'400'000.0;
}

QLabel *TForm_RealWaveN::label(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QWidget *TForm_RealWaveN::buildReadout(QWidget *over, const char *panel, std::initializer_list<const char *> labels)
{
    // The cursor's read-out floats over the top of its charts while the
    // left button is held, so the charts never move under the cursor.
    auto *box = new QFrame(over);
    box->setObjectName(QLatin1String(panel));
    box->setFrameShape(QFrame::Box);
    box->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    for (const char *name : labels)
        row->addWidget(label(name, box));
    box->hide();
    return box;
}

void TForm_RealWaveN::showReadout(const TrendReadout &readout, bool temperature)
{
    QWidget *panel = temperature ? m_tempReadout : m_readout;
    const auto set = [panel](const char *name, const QString &text) {
        panel->findChild<QLabel *>(QLatin1String(name))->setText(text);
    };
    const QString when = toQDateTime(readout.time).toString(m_g.para.FormatDate + QStringLiteral(" HH:mm:ss"));
    if (temperature) {
        set("lblDateTempV", when);
        set("lblTemp2V", readout.first);
    } else {
        set("lblDateSpo2Val", when);
        set("lblSpo2Val", readout.first);
        set("lblPrVal", readout.second);
    }
    panel->adjustSize();
    placeReadouts();
    panel->show();
    panel->raise();
}

void TForm_RealWaveN::placeReadouts()
{
    for (QWidget *panel : {m_readout, m_tempReadout})
        panel->move(std::max(0, (panel->parentWidget()->width() - panel->width()) / 2), 0);
}

void TForm_RealWaveN::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeReadouts();
    placeAlarmPanel();
}

void TForm_RealWaveN::placeAlarmPanel()
{
    // Centred in the window (the halves rounded toward zero) at the size its
    // texts need, above everything else.
    const QSize size = m_alarmPanel->sizeIn(this->size());
    m_alarmPanel->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                              size.height());
    m_alarmPanel->raise();
}

bool TForm_RealWaveN::focusNextPrevChild(bool next)
{
    // While the limit panel is open, Tab goes round its own controls: what
    // it covers cannot be reached by the keys.
    if (!m_alarmPanel->isVisible())
        return QDialog::focusNextPrevChild(next);
    QList<QWidget *> chain;
    for (QWidget *w = m_alarmPanel->nextInFocusChain(); w != m_alarmPanel && m_alarmPanel->isAncestorOf(w);
         w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            chain << w;
    if (chain.isEmpty())
        return QDialog::focusNextPrevChild(next);
    const qsizetype at = chain.indexOf(focusWidget());
    const qsizetype to = at < 0 ? (next ? 0 : chain.size() - 1) : (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TForm_RealWaveN::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    core::ReadParaSettings(m_g);
    core::WidgetTextSink sink(this);
    core::LoadRealWaveNTexts(m_g, sink);
    m_soundOnText = m_sndStart->text();
    m_startAtCaption = m_startAt->text();
    m_startAt->hide();
    // The limit panel's button has only a hint in the language file; it
    // shows the same words.
    m_alertSet->setText(m_alertSet->toolTip());
    m_patient->setText(m_g.RxPatientName);
    m_caseId->setText(m_g.RxPatientCaseID);
    m_port->setText(kNoValue);
    m_identity = DeviceIdentity();
    m_status->clear();
    m_values->probe()->hide();
    m_values->checkProbe()->hide();
    m_mode->hide();
    m_modeV->hide();
    m_readout->hide();
    m_tempReadout->hide();
    // The trends and the values in the user's colours.
    m_trends->setStyle({m_g.para.spo2color, m_g.para.prcolor, int(m_g.para.trendline)});
    for (auto [value, setting] :
         {std::pair{m_values->spo2(), m_g.para.spo2color}, std::pair{m_values->pr(), m_g.para.prcolor}}) {
        QPalette palette = this->palette();
        if (const auto colour = valueTextColour(setting))
            palette.setColor(QPalette::WindowText,
                             QColor(*colour & 0xFF, (*colour >> 8) & 0xFF, (*colour >> 16) & 0xFF));
        value->setPalette(palette);
    }
    showNoValues();
    startCharts();
    m_message->clear();
    m_message->hide();
    m_sweep->heart().restart();
    m_sweep->bar()->setValue(0);
    m_tempPanel->hide();
    m_flowSweep->panel()->hide();
    m_temperature->showOutOfRange(false, false);
    m_tempUnitBox->setCurrentIndex(m_g.para.unit_tempC ? 0 : 1);
    m_temperature->clearReading();
    // Until the device tells its own alarm settings, the program's hold.
    m_alertSet->hide();
    m_limitPanels->hide();
    m_alarmPanel->hide();
    m_alarms->setSoundWarn(m_g.para.sound_warn);
    m_alarms->setSoundPulse(m_g.para.sound_pulse);
    m_alarms->setLimits({m_g.para.spo2Low, m_g.para.prLow, m_g.para.prHigh});

    m_texts = LiveTexts();
    if (const auto file = core::openLanguageFile(m_g))
        m_texts = LiveTexts::load(*file);
    m_values->soundsOff()->setText(m_texts.alarmSoundsOff);
    m_noDevice->hide();
    if (m_services.db) {
        m_records =
            std::make_unique<LiveRecordKeeper>(*m_services.db, m_g.paths.dataDir, *m_scheduler, tl::now(), m_texts);
        m_records->message = [this](const QString &text) { showMessage(text); };
    }
    m_session->setRecords(m_records.get());
    const QStringList unplayable = m_session->open({m_g.RxPatientIndexNo, m_g.RxPatientName, m_g.RxPatientCaseID});
    if (!unplayable.isEmpty())
        showMessage(m_texts.soundWarning(unplayable));
    showAlarms();
    m_link->open();
}

void TForm_RealWaveN::done(int result)
{
    m_sweep->stop();
    m_flowSweep->stop();
    m_sweep->heart().hide();
    const bool streamed = m_link->state() == LiveLinkState::Streaming;
    const LiveLinkVars link = m_link->vars();
    m_link->close();
    if (streamed && closedWhileStreaming)
        closedWhileStreaming(link.btName, link.addr, link.portNumber);
    m_session->close();
    m_session->setRecords(nullptr);
    // A record that could not be stored is never lost without a word: the
    // window's own label goes with it, so the user gets a box.
    const QString problem = m_records ? m_records->closeProblem() : QString();
    m_records.reset();
    QDialog::done(result);
    if (!problem.isEmpty()) {
        if (m_services.messages) {
            m_services.messages->warning(problem, windowTitle());
        } else {
            platform::MessageBoxes boxes;
            boxes.warning(problem, windowTitle());
        }
    }
}

void TForm_RealWaveN::reject()
{
    // The alarms run on while the question is open; No keeps everything
    // as it was.
    const auto ask = [this](platform::IMessages &boxes) {
        return boxes.askYesNo(m_g.texts.closeConfirm, windowTitle());
    };
    platform::MessageBoxes desktop;
    if (!ask(m_services.messages ? *m_services.messages : desktop))
        return;
    QDialog::reject();
}

void TForm_RealWaveN::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the limit panel first, then the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_alarmPanel->isVisible()) {
        closeAlarmPanel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_RealWaveN::startCharts()
{
    m_openWall = tl::now();
    m_openMs = m_scheduler->nowMs();
    m_sweep->reset();
    m_flowSweep->reset();
    // The trend and temperature pages from now, as wide as the time box says.
    m_trends->newPage(m_openWall);
    m_tempPage.startPage(m_openWall, m_trends->span().days());
    m_pager.setSpan(m_trends->span().minutes * 60);
    m_pager.startPage(m_openWall);
    m_lastTrendMs.reset();
    m_trendPageStarted = false;
    m_temperature->startOver();
}

void TForm_RealWaveN::waveSamples(const std::vector<frames::WaveSample> &samples) { m_sweep->append(samples); }

void TForm_RealWaveN::flowSnore(const frames::FlowSnoreSample &sample)
{
    m_flowSweep->append(sample.flow, sample.snore);
}

void TForm_RealWaveN::showMessage(const QString &text)
{
    const QString before = m_message->text();
    m_message->setText(before.isEmpty() ? text : before + QLatin1Char('\n') + text);
    m_message->show();
}

void TForm_RealWaveN::showAlarms()
{
    // The values and notices are the alarms': "--" once stale or while
    // the probe is off. A value outside its limit blinks: its background
    // navy every other second.
    m_values->showValues(m_alarms->spo2Text(), m_alarms->prText(), m_alarms->piText());
    m_values->showBlink(m_alarms->spo2Blinking(), m_alarms->spo2Shaded(), m_alarms->prBlinking(), m_alarms->prShaded());
    m_values->showNotices(m_alarms->probeNotice(), m_alarms->checkProbeNotice() && !m_noDevice->isVisibleTo(this),
                          m_alarms->soundsOff());
    if (m_alarms->probeNotice() || m_alarms->checkProbeNotice())
        m_sweep->heart().hide();
    // Mute while an alarm sounds; "sound on" with the seconds left while
    // the mute runs.
    const MuteButton button = m_alarms->muteButton();
    const bool hadFocus = m_sndStop->hasFocus() || m_sndStart->hasFocus();
    m_sndStop->setVisible(button == MuteButton::Mute);
    m_sndStart->setVisible(button == MuteButton::Unmute);
    const int left = m_alarms->muteCaption();
    m_sndStart->setText(left > 0 ? m_soundOnText + QStringLiteral(" (") + QString::number(left) + QLatin1Char(' ')
                                       + m_g.texts.str_sec + QLatin1Char(')')
                                 : m_soundOnText);
    // The button that replaces the one pressed takes the focus.
    if (hadFocus && button != MuteButton::Hidden)
        (button == MuteButton::Mute ? m_sndStop : m_sndStart)->setFocus();
}

void TForm_RealWaveN::showNoValues()
{
    m_values->showNoValues();
    m_temp->setText(kNoValue);
}

void TForm_RealWaveN::portOpened(int portNumber, qint32 baud)
{
    Q_UNUSED(baud);
    m_port->setText(QStringLiteral("COM") + QString::number(portNumber));
}

void TForm_RealWaveN::identityChanged(const DeviceIdentity &identity)
{
    m_identity = identity;
    m_noDevice->hide();
    m_status->showIdentity(identity);
}

void TForm_RealWaveN::monitoringStarted()
{
    // Rings emptied, the sweeps wait for new samples.
    m_values->checkProbe()->hide();
    m_mode->show();
    m_modeV->clear();
    m_modeV->show();
    m_sweep->stop();
    m_flowSweep->stop();
}

void TForm_RealWaveN::noSignal(bool reconnecting)
{
    Q_UNUSED(reconnecting);
    // The alarms showed "--" and the notice for SpO2, PR and PI.
    m_values->rr()->setText(kNoValue);
    m_temp->setText(kNoValue);
    // Until a device has answered, the probe is not the cause: say that no
    // device answers on the port and what to try.
    if (m_identity.productId.isEmpty()) {
        m_values->checkProbe()->hide();
        m_noDevice->setText(m_texts.noDeviceAnswers.arg(m_port->text()));
        m_noDevice->show();
    }
    m_sweep->heart().hide();
}

void TForm_RealWaveN::paramReport(const frames::ParamReport &report)
{
    // The values themselves the alarms showed (showAlarms). The battery
    // byte of every value report goes to the status bar.
    const bool valid = !report.noValidReading;
    if (report.batteryByte)
        battery(*report.batteryByte, true);
    m_sweep->heart().setPulseRate(valid ? report.pulseRate : 0);
    // The record has started: its first second's time, once.
    if (m_startAt->isHidden() && m_records && m_records->recording()) {
        m_startAt->setText(m_startAtCaption + QLatin1Char(' ')
                           + toQDateTime(wallNow()).toString(m_g.para.FormatDate + QStringLiteral("   hh:mm:ss")));
        m_startAt->show();
    }

    m_modeV->setText(m_g.texts.ModeNames[size_t(std::clamp(report.measuringMode, 0, 2))]);

    // The trends follow the record: a page begins with it, and only the
    // seconds it took are drawn (every second when nothing is recorded, as
    // without a database).
    if (m_records && !m_records->lastSecondRecorded()) {
        m_pager.skip();
        return;
    }
    if (m_records && !m_trendPageStarted) {
        m_trendPageStarted = true;
        m_pager.startPage(wallNow());
        m_lastTrendMs.reset();
    }
    // One trend point a report; a value not valid breaks the line, and so
    // does a silence. Past the right end the trend starts a new page.
    const qint64 nowMs = m_scheduler->nowMs();
    const bool afterGap = m_lastTrendMs && nowMs - *m_lastTrendMs > TrendPager::kGapMs;
    m_lastTrendMs = nowMs;
    const int spo2 = valid && report.spo2 <= 100 ? report.spo2 : 0;
    const int pr = valid ? report.pulseRate : 0;
    m_trends->drawStep(m_pager.second(wallNow(), spo2, pr, afterGap));
}

void TForm_RealWaveN::statusReport(const frames::StatusReport &)
{
    // A status report keeps no value current: the notices stay the alarms'.
    showAlarms();
}

void TForm_RealWaveN::familyProbe(bool) { showAlarms(); }

void TForm_RealWaveN::tempReport(const frames::TempReport &report)
{
    m_tempPanel->show();
    m_temperature->showOutOfRange(report.limitState == 1, report.limitState == 2);
    const TempReading reading = temperatureOf(report.fahrenheit, report.hundredths);

    // A point per unit; past the right end a new page with the axes as they
    // began; a reading outside an axis widens it. The value shows "--" while
    // the device flags the reading as out of its range.
    m_trends->drawTemperature(m_tempPage.reading(wallNow(), reading.celsius, reading.fahrenheit));
    m_temperature->showReading(report.limitState == 0, reading.celsius, reading.fahrenheit);
}

void TForm_RealWaveN::respRate(int rate) { m_values->rr()->setText(rate > 0 ? QString::number(rate) : kNoValue); }

void TForm_RealWaveN::modelOptionsChanged(const ModelOptions &options)
{
    m_alarmPanel->setOptions(options);
    if (m_alarmPanel->isVisible())
        placeAlarmPanel();
}

void TForm_RealWaveN::alarmBlock(const frames::AlarmBlock &) { showDeviceSettings(); }

void TForm_RealWaveN::alarmItem(const frames::AlarmItem &item)
{
    if (item.item >= 1 && item.item <= 5)
        showDeviceSettings();
}

void TForm_RealWaveN::showDeviceSettings()
{
    // The device has answered: the limits in effect show and the limit
    // panel can be opened. The device's limits hold for this connection
    // only: the program's settings keep their own, which the next window
    // and every bed start from. The device's sound flags are only shown in
    // the panel.
    const DeviceLimits &limits = m_session->deviceLimits();
    m_spo2LowV->setText(QString::number(limits.limits.spo2Low));
    m_prLowV->setText(QString::number(limits.limits.prLow));
    m_prHighV->setText(QString::number(limits.limits.prHigh));
    m_limitPanels->show();
    m_alertSet->show();
    if (m_alarmPanel->isVisible())
        fillAlarmPanel();
}

void TForm_RealWaveN::fillAlarmPanel()
{
    const DeviceLimits &limits = m_session->deviceLimits();
    frames::AlarmBlock shown = m_session->deviceSettings();
    shown.spo2Low = uint8_t(limits.limits.spo2Low);
    shown.prLow = uint8_t(limits.limits.prLow);
    shown.prHigh = uint8_t(limits.limits.prHigh);
    m_alarmPanel->fill(shown, m_alarms->ranges());
    m_alarmPanel->setNote(refusedLimitsNote(limits, m_alarms->ranges(), m_texts));
    placeAlarmPanel();
}

void TForm_RealWaveN::alertSetClicked()
{
    if (m_alarmPanel->isVisible()) {
        closeAlarmPanel();
        return;
    }
    // The focus comes back here when the panel closes.
    m_focusBeforePanel = focusWidget();
    fillAlarmPanel();
    m_alarmPanel->show();
    m_alarmPanel->edit(0)->setFocus();
    m_alarmPanel->edit(0)->selectAll();
    // Read the device's settings again while it streams.
    if (m_link->state() == LiveLinkState::Streaming)
        m_link->requestAlarmBlock();
}

void TForm_RealWaveN::alarmSettingsAccepted(const frames::AlarmBlock &block)
{
    m_link->applyAlarmSettings(block);
    closeAlarmPanel();
}

void TForm_RealWaveN::closeAlarmPanel()
{
    m_alarmPanel->hide();
    QWidget *back = m_focusBeforePanel;
    if (!back || !back->isVisibleTo(this) || !back->isEnabled() || m_alarmPanel->isAncestorOf(back))
        back = m_alertSet;
    back->setFocus(Qt::OtherFocusReason);
}

void TForm_RealWaveN::battery(int value) { battery(value, false); }

void TForm_RealWaveN::battery(int value, bool fromValueReport)
{
    m_status->showBattery(fromValueReport ? batteryText(uint8_t(value)) : QString::number(value));
}

} // namespace tl::live

#include "moc_form_realwaven.cpp"
