#pragma once

#include "review/analysis/dmeventtables.h"
#include "review/analysis/sleepviewrun.h"
#include "review/sleepview/sleepload.h"
#include "review/sleepview/sleepreport.h"
#include "review/sleepview/sleeprepository.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core
namespace tl::platform {
class IMessages;
class IPrinters;
} // namespace tl::platform

namespace tl::review {

class SleepChartPanel;

// Page 4 of the review window: the patient's sleep file list and the
// selection list, the sleep chart load, the eight charts with their window
// and cursor (SleepChartPanel), the analysis of the window on screen and the
// report run. Other windows hook in through the std::function members.
class SleepPage : public QWidget
{
    Q_OBJECT
public:
    SleepPage(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget *parent = nullptr);
    ~SleepPage() override;

    // Hooks of the neighbouring windows; each may be empty.
    std::function<void()> exportClicked;                                   // SBtn_exportSnu
    std::function<void()> toggleEventList;                                 // SBtn_snuGrid: show or close Form_snuEvent
    std::function<void()> closeEventList;                                  // every new load, window change and run
    std::function<void(const analysis::SleepViewAnalysis &)> analysisDone; // the event list's labels
    // SBtn_snorePrt after a report run: the chooser with the filled values
    // and the chart picture.
    std::function<void(const sleepview::SleepReportValues &, const QImage &)> reportRequested;
    std::function<void(bool)> setPageControlEnabled; // Page_record during a load
    std::function<void()> recordCountsChanged;       // InfoAll_Table was updated
    std::function<void()> dataManagement;            // SBtn_SnoreDM: the batch window over the file list
    void setPrinters(platform::IPrinters *printers) { m_printers = printers; }

    // The review window's patient (0: none) and its empty-list flag.
    void setPatient(int indexNo, const QString &caseId, const QString &name);
    void setPatientListEmpty(bool empty) { m_patientListEmpty = empty; }
    void FormShow();
    void applyTexts();

    // Operations of the page and of other windows.
    void LoadSleepList(bool rebuild);
    void LoadSleepSelection();
    void ClearSleepView();
    void ClearSleepResults();
    void LoadSleepCharts();
    void Timer_snuChtTimer();
    void SBtn_snuSelectClick();
    void SBtn_snuRemoveClick();
    void SBtn_SnoreDelClick();
    void DBGrid_snoreCellClick();
    void DBGrid_snuSelCellClick();
    void ShowSleepAt(TDateTime t);
    void MoveSleepCursor(TDateTime t);
    void RunSleepViewAnalysis(bool AnalysisFlag);
    void Sbtn_snuRefreshClick();
    void SBtn_snorePrtClick();
    void SBtn_snuGridClick();
    void SBtn_exportSnuClick();
    void SBtn_SnoreDMClick();
    // The file list read again with its rows' new marks, on the same row.
    void refreshFileList();
    // The file list's row of a recording becomes the current one.
    void selectSleepFile(int cureNo);

    // State the neighbouring windows and the tests read.
    const sleepview::SleepPageSeries &series() const { return m_series; }
    const sleepview::SleepSelection &selection() const { return m_sel; }
    const analysis::SleepViewAnalysis &lastRun() const { return m_run; }
    const sleepview::SleepReportValues &reportValues() const { return m_report; }
    bool Spo2ReportReady() const { return m_report.Spo2ReportReady; }
    int SleepFileCount() const { return m_fileCount; }
    int patientIndexNo() const { return m_indexNo; }
    const QString &patientCaseId() const { return m_caseId; }
    const QString &patientName() const { return m_name; }
    SleepChartPanel &chartPanel() { return *m_charts; }
    sleepview::SleepListModel &fileList() { return *m_files; }
    sleepview::SleepListModel &selectionList() { return *m_selected; }
    QTableView *fileGrid() const { return DBGrid_snore; }
    QImage reportPicture();

private:
    template <typename F> void on(F &&f);
    QWidget *buildLists();
    QWidget *buildButtons();
    void reloadFiles(int keepRow);
    int currentRow(QTableView *grid) const;
    void selectRow(QTableView *grid, int row);
    const sleepview::SleepRow *currentSelectedFile() const;
    void followCursor(MsTime t);
    void markCurrentFile();
    void windowChanged(bool withinSpan);
    bool canAnalyse() const;
    void setSummary(const sleepview::SleepSummaryTexts &t);
    QString stamp(TDateTime t) const;

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    platform::IPrinters *m_printers = nullptr;
    sleepview::SleepRepository m_repo;
    analysis::DmEventTables m_tables;
    sleepview::SleepPageSeries m_series;
    sleepview::SleepSelection m_sel;
    analysis::SleepViewAnalysis m_run;
    sleepview::SleepReportValues m_report;
    bool m_reportOk = false;
    sleepview::SleepListModel *m_files = nullptr;
    sleepview::SleepListModel *m_selected = nullptr;
    SleepChartPanel *m_charts = nullptr;
    QTimer *Timer_snuCht = nullptr;

    int m_indexNo = 0;
    QString m_caseId, m_name;
    bool m_patientListEmpty = true;
    int m_fileCount = 0;
    int m_lastCureNo = 0;
    bool m_movingRow = false;

    QTableView *DBGrid_snore = nullptr, *DBGrid_snuSel = nullptr;
    QLabel *lblSnoreCntT = nullptr, *lblSnoreCnt = nullptr, *lblSnuSel = nullptr, *lblSnuSelCnt = nullptr,
           *lblSnuDur = nullptr, *lblSnuDurV = nullptr;
    QPushButton *SBtn_snuSelect = nullptr, *SBtn_snuRemove = nullptr, *SBtn_SnoreDel = nullptr, *SBtn_snuDraw = nullptr;
    QPushButton *SBtn_SnoreDM = nullptr;
    QPushButton *Sbtn_snuRefresh = nullptr, *SBtn_snuGrid = nullptr, *SBtn_snorePrt = nullptr,
                *SBtn_exportSnu = nullptr;
    QLabel *lblSnuSeCnt = nullptr, *lblSnuOdiVal = nullptr, *lblSnuPeCnt = nullptr, *lblSnEvCnt = nullptr,
           *lblSnoreIV = nullptr, *lblHypEvCnt = nullptr, *lblHypIV = nullptr, *lblApnEvCnt = nullptr,
           *lblApnIV = nullptr, *lblAHIv = nullptr, *lblLrr = nullptr, *lblHrr = nullptr, *lblMrr = nullptr;
};

} // namespace tl::review
