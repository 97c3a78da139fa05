#pragma once

#include "charts/ui/chartview.h"
#include "review/reviewwindow/chartnavigator.h"

#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
}

namespace tl::review {

// One SpO2 and pulse-rate panel of the records page: the window list with
// its zoom buttons, the cursor's time and values, the SpO2 line, the
// desaturation and pulse-rate event strips and the pulse-rate line under one
// cursor, and the scroll bar. The trend over all records and the one-record
// chart are each one of these; the window, scroll and cursor-time rules
// live in ChartNavigator, what differs between the two in a row of the
// source's table.
class NavigatedChartPanel : public QWidget
{
    Q_OBJECT
public:
    // The names the language files give the panel's controls, and its series.
    struct Names {
        const char *scale, *list, *zoomIn, *zoomOut, *time, *spo2Title, *spo2Value, *prTitle, *prValue, *bar;
        std::array<const char *, 4> charts;
    };
    struct Series {
        charts::SampleSeries *spo2, *se, *pe, *pr;
    };

    NavigatedChartPanel(core::AppGlobals &g, platform::IMessages &messages, ChartNavigator::Kind kind,
                        const Names &names, const Series &series, QWidget *parent = nullptr);

    // Set by the owner.
    std::function<void()> dragStarting;     // the left button went down on a chart, before the drag
    std::function<void()> dragEnded;        // the button came up after a drag; the cursor time is kept
    std::function<void(MsTime)> cursorRead; // the read-outs show this time
    std::function<void()> windowMoved;      // a window chosen, or the view moved by the user

    // The owner's controls in the bar: after the zoom buttons (and after
    // them in the tab order), or after the read-outs.
    void insertAfterZoom(const QList<QWidget *> &widgets);
    void addAfterReadouts(const QList<QWidget *> &widgets);
    // A line under the scroll bar.
    void addBelow(QWidget *widget);

    void fillWindowList(const QStringList &items);
    void setListEnabled(bool enabled);
    // Nothing drawn: the time axes in the user's date format, the time
    // label showing the placeholder, the values "--", the view not tracking.
    void clear(const QString &timePlaceholder);
    // After a load: the charts' pyramids follow the new points.
    void dataChanged();
    void setSpo2Minimum(double minimum);
    void setPrRange(double minimum, double maximum);
    // The cursor of a panel that can hide it (the trend's always shows).
    void setCursorShown(bool shown);
    void clearValues();

    // A new span drawn from its start to rangeEnd, the cursor at the left
    // edge and the list on item: the window that item names is chosen.
    void showSpan(TDateTime start, TDateTime end, TDateTime rangeEnd, int item);
    // The list's item chosen: the window around the time read at the cursor.
    void chooseWindow();
    void zoom(int delta);
    // Brings t into view from the first point's time x0 and puts the cursor on it.
    void locate(MsTime x0, MsTime t);
    void readout(int x);
    // The view and the cursor where the navigator has them (after the
    // series changed under them).
    void applyView();

    const ChartNavigator &navigator() const { return m_nav; }
    charts::ChartGroup &group() { return m_group; }
    charts::ChartView *chart(int i) const { return m_charts[size_t(i)]; }
    QComboBox *windowList() const { return m_list; }
    QScrollBar *scrollBar() const { return m_bar; }
    bool dragging() const { return m_dragging; }
    static QString timeText(const core::AppGlobals &g, TDateTime t);

    // What the trend and the one-record chart do differently.
    struct Rules;

private:
    static const Rules &rulesOf(ChartNavigator::Kind kind);
    void scrolled(int position);
    void mouse(int kind, Qt::MouseButton button, int x);
    void keyCursor(int x);
    void keyPage(int direction);
    bool empty() const;

    core::AppGlobals &m_g;
    platform::IMessages &m_messages;
    const Rules &m_rules;
    Series m_series;
    ChartNavigator m_nav;
    charts::ChartGroup m_group;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_cursorShown;
    MsTime m_cursorReadTime = 0;

    QHBoxLayout *m_barLayout = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_time = nullptr, *m_spo2 = nullptr, *m_pr = nullptr;
    QComboBox *m_list = nullptr;
    QPushButton *m_zoomIn = nullptr, *m_zoomOut = nullptr;
    std::array<charts::ChartView *, 4> m_charts{};
    QScrollBar *m_bar = nullptr;
};

} // namespace tl::review
