#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;

namespace tl::review {

// The record list of the maintenance windows (`ListV_Rec`): column 0 holds
// only the check box, the other columns the row's sub-items; several rows
// can be highlighted. Space ticks the current row.
class RecordListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit RecordListView(QWidget *parent = nullptr);

    // Column 0 (the check box) and then one column per caption.
    void setColumns(const QString &checkCaption, const QStringList &captions, const std::vector<int> &widths = {});
    void setRows(const std::vector<QStringList> &rows);
    int rowCount() const { return topLevelItemCount(); }
    QStringList subItems(int row) const;
    QString subItem(int row, int index) const;
    void setSubItem(int row, int index, const QString &text);

    std::vector<int> checkedRows() const;
    std::vector<int> selectedRows() const;
    bool isChecked(int row) const;
    void setAllChecked(bool checked);
    void setRowsChecked(const std::vector<int> &rows, bool checked);
    // Removes the rows whose sub-item 0 is one of the keys: walks from the
    // first row, removing a match and staying at its place, else stepping on.
    void removeRowsWithKeys(const QStringList &keys);

    // Runs `work` with the check-box column shrunk to width 0 and restores
    // its width afterwards (the pop-up menu actions on highlighted rows).
    template <typename F> void withCheckColumnHidden(F &&work)
    {
        const int width = columnWidth(0);
        setColumnWidth(0, 0);
        struct Restore {
            RecordListView *v;
            int w;
            ~Restore()
            {
                v->setColumnWidth(0, w);
                v->viewport()->update();
            }
        } restore{this, width};
        work();
    }
};

// The two-panel status bar of a maintenance window (light green).
class TwoPanelStatus
{
public:
    explicit TwoPanelStatus(QStatusBar *bar);
    void setPanel(int panel, const QString &text);
    QString panel(int panel) const;

private:
    QLabel *m_panels[2];
};

// Hourglass, list hidden and controls disabled while a long action runs;
// everything comes back when it ends, also by an error.
class BusyScope
{
public:
    BusyScope(QWidget *list, std::vector<QWidget *> controls);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QWidget *m_list;
    std::vector<QWidget *> m_controls;
    QPointer<QWidget> m_focus; // back where it was, not on whatever took it while disabled
};

} // namespace tl::review
