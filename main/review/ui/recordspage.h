#pragma once

#include "charts/ui/chartview.h"
#include "review/backup/recordlists.h"
#include "review/reviewwindow/chartnavigator.h"
#include "review/reviewwindow/gridmodels.h"
#include "review/reviewwindow/reviewrepository.h"
#include "review/reviewwindow/reviewstate.h"
#include "review/reviewwindow/trenddata.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace tl::analysis {
struct PatientRef;
}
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
class SystemPrintDialog;
} // namespace tl::report

namespace tl::review {

class RecordChartPanel;
class RecordListPanel;
class TrendPanel;
class TrendReportRun;

// Page 1 of the review window (`Tab_Spo2Rec`): the patient's SpO2 records
// (RecordListPanel), the one-record chart above the trend drawn over all of
// them (RecordChartPanel, TrendPanel), the trend's report, and the record
// export, import and delete. The page carries what passes between them: a
// record chosen in the list loads into the chart and is found in the trend,
// the trend's cursor moves the list, a drag on either chart gives it the
// larger share of the page. The window tells it who the patient is and
// whether it is the page on show; it tells the window when the patient's
// counts changed.
class RecordsPage : public QWidget
{
    Q_OBJECT
public:
    RecordsPage(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget *parent = nullptr);
    ~RecordsPage() override;

    // Set by the window.
    std::function<int()> currentIndexNo;                     // 0: no patient
    std::function<bool()> patientListEmpty;                  // no patient listed
    std::function<QVariant(const QString &)> patientField;   // a field of the patient row
    std::function<QString(int)> patientTitle;                // 0: the CaseID column's title, 1: the name's
    std::function<report::PatientHeaderRow()> patientHeader; // the report forms' patient lines
    std::function<bool()> shown;                             // this page is the window's current page
    std::function<void()> countsChanged;                     // page 0 reads the counts again when shown
    // From page 0 (the window loads the count row and turns to this page
    // without loading it twice): true; false when already past page 0.
    std::function<bool()> bringForward;
    std::function<void()> dataManagement; // the backup window
    std::function<void()> restoreRecords; // the restore window

    void setDesktop(platform::IFileDialogs &files, platform::IPrinters &printers,
                    report::SystemPrintDialog &printDialog);
    // The window's FormShow: the zoom lists in the user's language, the
    // trend cleared.
    void fillWindowItems();
    void setTexts(const QStringList &recordTitles);
    // A new patient: nothing of the previous one can be drawn or deleted.
    void patientChanged();
    // The page turned to (first time since the count row changed).
    void enter();
    void ClearTrendView();
    void FormResize();
    // Records stored by the restore window or the import.
    void recordsAdded(int cureNo);
    void recordsDeleted();
    std::vector<backup::Spo2RecordRow> backupRows();

    void LoadRecordList(bool reload);
    void DBGrid2CellClick();
    void SBtn_Spo2ADrawClick();
    void SBtn_delSpo2Click();
    void SBtn_UpClick();
    void SBtn_DownClick();
    void SBtn_Spo2APrtClick();
    void SBtn_exportSpo2Click();
    void SBtn_importSpo2Click();

    bool importAdded() const { return m_recordsAdded; }
    int recordCount() const { return m_recordCount; }
    int loadedCureNo() const { return m_loadedCureNo; }
    int recordListLoads() const { return m_recordListLoads; }
    const ChartNavigator &trend() const;
    const ChartNavigator &record() const;
    const Spo2PageSeries &series() const { return m_series; }
    charts::ChartGroup &trendGroup();
    charts::ChartGroup &recordGroup();
    const Split &split() const { return m_split; }
    TrendReportRun &trendReport() { return *m_trendReport; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void wirePanels();
    // The name the save dialogs propose: the patient, this page and the day.
    QString proposedName(const QDate &day) const;
    analysis::PatientRef patient() const;
    bool noPatient() const { return patientListEmpty(); }

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    ReviewRepository m_repo;
    Split m_split;
    Spo2PageSeries m_series;
    std::unique_ptr<TrendReportRun> m_trendReport;
    RecordListPanel *m_list = nullptr;
    RecordChartPanel *m_record = nullptr;
    TrendPanel *m_trend = nullptr;

    int m_loadedCureNo = 0;
    int m_recordCount = 0;
    int m_recordListLoads = 0;
    bool m_recordsAdded = false;
    platform::IFileDialogs *m_files = nullptr;
};

} // namespace tl::review
