/*
 * Runs one plan through WidgetTextSink on a small window and reads the results back from the
 * widgets, with at least one target for each kind of change.
 */
#include "core/texts/ui/widgettextsink.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

using namespace tl::core;

TEST(WidgetTextSink, WritesByObjectName)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Form_X"));
    auto *label = new QLabel(&window);
    label->setObjectName(QStringLiteral("Label3"));
    auto *button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("Btn_ok"));
    auto *tabs = new QTabWidget(&window);
    // The page needs no parent here, since addTab takes it over and moves it into the tab widget.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Tab_SE"));
    tabs->addTab(page, QStringLiteral("design"));
    auto *grid = new QTableView(&window);
    grid->setObjectName(QStringLiteral("DBGrid_pati"));
    // Three columns and no rows are enough for header titles and widths. The view does not own the
    // model.
    QStandardItemModel model(0, 3);
    grid->setModel(&model);
    auto *combo = new QComboBox(&window);
    combo->setObjectName(QStringLiteral("CBox_qry"));

    WidgetTextSink sink(&window);
    const TextPlan plan{
        TextOp::caption(QStringLiteral("Form_X"), QStringLiteral("Title")),
        TextOp::caption(QStringLiteral("Label3"), QStringLiteral("Three")),
        TextOp::caption(QStringLiteral("Btn_ok"), QStringLiteral("OK")),
        TextOp::hint(QStringLiteral("Btn_ok"), QStringLiteral("OK")),
        TextOp::caption(QStringLiteral("Tab_SE"), QStringLiteral("SpO2")),
        TextOp::columnTitle(QStringLiteral("DBGrid_pati"), 1, QStringLiteral("Name")),
        TextOp::columnWidth(QStringLiteral("DBGrid_pati"), 1, 77),
        TextOp::caption(QStringLiteral("NoSuchThing"), QStringLiteral("x")),
        TextOp::itemList(QStringLiteral("CBox_qry"), {QStringLiteral("Name"), QStringLiteral("ID")}, 1)};
    // NoSuchThing is in the plan to show that an unknown name is passed over and the operation
    // after it still runs.
    applyTexts(plan, sink);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(label->text(), QStringLiteral("Three"));
    EXPECT_EQ(button->text(), QStringLiteral("OK"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("OK"));
    // The page's caption replaces the tab's first text, design, instead of becoming a window
    // title.
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("SpO2"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(grid->columnWidth(1), 77);
    EXPECT_EQ(combo->count(), 2);
    // Index 1 is not the one a freshly filled list starts on, so this shows that the selection was
    // applied.
    EXPECT_EQ(combo->currentIndex(), 1);
}
