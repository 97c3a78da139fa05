#pragma once

#include "updaterengine.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace tl::platform {
class IMessages;
}

namespace tl::updater {

// The updater's one window: the percentage and a progress bar. The engine
// decides everything; the label changes at most ten times a second.
class TForm_dl final : public QWidget, public IUpdaterView
{
    Q_OBJECT
public:
    explicit TForm_dl(platform::IMessages &messages, QWidget *parent = nullptr);

    void setCaption(const QString &caption) override;
    void setProgress(qint64 progress, qint64 maximum) override;
    void setShown(bool shown) override;
    void message(const QString &caption, const QString &text) override;
    void finish() override;

    // Asked when the window is closed by hand; false keeps it open.
    std::function<bool()> mayClose;

    QLabel *Label1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static constexpr qint64 kLabelMs = 100;
    void showLabel();

    platform::IMessages &m_messages;
    QElapsedTimer m_lastLabel;
    QTimer m_labelTimer;
    QString m_pendingLabel;
    bool m_finished = false;
};

} // namespace tl::updater
