#pragma once
// Acting inside a modal window from a test: the work runs from the window's
// own event loop, then the window is closed if it is still open.

#include <QDialog>
#include <QTimer>

namespace tl::testing {

template <typename F> void whileModal(QDialog &window, F work)
{
    QTimer::singleShot(0, &window, [&window, work] {
        work();
        if (window.isVisible())
            window.close();
    });
}

} // namespace tl::testing
