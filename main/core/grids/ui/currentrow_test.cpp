// The row rule on a real table view: the window's hooks, the wheel taken or
// left to the grid, and the record kept across a re-sort.
#include "core/grids/ui/currentrow.h"

#include "wheel.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tl::grids;
using tl::testing::turnWheel;
using tl::testing::WheelTurn;

namespace {

// Forty records whose keys are 10, 20, ... in a grid that shows a few.
struct GridWindow {
    GridWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&elsewhere);
        layout->addWidget(&grid);
        grid.setModel(&model);
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.setSelectionMode(QAbstractItemView::SingleSelection);
        fill({});
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void fill(QList<int> keys)
    {
        if (keys.isEmpty())
            for (int k = 1; k <= 40; ++k)
                keys << 10 * k;
        model.clear();
        for (int k : keys)
            model.appendRow(new QStandardItem(QString::number(k)));
    }
    int keyAt(int row) const { return row >= 0 ? model.item(row)->text().toInt() : 0; }
    int currentKey() const { return keyAt(grid.currentIndex().row()); }
    int rowOf(int key) const
    {
        const auto found = model.findItems(QString::number(key));
        return found.isEmpty() ? -1 : found.first()->row();
    }

    QWidget window;
    QPushButton elsewhere;
    QTableView grid;
    QStandardItemModel model;
};

TEST(GridCurrentRow, TheWheelMovesOneRowAndTheGridDoesNotScrollByItself)
{
    GridWindow w;
    new CurrentRow(&w.grid, {});
    w.grid.selectRow(0);
    turnWheel(w.grid.viewport(), WheelTurn::TowardsUser);
    EXPECT_EQ(w.currentKey(), 20);
    EXPECT_EQ(w.grid.verticalScrollBar()->value(), 0);
    turnWheel(w.grid.viewport(), WheelTurn::AwayFromUser);
    turnWheel(w.grid.viewport(), WheelTurn::AwayFromUser);
    EXPECT_EQ(w.currentKey(), 10);
    EXPECT_FALSE(w.grid.hasFocus()); // unless the window asks for it
}

// The window's own way to count and show rows; nothing shown again at an
// end, nothing while the rule is off (the grid scrolls as it would), and the
// focus first where the window asks for it.
TEST(GridCurrentRow, TheWindowsHooksCountShowAndSwitchTheRule)
{
    GridWindow w;
    bool on = true;
    QList<int> shown;
    QList<bool> focusedWhenShown;
    CurrentRow::Hooks hooks;
    hooks.rowCount = [] { return 3; }; // the rows a lazily read list reaches
    hooks.makeCurrent = [&](int row) {
        shown << row;
        focusedWhenShown << w.grid.hasFocus();
        w.grid.selectRow(row);
    };
    hooks.enabled = [&] { return on; };
    hooks.takesFocus = true;
    new CurrentRow(&w.grid, hooks);
    w.elsewhere.setFocus();
    w.grid.selectRow(1);
    turnWheel(w.grid.viewport(), WheelTurn::TowardsUser);
    turnWheel(w.grid.viewport(), WheelTurn::TowardsUser); // the last of the three
    EXPECT_EQ(shown, QList<int>{2});
    EXPECT_EQ(focusedWhenShown, QList<bool>{true});
    on = false;
    turnWheel(w.grid.viewport(), WheelTurn::TowardsUser);
    EXPECT_EQ(shown, QList<int>{2});
    EXPECT_GT(w.grid.verticalScrollBar()->value(), 0);
}

TEST(GridCurrentRow, AReSortKeepsTheRecordOrGoesToTheFirstRow)
{
    GridWindow w;
    CurrentRow::Hooks hooks;
    hooks.currentKey = [&] { return w.currentKey(); };
    hooks.rowOf = [&](int key) { return w.rowOf(key); };
    auto *rows = new CurrentRow(&w.grid, hooks);
    const auto reversed = [&] {
        QList<int> keys;
        for (int r = w.model.rowCount() - 1; r >= 0; --r)
            keys << w.keyAt(r);
        w.fill(keys);
        return true;
    };
    w.grid.selectRow(2);
    rows->keepAcross(reversed);
    EXPECT_EQ(w.grid.currentIndex().row(), 37);
    EXPECT_EQ(w.currentKey(), 30);

    rows->keepAcross([] { return false; }); // not re-sorted: nothing moves
    EXPECT_EQ(w.currentKey(), 30);

    rows->keepAcross([&] {
        w.fill({40, 20, 10}); // 30 is gone
        return true;
    });
    EXPECT_EQ(w.grid.currentIndex().row(), 0);
}

} // namespace
