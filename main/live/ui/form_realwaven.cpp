#include "live/ui/form_realwaven.h"

#include "charts/ui/chartview.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "core/texts/livetexts.h"
#include "core/texts/ui/widgettextsink.h"

#include <tl/datetime.h>
#include <tl/platform/qtsounds.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tl::live {
namespace {

const QString kNoValue = QStringLiteral("--");
// Samples across one sweep of the wave chart, and the trend's span.
constexpr int kSweepSamples = 600;
constexpr double kTrendDays = 2.0 / 24;

} // namespace

TForm_RealWaveN::TForm_RealWaveN(core::AppGlobals &g, LiveEnvironment env, QWidget *parent, LiveViewServices services)
    : QDialog(parent), m_g(g), m_services(services), m_scheduler(env.scheduler)
{
    setObjectName(QStringLiteral("Form_RealWaveN"));
    if (!m_services.sounds) {
        m_ownSounds = std::make_unique<platform::QtSounds>();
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

    auto *values = new QGroupBox(this);
    values->setObjectName(QStringLiteral("gboxValues"));
    auto *grid = new QGridLayout(values);
    const struct {
        const char *caption;
        const char *value;
        QLabel **target;
    } rows[] = {{"lblSpo2", "lblSpo2V", &m_spo2},
                {"lblPr", "lblPrV", &m_pr},
                {"lblPI", "lblPIV", &m_pi},
                {"lblRR", "lblRRV", &m_rr},
                {"lblTemp", "lblTempV", &m_temp}};
    int column = 0;
    for (const auto &row : rows) {
        grid->addWidget(label(row.caption, values), 0, column);
        *row.target = label(row.value, values);
        QFont big = (*row.target)->font();
        big.setPointSize(big.pointSize() * 3);
        big.setBold(true);
        (*row.target)->setFont(big);
        grid->addWidget(*row.target, 1, column++);
    }
    m_pi->parentWidget()->findChild<QLabel *>(QStringLiteral("lblPI"))->setText(QStringLiteral("PI %"));

    m_probe = label("lblProbe", this);
    m_checkProbe = label("lblCheckProbe", this);
    m_probe->setStyleSheet(QStringLiteral("color: red"));
    m_checkProbe->setStyleSheet(QStringLiteral("color: red"));
    auto *notices = new QHBoxLayout;
    notices->addWidget(m_probe);
    notices->addWidget(m_checkProbe);
    notices->addStretch();
    m_message = label("lblLiveMessage", this);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: red"));

    // Captions of the status panels, set by the loader and never shown.
    for (const auto &[name, target] :
         {std::pair{"lblIDname", &m_idName}, std::pair{"lblVerS", &m_verS}, std::pair{"lblVerH", &m_verH},
          std::pair{"lblUID", &m_uid}, std::pair{"lblUserId", &m_userIdCaption},
          std::pair{"lblBatteryN", &m_batteryCaption}}) {
        *target = label(name, this);
        (*target)->hide();
    }

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    m_panelId = label("StatusBar1_0", status);
    m_panelVersion = label("StatusBar1_1", status);
    m_panelBattery = label("StatusBar1_2", status);
    status->addWidget(m_panelId, 2);
    status->addWidget(m_panelVersion, 2);
    status->addWidget(m_panelBattery, 1);

    m_wave = new charts::ChartView(this);
    m_wave->setObjectName(QStringLiteral("chartWave"));
    m_wave->chart().bottomAxis().setKind(charts::AxisKind::Value);
    m_wave->chart().leftAxis().setRange(0, 128);
    m_wave->chart().setBottomRange(0, kSweepSamples);
    m_wave->chart().addSeries(&m_waveSweep, charts::SeriesStyle{charts::SeriesKind::Line, 0xFF3E3E, 2});
    m_wave->setCursorVisible(false);
    m_wave->setMinimumHeight(120);
    m_trend = new charts::ChartView(this);
    m_trend->setObjectName(QStringLiteral("chartTrend"));
    m_trend->chart().bottomAxis().setKind(charts::AxisKind::DateTime);
    m_trend->chart().leftAxis().setRange(0, 250);
    m_trend->chart().addSeries(&m_spo2Trend, charts::SeriesStyle{charts::SeriesKind::FastLine, 0xFF0000});
    m_trend->chart().addSeries(&m_prTrend, charts::SeriesStyle{charts::SeriesKind::FastLine, 0x008000});
    m_trend->setCursorVisible(false);
    m_trend->setMinimumHeight(120);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(values);
    layout->addWidget(m_wave);
    layout->addWidget(m_trend);
    layout->addLayout(notices);
    layout->addWidget(m_message);
    layout->addStretch();
    layout->addWidget(status);
    resize(720, 600);
}

TForm_RealWaveN::~TForm_RealWaveN() = default;

QLabel *TForm_RealWaveN::label(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

void TForm_RealWaveN::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    core::WidgetTextSink sink(this);
    core::LoadRealWaveNTexts(m_g, sink);
    m_patient->setText(m_g.RxPatientName);
    m_caseId->setText(m_g.RxPatientCaseID);
    m_port->setText(kNoValue);
    m_identity = DeviceIdentity();
    m_panelId->clear();
    m_panelVersion->clear();
    m_panelBattery->clear();
    m_probe->hide();
    m_checkProbe->hide();
    showNoValues();
    startCharts();
    m_message->clear();
    m_message->hide();

    LiveTexts texts;
    if (const auto file = core::openLanguageFile(m_g))
        texts = LiveTexts::load(*file);
    if (m_services.db) {
        m_records =
            std::make_unique<LiveRecordKeeper>(*m_services.db, m_g.paths.dataDir, *m_scheduler, tl::now(), texts);
        m_records->message = [this](const QString &text) { showMessage(text); };
    }
    m_session->setRecords(m_records.get());
    const QStringList unplayable = m_session->open({m_g.RxPatientIndexNo, m_g.RxPatientName});
    if (!unplayable.isEmpty())
        showMessage(texts.soundWarning(unplayable));
    m_link->open();
}

void TForm_RealWaveN::done(int result)
{
    m_link->close();
    m_session->close();
    m_session->setRecords(nullptr);
    m_records.reset();
    QDialog::done(result);
}

void TForm_RealWaveN::startCharts()
{
    m_openWall = tl::now();
    m_openMs = m_scheduler->nowMs();
    m_sweepX = 0;
    for (charts::SampleSeries *series : {&m_spo2Trend, &m_prTrend, &m_waveSweep})
        series->clear();
    m_trend->chart().setBottomRange(m_openWall, m_openWall + kTrendDays);
    m_trend->chart().allDataChanged();
    m_wave->chart().allDataChanged();
    m_trend->update();
    m_wave->update();
}

void TForm_RealWaveN::waveSamples(const std::vector<frames::WaveSample> &samples)
{
    // The sweep starts over at the left edge; only new points are painted
    // until then.
    for (const frames::WaveSample &sample : samples) {
        if (m_sweepX >= kSweepSamples) {
            m_sweepX = 0;
            m_waveSweep.clear();
        }
        m_waveSweep.addPoint(MsTime(m_sweepX++), double(sample.value));
    }
    m_wave->chart().dataAppended(0);
    m_wave->appended();
}

void TForm_RealWaveN::showMessage(const QString &text)
{
    const QString before = m_message->text();
    m_message->setText(before.isEmpty() ? text : before + QLatin1Char('\n') + text);
    m_message->show();
}

void TForm_RealWaveN::showAlarms()
{
    // A value outside its limit blinks red; the probe notice follows the
    // alarm model.
    const QString red = QStringLiteral("color: red");
    m_spo2->setStyleSheet(m_alarms->spo2Blinking() ? red : QString());
    m_pr->setStyleSheet(m_alarms->prBlinking() ? red : QString());
    m_probe->setVisible(m_alarms->probeNotice());
    if (m_alarms->probeNotice())
        showNoValues();
}

void TForm_RealWaveN::showNoValues()
{
    for (QLabel *l : {m_spo2, m_pr, m_pi, m_rr, m_temp})
        l->setText(kNoValue);
}

void TForm_RealWaveN::showIdentity()
{
    QString id = m_idName->text() + QLatin1Char(' ') + m_identity.productId;
    if (!m_identity.serialNumber.isEmpty())
        id += QStringLiteral("  ,  ") + m_uid->text() + QLatin1Char(' ') + m_identity.serialNumber;
    if (!m_identity.userId.isEmpty())
        id += QStringLiteral("  ,  ") + m_userIdCaption->text() + QLatin1Char(' ') + m_identity.userId;
    m_panelId->setText(id);
    if (!m_identity.softwareVersion.isEmpty())
        m_panelVersion->setText(m_verS->text() + m_identity.softwareVersion + QStringLiteral("     ") + m_verH->text()
                                + m_identity.hardwareVersion);
}

void TForm_RealWaveN::portOpened(int portNumber, qint32 baud)
{
    Q_UNUSED(baud);
    m_port->setText(QStringLiteral("COM") + QString::number(portNumber));
}

void TForm_RealWaveN::identityChanged(const DeviceIdentity &identity)
{
    m_identity = identity;
    showIdentity();
}

void TForm_RealWaveN::monitoringStarted() { m_checkProbe->hide(); }

void TForm_RealWaveN::noSignal(bool reconnecting)
{
    Q_UNUSED(reconnecting);
    showNoValues();
    m_checkProbe->show();
}

void TForm_RealWaveN::paramReport(const frames::ParamReport &report)
{
    // A value the device marks as not valid, or out of its range, shows "--".
    const bool valid = !report.noValidReading;
    m_spo2->setText(valid && report.spo2 > 0 && report.spo2 <= 100 ? QString::number(report.spo2) : kNoValue);
    m_pr->setText(valid && report.pulseRate > 0 && report.pulseRate < 255 ? QString::number(report.pulseRate)
                                                                          : kNoValue);
    m_pi->setText(valid && report.perfusionIndexTenths > 0 ? QString::number(report.perfusionIndexTenths / 10.0, 'f', 1)
                                                           : kNoValue);
    m_checkProbe->hide();

    // One trend point a report; a value not valid breaks the line.
    const TDateTime t = m_openWall + double(m_scheduler->nowMs() - m_openMs) / 86'400'000.0;
    const MsTime ms = toMs(t);
    if (valid && report.spo2 > 0 && report.spo2 <= 100)
        m_spo2Trend.addPoint(ms, report.spo2);
    else
        m_spo2Trend.addNull(ms);
    if (valid && report.pulseRate > 0 && report.pulseRate < 255)
        m_prTrend.addPoint(ms, report.pulseRate);
    else
        m_prTrend.addNull(ms);
    m_trend->chart().dataAppended(0);
    m_trend->chart().dataAppended(1);
    m_trend->appended();
}

void TForm_RealWaveN::statusReport(const frames::StatusReport &report)
{
    m_checkProbe->hide();
    if (report.probeOff && !*report.probeOff)
        m_probe->hide();
}

void TForm_RealWaveN::familyProbe(bool off)
{
    m_probe->setVisible(off);
    if (off)
        showNoValues();
}

void TForm_RealWaveN::tempReport(const frames::TempReport &report)
{
    m_temp->setText(QString::number(report.hundredths / 100.0, 'f', 1)
                    + (report.fahrenheit ? QStringLiteral(" °F") : QStringLiteral(" °C")));
}

void TForm_RealWaveN::respRate(int rate) { m_rr->setText(rate > 0 ? QString::number(rate) : kNoValue); }

void TForm_RealWaveN::battery(int value)
{
    m_panelBattery->setText(m_batteryCaption->text() + QLatin1Char(' ') + QString::number(value));
}

} // namespace tl::live
