#include "form_dl.h"

#include "tl/platform/messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::updater {

TForm_dl::TForm_dl(platform::IMessages &messages, QWidget *parent) : QWidget(parent), m_messages(messages)
{
    setObjectName(QStringLiteral("Form_dl"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    resize(360, 110);
    m_labelTimer.setSingleShot(true);
    connect(&m_labelTimer, &QTimer::timeout, this, &TForm_dl::showLabel);
}

void TForm_dl::setCaption(const QString &caption) { setWindowTitle(caption); }

void TForm_dl::setProgress(qint64 progress, qint64 maximum)
{
    // Scaled to int for the bar; a 200 MB package exceeds nothing, but a
    // server may announce anything.
    const int scale = maximum > (qint64(1) << 30) ? 1024 : 1;
    ProgressBar1->setMaximum(int(maximum / scale));
    ProgressBar1->setValue(int(qMin(progress, maximum) / scale));
    m_pendingLabel = maximum == 0
                         ? QString()
                         : QString::asprintf("%5.0f", double(progress) / double(maximum) * 100.0) + QLatin1Char('%');
    // At most ten label changes a second; a report that comes sooner shows
    // when the tenth of a second is over, so a transfer that stalls right
    // after it never leaves an older figure on screen.
    const bool last = maximum > 0 && progress >= maximum;
    const qint64 since = m_lastLabel.isValid() ? m_lastLabel.elapsed() : kLabelMs;
    if (last || since >= kLabelMs) {
        m_labelTimer.stop();
        showLabel();
    } else if (!m_labelTimer.isActive()) {
        m_labelTimer.start(int(kLabelMs - since));
    }
}

void TForm_dl::showLabel()
{
    m_lastLabel.start();
    Label1->setText(m_pendingLabel);
}

void TForm_dl::setShown(bool shown) { setVisible(shown); }

void TForm_dl::message(const QString &caption, const QString &text) { m_messages.information(text, caption); }

void TForm_dl::closeEvent(QCloseEvent *event)
{
    if (!m_finished && mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm_dl::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    close();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace tl::updater

#include "moc_form_dl.cpp"
