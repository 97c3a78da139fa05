#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace tl::app {

// For the start-up benchmark: ends the process on the message loop's turn
// after the window's first paint (of the window or any widget in it: opaque
// children spare the window itself its paint), without tearing down. The
// program and the hello world it is measured against share it.
class EndAfterFirstPaint final : public QObject
{
public:
    explicit EndAfterFirstPaint(QWidget *window) : QObject(QCoreApplication::instance()), m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_ending && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_ending = true;
            QTimer::singleShot(0, this, [] { std::_Exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    bool m_ending = false;
};

} // namespace tl::app
