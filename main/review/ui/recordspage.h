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

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTableView;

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

class TrendReportRun;

// Page 1 of the review window (`Tab_Spo2Rec`): the patient's SpO2 records,
// the trend drawn over all of them with its analysis and report, the one-record
// chart, and the record export, import and delete. The window tells it who
// the patient is and whether it is the page on show; it tells the window when
// the patient's counts changed.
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
    const ChartNavigator &trend() const { return m_trendNav; }
    const ChartNavigator &record() const { return m_recordNav; }
    const Spo2PageSeries &series() const { return m_series; }
    charts::ChartGroup &trendGroup() { return m_trendGroup; }
    charts::ChartGroup &recordGroup() { return m_recordGroup; }
    const Split &split() const { return m_split; }
    TrendReportRun &trendReport() { return *m_trendReport; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTrendPanel();
    QWidget *buildRecordPanel();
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
    int currentRecordRow() const;
    void selectRecordRow(int row);
    QString timeText(TDateTime t) const;
    // The name the save dialogs propose: the patient, this page and the day.
    QString proposedName(const QDate &day) const;
    // The line under the trend that names records drawn from the previous
    // record's end; hidden when no records overlap.
    void showOverlaps(const LoadReport &report);
    QImage trendPicture(const QSize &size);
    bool noPatient() const { return patientListEmpty(); }

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    ReviewRepository m_repo;
    RecordListModel *m_records = nullptr;
    Split m_split;
    Spo2PageSeries m_series;
    ChartNavigator m_trendNav{ChartNavigator::Kind::Trend};
    ChartNavigator m_recordNav{ChartNavigator::Kind::Record};
    charts::ChartGroup m_trendGroup;
    charts::ChartGroup m_recordGroup;
    std::unique_ptr<TrendReportRun> m_trendReport;

    int m_loadedCureNo = 0;
    int m_recordCount = 0;
    int m_recordListLoads = 0;
    bool m_recordsAdded = false;
    bool m_trendTracking = false;
    bool m_recordTracking = false;
    bool m_trendDragging = false;
    bool m_recordDragging = false;
    bool m_recordCursorsShown = false;
    MsTime m_cursorReadTime = 0;
    platform::IFileDialogs *m_files = nullptr;

    QWidget *Panel_trend = nullptr, *Panel_Spo2PrR0 = nullptr;
    QTableView *DBGrid2 = nullptr;
    QLabel *lblSpo2CntT = nullptr, *lblSpo2Cnt = nullptr;
    QPushButton *SBtn_delSpo2 = nullptr, *SBtn_exportSpo2 = nullptr, *SBtn_importSpo2 = nullptr;
    QPushButton *SBtn_Spo2DM = nullptr, *SBtn_RestoreSpo2 = nullptr;
    QComboBox *Cbox_Time = nullptr, *Cbox_record = nullptr;
    QPushButton *BitBtn_prAZoomIn = nullptr, *BitBtn_prAZoomOut = nullptr;
    QPushButton *BitBtn_PrRZoomIn = nullptr, *BitBtn_PrRZoomOut = nullptr;
    QScrollBar *TimeBar = nullptr, *recordBar = nullptr;
    QPushButton *SBtn_Up = nullptr, *SBtn_Down = nullptr, *SBtn_Spo2ADraw = nullptr, *SBtn_Spo2APrt = nullptr;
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
};

} // namespace tl::review
