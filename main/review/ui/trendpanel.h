#pragma once

#include "review/reviewwindow/trenddata.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tl::analysis {
struct PatientRef;
}
namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
}

namespace tl::review {

class NavigatedChartPanel;

// The trend over all of a patient's records (`Panel_trend`, the lower part
// of the records page): the navigated charts with the page's split buttons
// in their bar and the line naming overlapping records under them, and
// beside them Draw, the report button and the event counts of the window on
// show, which it analyses whenever that window moves.
class TrendPanel : public QWidget
{
    Q_OBJECT
public:
    TrendPanel(core::AppGlobals &g, platform::IMessages &messages, Spo2PageSeries &series, QWidget *parent = nullptr);

    // Set by the page.
    std::function<analysis::PatientRef()> patient; // whose settings the analysis takes
    std::function<void()> drawClicked, reportClicked, upClicked, downClicked;

    NavigatedChartPanel &charts() const { return *m_charts; }
    void setDrawEnabled(bool enabled);
    // The window list, zoom, scroll bar and report button; disabled, the list
    // goes back to one hour.
    void setControlsEnabled(bool enabled);
    void showSplitButtons(bool up, bool down);
    bool upShown() const;
    bool downShown() const;

    // Empty view: the cursor at the left edge, no counts, no overlap line.
    void clearView();
    // The record list reloaded: nothing of the old trend stays drawn.
    void clearTrend();
    // Draws the records of rows from start to end on the twelve-hour window;
    // the files that could not be read are reported.
    LoadReport draw(const QString &dataDir, const QList<RecordRow> &rows, TDateTime start, TDateTime end);
    // The record starting at t brought into view with the cursor on it.
    void locate(MsTime t);
    // The four charts stacked as on the page, without the cursor.
    QImage picture(const QSize &size) const;

private:
    void FillSpo2Results();
    void clearResults();
    // The line under the trend that names records drawn from the previous
    // record's end; hidden when no records overlap.
    void showOverlaps(const LoadReport &report);

    core::AppGlobals &m_g;
    platform::IMessages &m_messages;
    Spo2PageSeries &m_series;
    NavigatedChartPanel *m_charts = nullptr;

    QPushButton *SBtn_Up = nullptr, *SBtn_Down = nullptr, *SBtn_Spo2ADraw = nullptr, *SBtn_Spo2APrt = nullptr;
    QLabel *lblOverlap = nullptr;
    QLabel *lblSeCnt = nullptr, *lblPeCnt = nullptr, *lblODIVal = nullptr;
};

} // namespace tl::review
