#pragma once

#include "review/backup/recordlists.h"
#include "review/maintenance/maintenance.h"
#include "review/maintenance/maintenancetexts.h"
#include "review/ui/maintenancedialog.h"

#include <functional>

namespace tl::review {

class TForm_Restore;

// What a review page hands the batch window: its list (columns copied from
// the page's grid, rows with the CureNo first), the patient, and what the
// page does after a change.
struct BatchPage {
    maintenance::ReviewPage page = maintenance::ReviewPage::Other;
    QString caption; // the page's tab caption
    std::vector<backup::ListColumn> columns;
    std::vector<QStringList> rows;
    QString countText; // status panel 1
    int indexNo = 0;
    maintenance::ListCsvHeader patient;

    // After a delete: the page's list reload, chart cursor and grid click.
    std::function<void()> recordsDeleted;
    // The sleep page: LoadSleepSelection and ClearSleepView.
    std::function<void()> sleepSelectionChanged;
    // The sleep page: its grid and query refreshed after a charted change.
    std::function<void()> sleepGridRefresh;
    // The sleep page: LoadSleepList with reload, the last recording restored selected.
    std::function<void(int lastCureNo)> sleepRestored;
};

// `Form_BatAll`: the batch window of the spot-check, temperature and sleep
// pages. CSV export of the list and deletes on every page; on the sleep page
// also the sleep backup (.snu / .ppg), its reading for Form_Restore, and the
// charted marks.
class TForm_BatAll : public MaintenanceDialog
{
    Q_OBJECT
public:
    TForm_BatAll(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, platform::IFileDialogs &dialogs,
                 TForm_Restore &restore, QWidget *parent = nullptr);

    void fill(BatchPage page);
    bool chartedChanged() const { return m_chartedChanged; }

    void SBtn_BackupClick();
    void SBtn_DeleteClick();
    void N_DelClick();
    void SBtn_chartClick();
    void SBtn_unchartClick();
    void N_ChartClick();
    void N_UnchartClick();
    void SBtn_RestoreClick();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    bool sleep() const { return m_page.page == maintenance::ReviewPage::Sleep; }
    void ExportListCsv();
    void BackupSnoreRecords();
    void DeleteRecords(const std::vector<int> &rows);
    void SetSnoreCharted(const std::vector<int> &rows, bool charted);
    void sleepSelectionReload();

    TForm_Restore &m_restore;
    BatchPage m_page;
    bool m_chartedChanged = false;
    maintenance::BatAllTexts m_texts;
    QPushButton *SBtn_chart = nullptr, *SBtn_unchart = nullptr, *SBtn_Backup = nullptr, *SBtn_Restore = nullptr,
                *SBtn_Delete = nullptr, *SBtn_Quit = nullptr;
    QWidget *Panel_Btn = nullptr;
    QAction *N_Del = nullptr, *sep3 = nullptr, *N_Chart = nullptr, *N_Unchart = nullptr;
};

} // namespace tl::review
