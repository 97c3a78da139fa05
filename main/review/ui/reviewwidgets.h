#pragma once

#include <QApplication>
#include <QHeaderView>
#include <QLatin1String>
#include <QTableView>

namespace tl::review {

// A control named as the language files name it.
template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The wait cursor while a long step runs.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// What a mouse event on a chart or grid was.
enum MouseKind { Press, Move, Release };

// The review's read-only grids: whole rows, one at a time.
inline QTableView *makeGrid(QWidget *parent, const char *name)
{
    auto *v = named(new QTableView(parent), name);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setTabKeyNavigation(false);                    // Tab leaves the grid; the arrow keys move in it
    v->horizontalHeader()->setSectionsMovable(false); // columns stay where they were designed
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->hide();
    return v;
}

} // namespace tl::review
