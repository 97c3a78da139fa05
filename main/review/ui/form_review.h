#pragma once

#include "review/report/bandreport.h"
#include "review/reviewwindow/gridmodels.h"
#include "review/reviewwindow/reviewrepository.h"
#include "review/reviewwindow/reviewstate.h"
#include "review/ui/recordspage.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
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
// record counts and the search; the other pages are their own classes (page 1
// the SpO2 records with the trend, 2 and 3 the spot checks and temperatures,
// 4 the sleep view), which the window tells who the patient is. The rules
// live in the review window library; every handler runs in the handler guard.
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
    void SBtn_exportSpo2Click() { m_recordsPage->SBtn_exportSpo2Click(); }
    void SBtn_importSpo2Click() { m_recordsPage->SBtn_importSpo2Click(); }
    bool recordsAdded() const { return m_recordsPage->importAdded(); }

    // Operations other windows call.
    // The patient register closed on patient `indexNo`: the list is run
    // again (the search too when the register changed patients) and that
    // patient made current.
    void patientRegisterClosed(int indexNo, bool registerChanged);
    void SBtn_ListClick();
    void SBtn_SearchClick();
    void SBtn_refreshClick();
    // Page 1, the SpO2 records (its own widget).
    RecordsPage *recordsPage() const { return m_recordsPage; }
    void LoadRecordList(bool reload) { m_recordsPage->LoadRecordList(reload); }
    void DBGrid2CellClick() { m_recordsPage->DBGrid2CellClick(); }
    void SBtn_Spo2ADrawClick() { m_recordsPage->SBtn_Spo2ADrawClick(); }
    void SBtn_delSpo2Click() { m_recordsPage->SBtn_delSpo2Click(); }
    void SBtn_UpClick() { m_recordsPage->SBtn_UpClick(); }
    void SBtn_DownClick() { m_recordsPage->SBtn_DownClick(); }
    // The trend's report button: the SpO2 reports of the visible range.
    void SBtn_Spo2APrtClick() { m_recordsPage->SBtn_Spo2APrtClick(); }
    TrendReportRun &trendReport() { return m_recordsPage->trendReport(); }

    // ---- record maintenance: the backup, restore and batch windows ----
    // The batch window over a page's list: the spot-check, temperature and
    // sleep pages call it from their data-management buttons.
    void openBatAll(BatchPage page);
    ReviewMaintenance &maintenance();
    void SBtn_Spo2DMClick();
    void SBtn_RestoreSpo2Click();

    // State the tests read.
    int patientCount() const { return m_patientCount; }
    int recordListCount() const { return m_recordsPage->recordCount(); }
    int loadedCureNo() const { return m_recordsPage->loadedCureNo(); }
    int recordListLoads() const { return m_recordsPage->recordListLoads(); }
    const ChartNavigator &trend() const { return m_recordsPage->trend(); }
    const ChartNavigator &record() const { return m_recordsPage->record(); }
    const Spo2PageSeries &series() const { return m_recordsPage->series(); }
    charts::ChartGroup &trendGroup() { return m_recordsPage->trendGroup(); }
    charts::ChartGroup &recordGroup() { return m_recordsPage->recordGroup(); }
    report::PreviewWin *preview() const { return m_preview.get(); }
    const Split &split() const { return m_recordsPage->split(); }
    // Page 4, the sleep view (its own widget; other windows hook into it).
    SleepPage *sleepPage() const { return m_sleepPage; }
    // Its export, event list, batch window and printers.
    SleepPageLinks &sleepLinks() { return *m_sleepLinks; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    template <typename F> void on(F &&f);
    void buildPage0();
    void buildRecordsPage();
    void LoadReviewTexts();
    void FormShow();
    void LoadPatientList();
    void runPatientQuery(const PatientStatement &st);
    void DS_PatiDataChange();
    void openCountRow(int indexNo);
    void DS_InfoAllDataChange();
    void Page_recordChange(int page);
    int currentPatientRow() const;
    void buildDotPages();
    void openDotBatch(DotPage *page);
    void openPreview(report::ReportPages pages);

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    ReviewRepository m_repo;
    PatientListModel *m_pati = nullptr;
    QStandardItemModel *m_info = nullptr;
    PageLoads m_pages;

    bool m_patientListEmpty = true;
    int m_patientCount = 0;
    int m_currentIndexNo = 0;
    bool m_infoAllStale = false;
    bool m_patiCellClicked = false;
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
    RecordsPage *m_recordsPage = nullptr;
    report::PatientHeaderRow patientHeader(int row) const;
    // Record maintenance.
    std::unique_ptr<ReviewMaintenance> m_maintenance;
    // Pages 2 and 3.
    DotPage *m_spotPage = nullptr;
    DotPage *m_tempPage = nullptr;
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
