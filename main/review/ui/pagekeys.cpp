/*
 * Steps round the tab widget's pages to the next one that is visible and enabled, and binds
 * window-wide shortcuts to that step.
 */
#include "review/ui/pagekeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

namespace tl::review {

int nextShownPage(const QTabWidget *pages, int current, int direction)
{
    const int n = pages->count();
    for (int step = 1; step < n; ++step) {
        // Adding n keeps the index from going negative, as the C++ remainder takes the sign of the
        // dividend: with 4 pages, from page 0 backwards, -1 % 4 is -1, and (-1 + 4) % 4 is 3.
        const int i = ((current + direction * step) % n + n) % n;
        if (pages->isTabVisible(i) && pages->isTabEnabled(i))
            return i;
    }
    return current;
}

void installPageKeys(QTabWidget *pages)
{
    pages->tabBar()->setFocusPolicy(Qt::StrongFocus);
    const struct {
        QKeyCombination keys;
        int direction;
    } bindings[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    // Looked up once, so the tab widget must already sit in its final window.
    QWidget *window = pages->window();
    for (const auto &b : bindings) {
        auto *shortcut = new QShortcut(QKeySequence(b.keys), window);
        shortcut->setContext(Qt::WindowShortcut);
        const int direction = b.direction;
        QObject::connect(shortcut, &QShortcut::activated, pages, [pages, direction] {
            if (!pages->isEnabled())
                return; // a long work holds the pages
            pages->setCurrentIndex(nextShownPage(pages, pages->currentIndex(), direction));
        });
    }
}

} // namespace tl::review
