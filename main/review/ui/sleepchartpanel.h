#pragma once

#include "charts/ui/chartview.h"
#include "review/sleepview/sleepload.h"
#include "review/sleepview/sleepnav.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
}

namespace tl::review {

// The chart side of the sleep page: eight stacked charts over the page's
// series with one cursor, the width list, zoom, scroll bar and position
// edit, the two file markers, the read-outs and the progress panel. The
// window and read-out rules live in the sleep view library.
class SleepChartPanel : public QWidget
{
    Q_OBJECT
public:
    SleepChartPanel(core::AppGlobals &g, platform::IMessages &messages, sleepview::SleepPageSeries &series,
                    QWidget *parent = nullptr);

    // The page: the cursor stands on a time (the file lists follow it), the
    // window changed (results belong to the old one), a drag ended.
    std::function<void(MsTime)> cursorFollow;
    std::function<void(bool withinSpan)> windowChanged;
    std::function<void()> dragEnded;

    void fillWidthList();
    void setSelection(TDateTime start, TDateTime end);
    // Empty view: list on one hour and disabled, scroll bar disabled,
    // cursor and markers at the left edge, read-outs "--".
    void clearView();
    // After a load: the charts' pyramids follow the new points.
    void dataChanged();
    void setBusy(int tag);
    int busyTag() const;

    void CBox_snoreChange();
    void zoom(int delta);
    void scrb_SnoreChange(int position);
    void edtSnuPosChange();
    void ShowSleepAt(TDateTime t);
    void MoveSleepCursor(TDateTime t);
    void MoveSleepMarkers(TDateTime start, TDateTime end);
    int ShowSleepValuesAt(int pixel);

    // The progress panel shared with the page.
    void showProgress(int maximum, int position = 0);
    void stepProgress();
    void hideProgress();
    QProgressBar *progressBar() const { return PBarStatus; }
    QWidget *statusPanel() const { return Panel_Status; }

    // State the page and the tests read.
    const sleepview::SleepWindow &window() const { return m_window; }
    int position() const;
    bool ready() const { return m_ready; }
    MsTime keptTime() const { return m_kept; }
    MsTime cursorTime() const { return m_cursorTime; }
    int cursorX() const { return m_group.cursorX(); }
    int markerX(bool end) const;
    charts::PlotMapper mapper() const { return Chart_xyzA->mapper(); }
    MsTime windowStart() const { return m_window.viewStart(position()); }
    MsTime windowEnd() const { return m_window.viewEnd(position()); }
    charts::ChartGroup &group() { return m_group; }
    QComboBox *widthList() const { return CBox_snore; }
    QScrollBar *scrollBar() const { return scrb_Snore; }
    QLineEdit *positionEdit() const { return edtSnuPos; }
    QWidget *readoutPanel() const { return Panel_snuSePe; }
    QWidget *chartPanel() const { return Panel_snuChart; }
    // The page puts its buttons at the end of the width-list bar.
    void addBarButton(QWidget *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    template <typename F> void on(F &&f);
    void applyWindow(int position);
    void setCursorAt(int x);
    void showReadouts(const sleepview::SleepReadouts &r);
    void mouse(int kind, Qt::MouseButton button, int x);
    void placeMarker(QFrame *shape, TDateTime t);
    QString stamp(MsTime t) const;
    void layoutSpo2Panel();

    core::AppGlobals &m_g;
    platform::IMessages &m_messages;
    sleepview::SleepPageSeries &m_series;
    charts::ChartGroup m_group;
    sleepview::SleepWindow m_window;
    MsTime m_selStart = 0, m_selEnd = 0;
    MsTime m_kept = 0, m_cursorTime = 0;
    TDateTime m_markStart = 0, m_markEnd = 0; // the current file's markers
    bool m_ready = false;

    QComboBox *CBox_snore = nullptr;
    QPushButton *BBtn_snoreZoomIn = nullptr, *BBtn_snoreZoomOut = nullptr;
    QScrollBar *scrb_Snore = nullptr;
    QLineEdit *edtSnuPos = nullptr;
    QLabel *lblSnuPos = nullptr, *lblScaleSnu = nullptr;
    QWidget *Panel_snuSePe = nullptr, *Panel_snuChart = nullptr, *Panel_snuSpo2A = nullptr;
    QLabel *Panel_snuDate = nullptr, *lblBodyA = nullptr, *lblSnuSpo2A = nullptr, *lblSnuPrA = nullptr,
           *lblRespA = nullptr, *lblSnoreA = nullptr, *lblRrA = nullptr;
    charts::ChartView *Chart_xyzA = nullptr, *Chart_respA = nullptr, *Chart_snoreA = nullptr, *Chart_rrA = nullptr;
    charts::ChartView *Chart_snuSpo2A = nullptr, *Chart_snuSeA = nullptr, *Chart_snuPeA = nullptr,
                      *Chart_snuPrA = nullptr;
    QFrame *Shape_st = nullptr, *Shape_end = nullptr;
    QWidget *Panel_snBtn = nullptr;
    QWidget *Panel_Status = nullptr;
    QProgressBar *PBarStatus = nullptr;
};

} // namespace tl::review
