/*
 * Shows how far a transfer has come, as a plain bar or as a pass with a step text, counts, running
 * times and stop/start buttons. A pass begins in showPass, which stamps the start time and starts
 * the timer; passProgress then feeds counts and bar, and passEnded either hides the panel or
 * leaves it up offering a restart. The timer and the progress calls share showDuration, so the
 * displayed time moves even when no progress arrives.
 */
#include "device/download/ui/progresspanel.h"

#include <tl/platform/scheduler.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tl::downloadui {

ProgressPanel::ProgressPanel(platform::IScheduler &scheduler, QWidget *parent) : QWidget(parent)
{
    m_timer = scheduler.createTimer([this] { showDuration(); });
    m_timer->setInterval(3000);
    setObjectName(QStringLiteral("Panel_TS"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    lblPanel_ts = new QLabel(this);
    lblPanel_ts->setObjectName(QStringLiteral("lblPanel_ts"));
    PBar_DQ = new QProgressBar(this);
    PBar_DQ->setObjectName(QStringLiteral("PBar_DQ"));
    PBar_DQ->setTextVisible(false);
    row->addWidget(lblPanel_ts);
    row->addWidget(PBar_DQ, 1);
    lblState = new QLabel(this);
    lblDuration = new QLabel(this);
    SBtn_respStop = new QPushButton(this);
    SBtn_respStart = new QPushButton(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblDuration->setObjectName(QStringLiteral("lblDuration"));
    SBtn_respStop->setObjectName(QStringLiteral("SBtn_respStop"));
    SBtn_respStart->setObjectName(QStringLiteral("SBtn_respStart"));
    // Hidden until a pass begins, so setProgress alone drives a panel with just the text and the
    // bar.
    for (QWidget *w : std::initializer_list<QWidget *>{lblState, lblDuration, SBtn_respStop, SBtn_respStart}) {
        w->hide();
        row->addWidget(w);
    }
    SBtn_respStop->setAutoDefault(false);
    SBtn_respStart->setAutoDefault(false);
}

ProgressPanel::~ProgressPanel() = default;

void ProgressPanel::setProgress(int position, int maximum)
{
    // The maximum goes first because QProgressBar ignores a value beyond its range: going from 5
    // of 10 to 30 of 50, 30 would be dropped. At least 1, since a range of 0 to 0 turns the bar
    // into a busy indicator.
    PBar_DQ->setMaximum(std::max(1, maximum));
    PBar_DQ->setValue(position);
}

void ProgressPanel::showPass(const QString &step)
{
    m_passStart = QDateTime::currentDateTime();
    lblPanel_ts->setText(step);
    lblDuration->setText(m_passStart.toString(QStringLiteral("hh:mm:ss")));
    lblDuration->show();
    lblState->show();
    SBtn_respStart->hide();
    SBtn_respStop->setText(SBtn_respStop->toolTip());
    SBtn_respStop->setEnabled(true);
    SBtn_respStop->show();
    show();
    m_timer->start();
}

void ProgressPanel::passProgress(int wanted, int done)
{
    lblState->setText(QString::number(wanted) + QStringLiteral(" - ") + QString::number(done));
    showDuration();
    setProgress(done, wanted);
}

void ProgressPanel::passEnded(bool complete)
{
    // Writes the end time before the timer stops, so an interrupted pass keeps it on display.
    showDuration();
    if (complete) {
        hidePass();
        return;
    }
    // Stopped with nights left: the pass can be started again.
    m_timer->stop();
    lblPanel_ts->clear();
    SBtn_respStop->hide();
    SBtn_respStart->setText(SBtn_respStart->toolTip());
    SBtn_respStart->show();
    show();
}

void ProgressPanel::hidePass()
{
    m_timer->stop();
    for (QWidget *w : std::initializer_list<QWidget *>{lblState, lblDuration, SBtn_respStop, SBtn_respStart})
        w->hide();
    hide();
}

void ProgressPanel::showDuration()
{
    // Before the first pass there is no start time, and the label stays as it is.
    if (m_passStart.isValid())
        lblDuration->setText(m_passStart.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ")
                             + QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss")));
}

} // namespace tl::downloadui
