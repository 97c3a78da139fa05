/*
 * Implements the check-box record list on a QTreeWidget, a two-label status bar, and a scope
 * object that blocks the user interface during long work. Column 0 carries the tick alone, so
 * sub-item n lies in tree column n + 1 throughout. Ticks and highlighting are separate states,
 * read by checkedRows() and selectedRows(). setColumns() fixes the column count that subItems()
 * reads back, so it belongs before any reading of rows.
 */
#include "review/ui/recordlistview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

namespace tl::review {

RecordListView::RecordListView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListV_Rec"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // With this policy a right click emits customContextMenuRequested, and the owner of the list
    // builds the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

// `widths` leaves out the check-box column and may be shorter than `captions`: three captions with
// widths {100, 80} give four columns, of 72, 100, 80 and 140 pixels.
void RecordListView::setColumns(const QString &checkCaption, const QStringList &captions,
                                const std::vector<int> &widths)
{
    QStringList all{checkCaption};
    all += captions;
    setColumnCount(int(all.size()));
    setHeaderLabels(all);
    setColumnWidth(0, 72);
    for (int i = 0; i < int(captions.size()); ++i) {
        headerItem()->setTextAlignment(i + 1, Qt::AlignCenter);
        setColumnWidth(i + 1, size_t(i) < widths.size() ? widths[size_t(i)] : 140);
    }
}

void RecordListView::setRows(const std::vector<QStringList> &rows)
{
    // Deletes the old items and their ticks with them, so no item pointer may be kept across a
    // call.
    clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(rows.size()));
    for (const QStringList &row : rows) {
        auto *item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        for (int i = 0; i < int(row.size()); ++i) {
            item->setText(i + 1, row[i]);
            item->setTextAlignment(i + 1, Qt::AlignCenter);
        }
        items.append(item);
    }
    addTopLevelItems(items);
    // NoUpdate gives the keyboard a starting row without highlighting it, so selectedRows() is
    // still empty after a fill.
    if (!items.isEmpty())
        setCurrentItem(items.first(), 0, QItemSelectionModel::NoUpdate);
}

QStringList RecordListView::subItems(int row) const
{
    QStringList out;
    const QTreeWidgetItem *item = topLevelItem(row);
    // A row out of range yields a null item and so an empty list.
    for (int c = 1; item && c < columnCount(); ++c)
        out << item->text(c);
    return out;
}

QString RecordListView::subItem(int row, int index) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(index + 1) : QString();
}

void RecordListView::setSubItem(int row, int index, const QString &text)
{
    if (QTreeWidgetItem *item = topLevelItem(row))
        item->setText(index + 1, text);
}

std::vector<int> RecordListView::checkedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->checkState(0) == Qt::Checked)
            rows.push_back(i);
    return rows;
}

std::vector<int> RecordListView::selectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            rows.push_back(i);
    return rows;
}

bool RecordListView::isChecked(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void RecordListView::setAllChecked(bool checked)
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void RecordListView::setRowsChecked(const std::vector<int> &rows, bool checked)
{
    for (int r : rows)
        if (QTreeWidgetItem *item = topLevelItem(r))
            item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void RecordListView::removeRowsWithKeys(const QStringList &keys)
{
    int i = 0;
    while (i < topLevelItemCount()) {
        // takeTopLevelItem() hands over ownership, hence the delete. With rows A, B, B, C and key
        // B, index 1 is tested three times and A, C remain.
        if (keys.contains(topLevelItem(i)->text(1)))
            delete takeTopLevelItem(i);
        else
            ++i;
    }
}

TwoPanelStatus::TwoPanelStatus(QStatusBar *bar)
{
    bar->setSizeGripEnabled(false);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, QColor(232, 255, 232));
    bar->setPalette(p);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        // Panel 0 takes the spare width, panel 1 only what its text needs.
        bar->addWidget(m_panels[i], i == 0 ? 1 : 0);
    }
}

// Any number but 0 means the second panel, so the array index stays within its two entries.
void TwoPanelStatus::setPanel(int panel, const QString &text) { m_panels[panel == 0 ? 0 : 1]->setText(text); }

QString TwoPanelStatus::panel(int panel) const { return m_panels[panel == 0 ? 0 : 1]->text(); }

BusyScope::BusyScope(QWidget *list, std::vector<QWidget *> controls) : m_list(list), m_controls(std::move(controls))
{
    // Read first, because hiding the list or disabling a control can move the focus.
    m_focus = QApplication::focusWidget();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_list->hide();
    for (QWidget *w : m_controls)
        w->setEnabled(false);
}

BusyScope::~BusyScope()
{
    for (QWidget *w : m_controls)
        w->setEnabled(true);
    m_list->show();
    // Tested only after the controls are enabled and the list is shown, otherwise the old focus
    // widget could still count as disabled or hidden. The pointer is null if that widget was
    // deleted meanwhile.
    if (m_focus && m_focus->isEnabled() && m_focus->isVisible())
        m_focus->setFocus();
    QApplication::restoreOverrideCursor();
}

} // namespace tl::review

#include "moc_recordlistview.cpp"
