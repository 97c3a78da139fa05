#pragma once

#include <QObject>

#include <functional>

class QTableView;

namespace tl::grids {

// The current row of a read-only grid as the user moves it: one wheel notch
// over the grid moves it one row (rowAfterWheel) and the grid does not
// scroll by itself, and a re-sort (or a re-read) keeps the same record
// current, found by its key. The grids differ in how they count and show a
// row: those are the hooks. It lives as the grid's child and filters the
// grid's viewport.
class CurrentRow final : public QObject
{
public:
    struct Hooks {
        // The rows the wheel reaches; unset: the model's row count. A list
        // read as the grid comes to its rows counts the ones not read yet.
        std::function<int()> rowCount = {};
        // Makes a row current as the window does everywhere else (reading
        // the row first, filling a panel from it); unset: the grid selects
        // the row.
        std::function<void(int row)> makeCurrent = {};
        // The wheel rule holds only while this says so; otherwise the grid
        // gets the wheel as it would without the rule. Unset: always.
        std::function<bool()> enabled = {};
        // The record's key of the current row (0: none) and the row of a
        // key (-1: not listed); needed only by a window that keeps its record.
        std::function<int()> currentKey = {};
        std::function<int(int key)> rowOf = {};
        // A turn of the wheel gives the grid the focus, as a click would: for
        // a window that loads the record of a row the user moves to in the
        // grid while the grid has the focus.
        bool takesFocus = false;
    };

    CurrentRow(QTableView *grid, Hooks hooks);

    // Runs `reorder`, a re-sort or a re-read of the rows (false: the rows
    // stayed as they were), and makes the row of the record that was current
    // current again, or the first row when that record is no longer listed.
    void keepAcross(const std::function<bool()> &reorder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeCurrent(int row);

    QTableView *m_grid;
    Hooks m_hooks;
};

} // namespace tl::grids
