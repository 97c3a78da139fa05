#pragma once
// Driving windows by the keyboard alone from a test, as a clinician would:
// Tab to a control by its name, press keys on whatever has the focus, work
// inside the modal windows the keys open, and take a picture of a window on
// the way (with TL_SCREENSHOT_DIR set).

#include "screenpictures.h"

#include <QApplication>
#include <QDialog>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace tl::testing {

inline QWidget *focus() { return QApplication::focusWidget(); }

inline void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(focus(), k, m); }

// Presses the keys one after another on whatever has the focus then.
inline void keys(std::initializer_list<Qt::Key> list)
{
    for (Qt::Key k : list) {
        QWidget *target = focus();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k);
    }
}

// Tab until the control of that name has the focus (at most a window's worth).
inline bool tabTo(const char *name)
{
    QStringList path;
    for (int i = 0; i < 80; ++i) {
        if (focus() && focus()->objectName() == QLatin1String(name))
            return true;
        path << (focus() ? focus()->objectName() : QStringLiteral("(none)"));
        QTest::keyClick(focus(), Qt::Key_Tab);
    }
    ADD_FAILURE() << "Tab never reached " << name << " by " << path.join(QLatin1Char(' ')).toStdString();
    return false;
}

// Moves the grid's current row by Up and Down to the row whose `column`
// shows `text`.
inline bool rowTo(QTableView *grid, int column, const QString &text)
{
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i <= grid->model()->rowCount(); ++i) {
        if (grid->model()->index(grid->currentIndex().row(), column).data().toString() == text)
            return true;
        QTest::keyClick(grid, Qt::Key_Down);
    }
    ADD_FAILURE() << "no row shows " << text.toStdString();
    return false;
}

// With TL_SCREENSHOT_DIR set, a picture of the window as the keys left it.
inline void picture(QWidget *w, const QString &name)
{
    if (const QByteArray folder = qgetenv("TL_SCREENSHOT_DIR"); !folder.isEmpty())
        savePicture(w, QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Gives the window the keyboard, as a window manager would on a desktop
// (offscreen, or Xvfb without a window manager, nobody else does).
inline bool activate(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Presses a key that opens a modal window, and works in it from its own
// loop; the keys must close it. Then the opener has the keyboard again.
inline void inModal(Qt::Key opener, const std::function<void(QDialog &)> &work)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(activate(dialog)); // the window manager's part
        ran = true;
        work(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the keys did not close " << dialog->objectName().toStdString();
            dialog->close();
        }
    });
    QWidget *window = QApplication::activeWindow();
    key(opener);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(activate(window)); // back to the opener, as on a desktop
}

// Runs the work once a modal window of that name is up (opened by a timer
// rather than by a key), from the window's own loop; the keys must close
// it. The watch ends with `owner`; `ran`, when given, tells that it ran.
inline void whenModal(QObject *owner, const QString &name, const std::function<void(QDialog &)> &work,
                      bool *ran = nullptr)
{
    auto *poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, [poll, name, work, ran] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name)
            return;
        poll->stop();
        poll->deleteLater();
        if (ran)
            *ran = true;
        if (!activate(dialog))
            ADD_FAILURE() << "no keyboard for " << name.toStdString();
        else
            work(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the keys did not close " << name.toStdString();
            dialog->close();
        }
    });
    poll->start(20);
}

} // namespace tl::testing
