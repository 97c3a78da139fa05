/*
 * Takes wheel events from the grid's viewport before the grid sees them, while the rule is
 * enabled, and turns each into at most one row change; keepAcross restores the row after a
 * reorder. Both end in makeCurrent, where a hook may replace the grid's own selection.
 */
#include "core/grids/ui/currentrow.h"

#include "core/grids/rowmoves.h"

#include <QTableView>
#include <QWheelEvent>

namespace tl::grids {

CurrentRow::CurrentRow(QTableView *grid, Hooks hooks) : QObject(grid), m_grid(grid), m_hooks(std::move(hooks))
{
    grid->viewport()->installEventFilter(this);
}

void CurrentRow::keepAcross(const std::function<bool()> &reorder)
{
    // Read before reorder() runs, since afterwards the current row may hold another record or be
    // gone.
    const int key = m_hooks.currentKey ? m_hooks.currentKey() : 0;
    if (!reorder())
        return;
    const int row = m_hooks.rowOf ? m_hooks.rowOf(key) : -1;
    makeCurrent(row >= 0 ? row : 0);
}

bool CurrentRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_grid->viewport() || (m_hooks.enabled && !m_hooks.enabled()))
        return QObject::eventFilter(watched, event);
    const int rows = m_hooks.rowCount ? m_hooks.rowCount() : m_grid->model()->rowCount();
    if (m_hooks.takesFocus && rows > 0)
        m_grid->setFocus(); // first: the move below is then one the user made in the grid
    const int row =
        rowAfterWheel(m_grid->currentIndex().row(), rows, static_cast<QWheelEvent *>(event)->angleDelta().y());
    if (row >= 0)
        makeCurrent(row);
    // Consumed at the ends too, or the grid would scroll there.
    return true;
}

void CurrentRow::makeCurrent(int row)
{
    if (m_hooks.makeCurrent)
        m_hooks.makeCurrent(row);
    else
        m_grid->selectRow(row);
}

} // namespace tl::grids
