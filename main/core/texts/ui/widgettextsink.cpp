/*
 * Applies caption, hint, grid and list changes to live Qt widgets. Each setter looks its target up
 * by object name through find() and then acts according to the type that a cast reveals. A name
 * that is not found, or an object of a type the setter does not handle, leaves the window
 * unchanged.
 */
#include "core/texts/ui/widgettextsink.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

namespace tl::core {
namespace {

// The tab widget and index of a page, when the widget is one.
QTabWidget *tabOfPage(QWidget *w, int *index)
{
    // QTabWidget keeps its pages inside an internal QStackedWidget, so the tab widget is the
    // page's grandparent. A null parent passes through the casts as null.
    auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(w);
    return *index >= 0 ? tabs : nullptr;
}

} // namespace

WidgetTextSink::WidgetTextSink(QWidget *root) : m_root(root) { }

QObject *WidgetTextSink::find(const QString &object) const
{
    if (!m_root)
        return nullptr;
    // findChild searches only below m_root, so the window's own name is compared first.
    if (m_root->objectName() == object)
        return m_root;
    return m_root->findChild<QObject *>(object);
}

void WidgetTextSink::setCaption(const QString &object, const QString &text)
{
    QObject *o = find(object);
    if (!o)
        return;
    // The window is tested first, whatever its class. Labels, buttons, group boxes and menus are
    // widgets too, so the plain QWidget branch has to stay last.
    if (o == m_root) {
        m_root->setWindowTitle(text);
    } else if (auto *label = qobject_cast<QLabel *>(o)) {
        label->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(o)) {
        button->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(o)) {
        group->setTitle(text);
    } else if (auto *action = qobject_cast<QAction *>(o)) {
        action->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(o)) {
        menu->setTitle(text);
    } else if (auto *w = qobject_cast<QWidget *>(o)) {
        int index = -1;
        if (QTabWidget *tabs = tabOfPage(w, &index))
            tabs->setTabText(index, text);
        else
            w->setWindowTitle(text);
    }
}

void WidgetTextSink::setHint(const QString &object, const QString &text)
{
    QObject *o = find(object);
    if (auto *w = qobject_cast<QWidget *>(o))
        w->setToolTip(text);
    else if (auto *action = qobject_cast<QAction *>(o))
        action->setToolTip(text);
}

void WidgetTextSink::setColumnTitle(const QString &grid, int column, const QString &text)
{
    auto *view = qobject_cast<QTableView *>(find(grid));
    // Header texts belong to the model and not to the view, so a grid without a model is skipped.
    if (view && view->model())
        view->model()->setHeaderData(column, Qt::Horizontal, text);
}

void WidgetTextSink::setColumnWidth(const QString &grid, int column, int width)
{
    if (auto *view = qobject_cast<QTableView *>(find(grid)))
        view->setColumnWidth(column, width);
}

void WidgetTextSink::setItems(const QString &object, const QStringList &items, int selected)
{
    auto *combo = qobject_cast<QComboBox *>(find(object));
    if (!combo)
        return;
    // Refilling the list changes the current index, which would otherwise run the handlers
    // connected to the combo box.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    if (selected >= 0 && selected < combo->count())
        combo->setCurrentIndex(selected);
}

} // namespace tl::core
