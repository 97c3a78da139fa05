#pragma once

#include "charts/ui/chartview.h"
#include "review/report/bandreport.h"
#include "review/reviewwindow/chartnavigator.h"
#include "review/reviewwindow/gridmodels.h"
#include "review/reviewwindow/reviewrepository.h"
#include "review/reviewwindow/reviewstate.h"
#include "review/reviewwindow/trenddata.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStandardItemModel;
class QStatusBar;
class QTabWidget;
class QTableView;
class QWidget;

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core
namespace tl::platform {
class IFileDialogs;
class IMessages;
class IPrinters;
} // namespace tl::platform
namespace tl::report {
struct PatientHeaderRow;
class PreviewWin;
class SystemPrintDialog;
} // namespace tl::report

namespace tl::review {

class DotPage;
class TrendReportRun;
class ReviewMaintenance;
struct BatchPage;
class SleepPage;
class SleepPageLinks;

// The review window `Form_Review`: page 0 lists the patients with their
// record counts and the search, page 1 the patient's SpO2 records with the
// trend over all of them and the one-record chart. The rules live in the
// review window library; every handler runs in the handler guard.
class TForm_Review : public QDialog
{
    Q_OBJECT
public:
    TForm_Review(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget *parent = nullptr);
    ~TForm_Review() override;

    // Opens the patient register on a patient (0: none); set by the program.
    std::function<void(int)> openPatient;

    // Pages 2 and 3 and the record export and import. The batch window
    // (Form_BatAll) for page 2 or 3 is opened through showBatchWindow, which
    // the review window sets to its own; while it is unset the data-management
    // buttons stay disabled. The file dialogs, printers and the preview
    // default to the system's.
    std::function<void(int page)> showBatchWindow;
    std::function<void(report::ReportPages)> showReport;
    void setDesktop(platform::IFileDialogs *files, platform::IPrinters *printers);
    DotPage *spotPage() const { return m_spotPage; }
    DotPage *tempPage() const { return m_tempPage; }
    void SBtn_exportSpo2Click();
    void SBtn_importSpo2Click();
    bool recordsAdded() const { return m_recordsAdded; }

    // Operations other windows call.
    // The patient register closed on patient `indexNo`: the list is run
    // again (the search too when the register changed patients) and that
    // patient made current.
    void patientRegisterClosed(int indexNo, bool registerChanged);
    void SBtn_ListClick();
    void SBtn_SearchClick();
    void LoadRecordList(bool reload);
    void DBGrid2CellClick();
    void SBtn_Spo2ADrawClick();
    void SBtn_delSpo2Click();
    void SBtn_refreshClick();
    void SBtn_UpClick();
    void SBtn_DownClick();
    // The trend's report button: the SpO2 reports of the visible range.
    void SBtn_Spo2APrtClick();
    TrendReportRun &trendReport() { return *m_trendReport; }

    // ---- record maintenance: the backup, restore and batch windows ----
    // The batch window over a page's list: the spot-check, temperature and
    // sleep pages call it from their data-management buttons.
    void openBatAll(BatchPage page);
    ReviewMaintenance &maintenance();
    void SBtn_Spo2DMClick();
    void SBtn_RestoreSpo2Click();

    // State the tests read.
    int patientCount() const { return m_patientCount; }
    int recordListCount() const { return m_recordCount; }
    int loadedCureNo() const { return m_loadedCureNo; }
    int recordListLoads() const { return m_recordListLoads; }
    const ChartNavigator &trend() const { return m_trendNav; }
    const ChartNavigator &record() const { return m_recordNav; }
    const Spo2PageSeries &series() const { return m_series; }
    charts::ChartGroup &trendGroup() { return m_trendGroup; }
    charts::ChartGroup &recordGroup() { return m_recordGroup; }
    report::PreviewWin *preview() const { return m_preview.get(); }
    const Split &split() const { return m_split; }
    // Page 4, the sleep view (its own widget; other windows hook into it).
    SleepPage *sleepPage() const { return m_sleepPage; }
    // Its export, event list, batch window and printers.
    SleepPageLinks &sleepLinks() { return *m_sleepLinks; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename F> void on(F &&f);
    void buildPage0();
    void buildPage1();
    QWidget *buildTrendPanel();
    QWidget *buildRecordPanel();
    void LoadReviewTexts();
    void FormShow();
    void FormResize();
    void LoadPatientList();
    void runPatientQuery(const PatientStatement &st);
    void DS_PatiDataChange();
    void openCountRow(int indexNo);
    void DS_InfoAllDataChange();
    void Page_recordChange(int page);
    void ClearTrendView();
    void setTrendControlsEnabled(bool enabled);
    void Cbox_TimeChange();
    void TimeBarChange(int position);
    void applyTrendView();
    void trendMouse(int kind, Qt::MouseButton button, int x);
    void TrendCursorReadout(int x);
    void trendKey(int x);
    void recordKey(int x);
    void LocateRecordInTrend();
    void FillSpo2Results();
    void Cbox_recordChange();
    void recordBarChange(int position);
    void applyRecordView();
    void recordMouse(int kind, Qt::MouseButton button, int x);
    void RecordCursorReadout(int x);
    void zoom(QComboBox *box, int delta);
    int currentPatientRow() const;
    int currentRecordRow() const;
    void selectRecordRow(int row);
    QString timeText(TDateTime t) const;
    // The line under the trend that names records drawn from the previous
    // record's end; hidden when no records overlap.
    void showOverlaps(const LoadReport &report);
    void buildMaintenanceButtons(QWidget *parent, QLayout *layout);
    void Spo2RecordsAdded(int cureNo);
    void buildDotPages();
    void openDotBatch(DotPage *page);
    void openPreview(report::ReportPages pages);

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    ReviewRepository m_repo;
    PatientListModel *m_pati = nullptr;
    QStandardItemModel *m_info = nullptr;
    RecordListModel *m_records = nullptr;
    PageLoads m_pages;
    Split m_split;
    Spo2PageSeries m_series;
    ChartNavigator m_trendNav{ChartNavigator::Kind::Trend};
    ChartNavigator m_recordNav{ChartNavigator::Kind::Record};
    charts::ChartGroup m_trendGroup;
    charts::ChartGroup m_recordGroup;

    bool m_patientListEmpty = true;
    int m_patientCount = 0;
    int m_currentIndexNo = 0;
    int m_loadedCureNo = 0;
    int m_recordCount = 0;
    int m_recordListLoads = 0;
    bool m_infoAllStale = false;
    bool m_patiCellClicked = false;
    bool m_trendTracking = false;
    bool m_recordTracking = false;
    bool m_trendDragging = false;
    bool m_recordDragging = false;
    bool m_recordCursorsShown = false;
    MsTime m_cursorReadTime = 0;
    QString m_refInfo;
    QString m_refreshOk;
    QStringList m_patientTitles;

    // Page 0.
    QTabWidget *Page_record = nullptr;
    QStatusBar *StBar_info = nullptr;
    QTableView *DBGrid_Info = nullptr;
    QPushButton *SBtn_refresh = nullptr, *SBtn_Quit = nullptr;
    QGroupBox *GBox_user = nullptr, *GBox_search = nullptr;
    QTableView *DBGrid1 = nullptr;
    QLabel *lblField = nullptr, *lblPatiCntT = nullptr, *lblPatiCntV = nullptr;
    QComboBox *CBox_qry = nullptr;
    QLineEdit *Edit_value = nullptr;
    QPushButton *SBtn_Search = nullptr, *SBtn_List = nullptr, *SBtn_file = nullptr;
    // Page 1.
    QWidget *Tab_Spo2Rec = nullptr, *Panel_trend = nullptr, *Panel_Spo2PrR0 = nullptr;
    QTableView *DBGrid2 = nullptr;
    QLabel *lblSpo2CntT = nullptr, *lblSpo2Cnt = nullptr;
    QPushButton *SBtn_delSpo2 = nullptr;
    QComboBox *Cbox_Time = nullptr, *Cbox_record = nullptr;
    QPushButton *BitBtn_prAZoomIn = nullptr, *BitBtn_prAZoomOut = nullptr;
    QPushButton *BitBtn_PrRZoomIn = nullptr, *BitBtn_PrRZoomOut = nullptr;
    QScrollBar *TimeBar = nullptr, *recordBar = nullptr;
    QPushButton *SBtn_Up = nullptr, *SBtn_Down = nullptr, *SBtn_Spo2ADraw = nullptr;
    QLabel *lblOverlap = nullptr;
    QLabel *lblDateSpo2Val = nullptr, *lblSpo2 = nullptr, *lblSpo2Val = nullptr, *lblPr = nullptr, *lblPrVal = nullptr;
    QLabel *lblScaleSpo2A = nullptr, *lblScaleSpo2R = nullptr;
    QGroupBox *GBox_SePe = nullptr;
    QLabel *lblSeCntT = nullptr, *lblSeCnt = nullptr, *lblPeCntT = nullptr, *lblPeCnt = nullptr, *lblODIT = nullptr,
           *lblODIVal = nullptr;
    QLabel *lbl_trendTimeValue = nullptr, *Lab_Spo2 = nullptr, *Lab_Spo2Val = nullptr, *Lab_Pr = nullptr,
           *Lab_PrVal = nullptr, *lblMode = nullptr, *lblMode_Name = nullptr, *lblIntv = nullptr, *lblIntvVal = nullptr;
    charts::ChartView *Chart1 = nullptr, *Chart_se = nullptr, *Chart_pe = nullptr, *Chart2 = nullptr;
    charts::ChartView *Chart3 = nullptr, *Chart4 = nullptr, *Chart5 = nullptr, *Chart6 = nullptr;

    // The trend's report.
    QPushButton *SBtn_Spo2APrt = nullptr;
    std::unique_ptr<TrendReportRun> m_trendReport;
    QImage trendPicture(const QSize &size);
    report::PatientHeaderRow patientHeader(int row) const;
    // Record maintenance.
    std::unique_ptr<ReviewMaintenance> m_maintenance;
    QPushButton *SBtn_Spo2DM = nullptr, *SBtn_RestoreSpo2 = nullptr;
    // Pages 2 and 3, record export and import.
    QPushButton *SBtn_exportSpo2 = nullptr, *SBtn_importSpo2 = nullptr;
    DotPage *m_spotPage = nullptr;
    DotPage *m_tempPage = nullptr;
    bool m_recordsAdded = false;
    std::unique_ptr<platform::IFileDialogs> m_systemFiles;
    std::unique_ptr<platform::IPrinters> m_systemPrinters;
    platform::IFileDialogs *m_files = nullptr;
    platform::IPrinters *m_printers = nullptr;
    std::unique_ptr<report::SystemPrintDialog> m_printDialog;
    std::unique_ptr<report::PreviewWin> m_preview;
    // Page 4.
    SleepPage *m_sleepPage = nullptr;
    void buildSleepPage();
    std::unique_ptr<SleepPageLinks> m_sleepLinks;
};

} // namespace tl::review
