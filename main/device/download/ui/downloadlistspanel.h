#pragma once

// The download window's left side: the device list, the record-type list
// and the three entry lists (continuous records, SpO2 spot checks,
// temperatures) with their tick boxes. A thin panel over DownloadSelection,
// which holds the tick rules, and over the rows the file-mode and link-mode
// controllers produce; the window only asks it what is ticked.

#include "device/download/recordlist.h"
#include "device/downloadlists/downloadselection.h"
#include "device/downloadmodes/filemode.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace tl::downloadui {

// Every column at least as wide as its title and its texts.
void fitColumns(QTableView *view);

class DownloadListsPanel : public QWidget
{
public:
    // Every handler of the panel runs through `guard`, which shows an error
    // it raises and leaves the window usable.
    using Guard = std::function<void(const std::function<void()> &)>;
    DownloadListsPanel(Guard guard, QWidget *parent);

    // The lists emptied and every tick cleared, scrolled back to their tick
    // column.
    void clear();
    // The layout a run starts with: one device, the record list only.
    void resetLayout();
    // The rows of a file (or of the sleep screener's recordings), with the
    // devices and types of a multi-device file.
    void showRows(const downloadmodes::ListingRows &rows);
    // A record the linked device listed. Rows ticked while the listing goes
    // on stay ticked; a record without a valid start time cannot be ticked.
    void appendRecord(const download::RecordListRow &row);
    // The device and type lists shown, as for a multi-device file.
    void showMultiDevice(bool sleepScreener);
    // The device selection and the counts of ticked entries, into the boxes.
    void recountAll();
    // While a save runs, nothing can be ticked.
    void setLocked(bool locked);
    // Every column at least as wide as its title and its texts.
    void fit();
    // The spot-check and temperature lists' menus say what the record
    // list's say.
    void copyMenuTexts();

    int recordCount() const;
    bool spotTabsShown() const;
    QString typeTitle(int type) const;
    // Numbers of the ticked records that can be stored.
    QList<int> tickedRecordNumbers() const;
    // The continuous list's ticks, row by row.
    QList<bool> recordTicks() const;
    const QStringList &idOrder() const { return m_idOrder; }
    downloadlists::DownloadSelection &selection() { return m_selection; }
    const downloadlists::DownloadSelection &selection() const { return m_selection; }

    // Ticks row `row` of a list (as a click on its box).
    void tickRow(int type, int row, bool ticked);
    void tickId(int row, bool ticked);
    QStandardItemModel *listModel(int type) const { return m_lists[size_t(type)]; }
    QStandardItemModel *idModel() const { return m_ids; }
    QStandardItemModel *typeModel() const { return m_types; }

    QGroupBox *GBox_idList = nullptr;
    QGroupBox *GBox_recList = nullptr;
    QCheckBox *chkIdAll = nullptr;
    QCheckBox *chkRecAll = nullptr;
    QCheckBox *chkSpo2Cont = nullptr;
    QCheckBox *chkSpo2 = nullptr;
    QCheckBox *chkTemp = nullptr;
    QTableView *ListViewId = nullptr;
    QTableView *ListView2 = nullptr;
    QTableView *ListView1 = nullptr;
    QTableView *ListViewSpo2 = nullptr;
    QTableView *ListViewTemp = nullptr;
    QTabWidget *pageCtrl_Record = nullptr;
    QWidget *tabSpo2Cont = nullptr;
    QWidget *tabSpo2 = nullptr;
    QWidget *tabTemp = nullptr;
    QLabel *Panel_noData = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void showContinuousColumns(bool sleepScreener, bool multiDevice);
    void listChanged(int type);
    void idsChanged();
    void syncChecks();
    void chkTypeClick(int type);
    void chkRecAllClick();
    void chkIdAllClick();
    void tickHighlighted(QTableView *view, bool ticked);
    QList<QTableView *> views() const;

    Guard m_guard;
    bool m_syncing = false; // the boxes follow the selection: no handlers
    // Rows of the record list that cannot be ticked (no valid start time).
    QSet<int> m_untickable;
    QStringList m_idOrder; // the device list's identifiers, in its order
    downloadlists::DownloadSelection m_selection;
    std::array<QStandardItemModel *, downloadlists::kTypeCount> m_lists{};
    QStandardItemModel *m_ids = nullptr;
    QStandardItemModel *m_types = nullptr;
};

} // namespace tl::downloadui
