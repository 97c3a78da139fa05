#pragma once

#include <QCoreApplication>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>

namespace tl::testing {

// One notch of the mouse wheel: towards the user is down a list.
enum class WheelTurn { TowardsUser = -120, AwayFromUser = 120 };

// Turns the wheel over the middle of a widget (a grid's viewport) as the
// window system reports it.
inline void turnWheel(QWidget *over, WheelTurn turn)
{
    const QPointF at = QRectF(over->rect()).center();
    QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, int(turn)), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &e);
}

} // namespace tl::testing
