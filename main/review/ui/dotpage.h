#pragma once

#include "charts/model/sampleseries.h"
#include "charts/ui/chartview.h"
#include "review/chartwindow/chartwindow.h"
#include "review/report/bandreport.h"
#include "review/report/forms/reportfilling.h"
#include "review/reviewwindow/dotreadings.h"
#include "review/reviewwindow/reviewrepository.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTableView;

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
class IPrinters;
} // namespace tl::platform

namespace tl::review {

// Page 2 (spot checks) or page 3 (temperatures) of the review window: the
// patient's readings in a grid, a chart of them by row number in the grid's
// order with a cursor tied to the grid's row, a window of readings with zoom
// and scroll, delete, data management and the report. The two pages are one
// class: they differ in their tables, charts and names only.
class DotPage : public QWidget
{
    Q_OBJECT
public:
    DotPage(DotKind kind, core::AppGlobals &g, db::Database &db, platform::IMessages &messages,
            QWidget *parent = nullptr);

    // Set by the review window.
    std::function<int()> currentIndexNo; // 0: no patient
    std::function<bool()> patientListEmpty;
    std::function<QVariant(const QString &)> patientField; // a field of the patient row
    std::function<std::optional<InfoAllRow>()> countRow;   // the patient's count row
    std::function<void()> countsChanged;                   // InfoAllStale
    std::function<QString()> daysWord;                     // lblDays
    std::function<void()> dataManagement;                  // Form_BatAll
    std::function<bool()> dataManagementReady;             // whether the batch window exists
    std::function<void(report::ReportPages)> showReport;   // PreviewWin
    platform::IPrinters *printers = nullptr;

    // The handlers other windows call (the batch window after deleting).
    void LoadList(bool reload);
    void PlotChart();
    void WindowChange();
    void GridCellClick();
    void DeleteClick();
    void DataManagementClick();
    void PrintClick();
    void ZoomIn();
    void ZoomOut();
    // Page_recordChange the first time the page is shown for a patient.
    void enter();
    // A change of patient: the series are cleared and "all" is chosen.
    void reset();
    void fillWindowItems();
    void setTitles(const QStringList &titles);
    // Left-axis titles from the grid's column titles.
    void applyChartTitles();

    // State the tests and the batch window read.
    DotKind kind() const { return m_kind; }
    int count() const { return m_count; }
    const SpotWindow &window() const { return m_window; }
    int position() const;
    double cursorPos() const { return m_cursorPos; }
    const charts::SampleSeries &series() const { return m_values; }
    const charts::SampleSeries &pulseSeries() const { return m_pulse; }
    DotListModel *model() const { return m_model; }
    const QString &statement() const { return m_statement; }
    int currentRow() const;
    charts::ChartGroup &chartGroup() { return m_group; }
    // " " + the count title + " " + the count: the batch window's status bar.
    QString countStatus() const;
    // The report picture (1046 x 177) of the readings in view.
    QImage reportPicture();
    // The report's label values (header, times, statistics).
    report::LabelValues reportValues();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename F> void on(F &&f);
    QWidget *buildChartPanel();
    void scrollChange(int position);
    void cursorToRow(int x);
    void showRow();
    void putCursorOn(double value);
    void setBottom(double minimum, double maximum, double increment);
    void chartMouse(int kind, Qt::MouseButton button, int x);
    void titleClick(int section);
    void setTag(int tag);
    int tag() const;
    void selectRow(int row);
    void setButtons(bool enabled);
    void openGrid();
    void applyColumns();
    charts::ChartView *top() const { return m_charts.first(); }

    DotKind m_kind;
    core::AppGlobals &m_g;
    platform::IMessages &m_messages;
    DotRepository m_repo;
    DotListModel *m_model = nullptr;
    QString m_statement;
    SortState m_sort;
    charts::SampleSeries m_values; // SpO2 or temperature
    charts::SampleSeries m_pulse;  // spot checks only
    charts::ChartGroup m_group;
    QList<charts::ChartView *> m_charts;
    QStringList m_columnTitles; // the grid titles: the charts take theirs from them
    SpotWindow m_window;
    int m_count = 0;
    double m_cursorPos = 0;
    double m_cursorRead = 0;
    bool m_tracking = false;
    bool m_movingGrid = false;

    QTableView *m_grid = nullptr;
    QWidget *m_btnPanel = nullptr;
    QPushButton *m_del = nullptr, *m_dm = nullptr, *m_prt = nullptr;
    QLabel *m_cntT = nullptr, *m_cnt = nullptr, *m_scale = nullptr;
    QComboBox *m_box = nullptr;
    QPushButton *m_zoomIn = nullptr, *m_zoomOut = nullptr;
    QScrollBar *m_bar = nullptr;
};

} // namespace tl::review
