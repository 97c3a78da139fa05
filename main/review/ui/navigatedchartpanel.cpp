/*
 * Builds a bar of controls, four stacked charts and a scroll bar, and turns input on them into
 * calls to one ChartNavigator, whose view and cursor time applyView then draws on the chart group.
 * A new span, a list choice and a zoom step go through chooseWindow, while moves of the scroll bar
 * go through scrolled. The read-outs are filled by readout, which converts a pixel column to a
 * time on the first chart and leaves the time it showed in m_cursorReadTime, where chooseWindow,
 * mouse and keyCursor pick it up. While m_tracking is false, changes of the scroll bar are
 * ignored.
 */
#include "review/ui/navigatedchartpanel.h"

#include "charts/model/sampleseries.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "review/ui/reviewwidgets.h"
#include "tl/dateformat.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tl::review {

struct NavigatedChartPanel::Rules {
    ChartNavigator::Kind kind;
    bool cursorAlwaysShown;      // the trend's cursor never hides; the record's only with a record
    bool otherButtonEndsDrag;    // a right click on the trend ends its drag; the record's drag goes on
    bool pageReadsOnlyWhenMoved; // a page key at the trend's end reads (and analyses) nothing again
    bool plainNumbers;           // the record's values as plain numbers, the trend's in the user's decimal sign
};

namespace {

charts::ChartView *makeChart(QWidget *parent, const char *name, charts::SampleSeries *data, charts::SeriesStyle style,
                             double lo, double hi, bool labels)
{
    auto *v = named(new charts::ChartView(parent), name);
    v->chart().addSeries(data, style);
    v->chart().leftAxis().setRange(lo, hi);
    v->chart().leftAxis().setLabelsVisible(style.kind != charts::SeriesKind::EventMarks);
    v->chart().bottomAxis().setLabelsVisible(labels);
    // The left and right margins are the same for the four charts because mouse() and readout()
    // convert an x from whichever chart sent it on the first chart's axis. Unequal margins would
    // shift the time read under the pointer. The bottom margin alone varies, 20 where the time
    // labels are drawn and 2 elsewhere.
    v->chart().setMargins(QMargins(44, 4, 12, labels ? 20 : 2));
    return v;
}

// The list, its zoom buttons and the scale label come before the owner's
// controls in the bar.
constexpr int kBarZoomEnd = 4;

} // namespace

const NavigatedChartPanel::Rules &NavigatedChartPanel::rulesOf(ChartNavigator::Kind kind)
{
    // Static because m_rules keeps a reference into this table for the life of the panel.
    static constexpr Rules kRules[] = {
        {ChartNavigator::Kind::Trend, true, true, true, false},
        {ChartNavigator::Kind::Record, false, false, false, true},
    };
    return kind == ChartNavigator::Kind::Trend ? kRules[0] : kRules[1];
}

// m_cursorShown is initialised from m_rules, so m_rules must stay declared ahead of it in the
// class.
NavigatedChartPanel::NavigatedChartPanel(core::AppGlobals &g, platform::IMessages &messages, ChartNavigator::Kind kind,
                                         const Names &names, const Series &series, QWidget *parent)
    : QWidget(parent), m_g(g), m_messages(messages), m_rules(rulesOf(kind)), m_series(series), m_nav(kind),
      m_cursorShown(m_rules.cursorAlwaysShown)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_barLayout = new QHBoxLayout;
    auto *scale = named(new QLabel(this), names.scale);
    m_list = named(new QComboBox(this), names.list);
    m_zoomIn = named(new QPushButton(QStringLiteral("+"), this), names.zoomIn);
    m_zoomOut = named(new QPushButton(QStringLiteral("-"), this), names.zoomOut);
    m_zoomIn->setFixedWidth(28);
    m_zoomOut->setFixedWidth(28);
    m_time = named(new QLabel(this), names.time);
    auto *spo2Title = named(new QLabel(this), names.spo2Title);
    m_spo2 = named(new QLabel(this), names.spo2Value);
    auto *prTitle = named(new QLabel(this), names.prTitle);
    m_pr = named(new QLabel(this), names.prValue);
    for (QWidget *w :
         std::initializer_list<QWidget *>{scale, m_list, m_zoomIn, m_zoomOut, m_time, spo2Title, m_spo2, prTitle, m_pr})
        m_barLayout->addWidget(w);
    // The stretch must stay the last item of the bar, since addAfterReadouts inserts just before
    // it.
    m_barLayout->addStretch(1);
    m_barLayout->setSpacing(8);
    m_layout->addLayout(m_barLayout);
    for (QLabel *l : {m_spo2, m_pr})
        l->setMinimumWidth(30);
    m_time->setMinimumWidth(160);

    const auto &p = g.para;
    const charts::SeriesStyle marks{charts::SeriesKind::EventMarks, 0xFF0000};
    // The order is relied on by index elsewhere: 0 is SpO2, which also converts between x and time
    // for the whole group, 1 and 2 are the event strips, and 3 is the pulse rate.
    m_charts = {
        makeChart(this, names.charts[0], series.spo2, {charts::SeriesKind::Line, p.spo2color, p.trendline}, 50, 100,
                  false),
        makeChart(this, names.charts[1], series.se, marks, 0, 5, false),
        makeChart(this, names.charts[2], series.pe, marks, 0, 5, false),
        makeChart(this, names.charts[3], series.pr, {charts::SeriesKind::Line, p.prcolor, p.trendline}, 40, 210, true)};
    m_charts[1]->setFixedHeight(17);
    m_charts[2]->setFixedHeight(17);
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    for (charts::ChartView *cv : m_charts) {
        // The strips have a fixed height and no stretch, so the two line charts share the
        // remaining height equally.
        const bool strip = cv == m_charts[1] || cv == m_charts[2];
        m_layout->addWidget(cv, strip ? 0 : 1);
        m_group.addChart(cv);
        connect(cv, &charts::ChartView::chartMousePressed, this,
                platform::guarded(m, c, [this](Qt::MouseButton b, int x) { mouse(Press, b, x); }));
        connect(cv, &charts::ChartView::chartMouseMoved, this,
                platform::guarded(m, c, [this](Qt::MouseButtons, int x) { mouse(Move, Qt::NoButton, x); }));
        connect(cv, &charts::ChartView::chartMouseReleased, this,
                platform::guarded(m, c, [this](Qt::MouseButton b, int x) { mouse(Release, b, x); }));
    }
    m_bar = named(new QScrollBar(Qt::Horizontal, this), names.bar);
    m_bar->setPageStep(1);
    m_layout->addWidget(m_bar);
    // Keys on the SpO2 chart: the cursor as a drag would leave it, or the
    // window one scroll step on.
    m_charts[0]->setFocusPolicy(Qt::StrongFocus);
    connect(m_charts[0], &charts::ChartView::chartKeyCursor, this,
            platform::guarded(m, c, [this](int x) { keyCursor(x); }));
    connect(m_charts[0], &charts::ChartView::chartKeyPage, this,
            platform::guarded(m, c, [this](int d) { keyPage(d); }));
    // QComboBox sends activated for a choice by the user, not for setCurrentIndex, which is why
    // zoom() and showSpan() call chooseWindow themselves.
    connect(m_list, &QComboBox::activated, this, platform::guarded(m, c, [this] { chooseWindow(); }));
    connect(m_bar, &QScrollBar::valueChanged, this, platform::guarded(m, c, [this](int v) { scrolled(v); }));
    connect(m_zoomIn, &QPushButton::clicked, this, platform::guarded(m, c, [this] { zoom(-1); }));
    connect(m_zoomOut, &QPushButton::clicked, this, platform::guarded(m, c, [this] { zoom(1); }));
}

QString NavigatedChartPanel::timeText(const core::AppGlobals &g, TDateTime t)
{
    return formatDateTime(g.para.FormatDate + QStringLiteral(" hh:mm:ss"), t);
}

void NavigatedChartPanel::insertAfterZoom(const QList<QWidget *> &widgets)
{
    QWidget *previous = m_zoomOut;
    // The scale label, the list and the two zoom buttons hold positions 0 to 3, so the first
    // widget goes in at 4, ahead of the time label, and the rest follow in the given order. A new
    // control placed before the zoom buttons means raising kBarZoomEnd.
    int at = kBarZoomEnd;
    for (QWidget *w : widgets) {
        m_barLayout->insertWidget(at++, w);
        setTabOrder(previous, w);
        previous = w;
    }
}

void NavigatedChartPanel::addAfterReadouts(const QList<QWidget *> &widgets)
{
    // count() is read again for each widget, which keeps the given order.
    for (QWidget *w : widgets)
        m_barLayout->insertWidget(m_barLayout->count() - 1, w); // before the stretch
}

void NavigatedChartPanel::addBelow(QWidget *widget) { m_layout->addWidget(widget); }

void NavigatedChartPanel::fillWindowList(const QStringList &items)
{
    m_list->clear();
    m_list->addItems(items);
}

void NavigatedChartPanel::setListEnabled(bool enabled)
{
    // zoom() checks the list's enabled state, so this also stops zoom calls that do not come from
    // the buttons.
    for (QWidget *w : std::initializer_list<QWidget *>{m_list, m_zoomIn, m_zoomOut})
        w->setEnabled(enabled);
}

void NavigatedChartPanel::clear(const QString &timePlaceholder)
{
    for (charts::ChartView *cv : m_charts) {
        cv->chart().bottomAxis().setLabelPattern(m_g.para.FormatDate + QStringLiteral(" hh:mm:ss"));
        cv->chart().allDataChanged();
        cv->refresh();
    }
    m_time->setText(timePlaceholder);
    clearValues();
    // Scroll bar changes now have no effect until chooseWindow succeeds or locate runs.
    m_tracking = false;
}

void NavigatedChartPanel::clearValues()
{
    m_spo2->setText(QStringLiteral("--"));
    m_pr->setText(QStringLiteral("--"));
}

void NavigatedChartPanel::dataChanged()
{
    for (charts::ChartView *cv : m_charts)
        cv->chart().allDataChanged();
}

// Replaces the lower limit of 50 set at construction; the upper limit is left alone.
void NavigatedChartPanel::setSpo2Minimum(double minimum) { m_charts[0]->chart().leftAxis().setMinimum(minimum); }

void NavigatedChartPanel::setPrRange(double minimum, double maximum)
{
    m_charts[3]->chart().leftAxis().setRange(minimum, maximum);
}

void NavigatedChartPanel::setCursorShown(bool shown)
{
    // The flag is kept beside the group's own visibility because a press, a cursor key and the
    // reading after a page key are refused while it is false.
    m_group.setCursorVisible(shown);
    m_cursorShown = shown;
}

// The SpO2 series decides for the whole panel, whatever the other three hold.
bool NavigatedChartPanel::empty() const { return m_series.spo2->isEmpty(); }

void NavigatedChartPanel::showSpan(TDateTime start, TDateTime end, TDateTime rangeEnd, int item)
{
    m_nav.reset(toMs(start), toMs(end));
    // The range and the cursor column must be set before chooseWindow, whose first step reads the
    // time at that column. With the axis at start and the cursor at the left edge, that reading is
    // made at the start of the span.
    m_group.setBottomRange(start, rangeEnd);
    m_group.setCursorX(m_charts[0]->plotLeft());
    m_tracking = false;
    m_list->setCurrentIndex(item);
    chooseWindow();
}

void NavigatedChartPanel::chooseWindow()
{
    // Refreshes m_cursorReadTime from the old view, before the navigator builds the new window
    // around it.
    readout(m_charts[0]->clampX(m_group.cursorX()));
    m_tracking = false;
    const auto &t = m_g.texts;
    // The item's text is parsed with the current language's words, so the list must have been
    // filled in that same language. If the navigator refuses the choice, m_tracking stays false
    // and the view is unchanged.
    if (!m_nav.choose(parseWindowItem(m_list->currentText(), t.str_all, t.str_min, t.str_hour), m_cursorReadTime))
        return;
    // setMaximum can clamp the old value and send valueChanged. Blocking keeps listeners from
    // seeing a bar with the new limit and the old position.
    m_bar->blockSignals(true);
    m_bar->setMaximum(m_nav.maximum());
    m_bar->setValue(m_nav.position());
    m_bar->blockSignals(false);
    m_tracking = true;
    applyView();
    // The second reading shows what lies under the cursor in the new view, whose columns stand for
    // other times than before.
    if (!empty())
        readout(m_group.cursorX());
    if (windowMoved)
        windowMoved();
}

void NavigatedChartPanel::applyView()
{
    // The range goes first, because columnOf works on the axis as it stands and would otherwise
    // give the cursor's column in the previous view.
    m_group.setBottomRange(fromMs(m_nav.viewStart()), fromMs(m_nav.viewEnd()));
    m_group.setCursorX(m_charts[0]->columnOf(fromMs(m_nav.cursorTime())));
}

void NavigatedChartPanel::scrolled(int position)
{
    if (!m_tracking)
        return;
    m_nav.scrollTo(position);
    applyView();
    // Only the user's scrolling reads and analyses; a scroll by the program
    // says what it shows itself.
    if (m_bar->hasFocus() && !empty()) {
        readout(m_group.cursorX());
        if (windowMoved)
            windowMoved();
    }
}

void NavigatedChartPanel::zoom(int delta)
{
    if (!m_list->isEnabled())
        return;
    // Stepping past either end does nothing: at item 0 a delta of -1 gives -1 and returns, while
    // at item 4 it picks item 3.
    const int i = m_list->currentIndex() + delta;
    if (i < 0 || i >= m_list->count())
        return;
    m_list->setCurrentIndex(i);
    chooseWindow();
}

void NavigatedChartPanel::locate(MsTime x0, MsTime t)
{
    m_tracking = true;
    m_nav.locate(x0, t, toMs(m_charts[0]->valueAt(m_charts[0]->plotLeft())),
                 toMs(m_charts[0]->valueAt(m_charts[0]->plotRight())));
    // m_tracking is already true here, so without the block setValue would run scrolled() and move
    // the navigator a second time.
    m_bar->blockSignals(true);
    m_bar->setValue(m_nav.position());
    m_bar->blockSignals(false);
    applyView();
    readout(m_group.cursorX());
    // Keeps exactly t as the cursor time, not the time readout found for the cursor's pixel
    // column.
    m_nav.setCursorTime(t);
    if (windowMoved)
        windowMoved();
}

void NavigatedChartPanel::mouse(int kind, Qt::MouseButton button, int x)
{
    if (kind == Press) {
        if (!m_cursorShown || button != Qt::LeftButton) {
            // A drag stopped here calls no dragEnded and stores no cursor time.
            if (m_rules.otherButtonEndsDrag)
                m_dragging = false;
            return;
        }
        // Called before m_dragging is set, so dragging() does not yet report this drag to the
        // owner. The press then falls through to the end of the method and moves the cursor at
        // once, without waiting for a move.
        if (dragStarting)
            dragStarting();
        m_dragging = true;
    }
    if (kind == Move && !m_dragging)
        return;
    if (kind == Release) {
        if (!m_dragging)
            return;
        // The time kept is that of the last readout; the x of the release is not used.
        m_nav.setCursorTime(m_cursorReadTime);
        m_dragging = false;
        if (dragEnded)
            dragEnded();
        return;
    }
    m_group.setCursorX(m_charts[0]->clampX(x));
    readout(m_group.cursorX());
}

void NavigatedChartPanel::keyCursor(int x)
{
    // As a drag to that column, with the focus left on the chart.
    if (!m_cursorShown || empty())
        return;
    m_group.setCursorX(m_charts[0]->clampX(x));
    readout(m_group.cursorX());
    // No release follows a key, so the time is stored at once, and neither dragStarting nor
    // dragEnded is called.
    m_nav.setCursorTime(m_cursorReadTime);
}

void NavigatedChartPanel::keyPage(int direction)
{
    const int before = m_bar->value();
    if (m_tracking && m_bar->isEnabled())
        m_bar->setValue(before + direction);
    const bool moved = m_bar->value() != before;
    if ((moved || !m_rules.pageReadsOnlyWhenMoved) && m_cursorShown && !empty()) {
        readout(m_group.cursorX());
        if (moved && windowMoved)
            windowMoved();
    }
}

void NavigatedChartPanel::readout(int x)
{
    const charts::ChartView *chart = m_charts[0];
    const MsTime t = toMs(chart->valueAt(x));
    const charts::SampleSeries &spo2 = *m_series.spo2, &pr = *m_series.pr;
    // The times one column to either side go along, so that the lookup knows how much time a pixel
    // covers at the present zoom.
    const Readout r = readoutAt(spo2, pr, t, toMs(chart->valueAt(x - 1)), toMs(chart->valueAt(x + 1)));
    const auto text = [&](const charts::SampleSeries &s) {
        if (!r.shown)
            return QStringLiteral("--");
        // One index serves both series, so SpO2 and pulse rate must hold their points in step.
        const double y = s.y(r.index);
        if (!m_rules.plainNumbers)
            return core::FloatOrDashes(y);
        // Zero and negative values count as no reading: 97 shows as "97", 0 as "--".
        return y > 0 ? QString::number(y) : QStringLiteral("--");
    };
    m_spo2->setText(text(spo2));
    m_pr->setText(text(pr));
    // Stored before cursorRead is called, so an owner that calls back into the panel finds the new
    // time in place.
    m_cursorReadTime = r.time;
    m_time->setText(timeText(m_g, fromMs(r.time)));
    if (cursorRead)
        cursorRead(r.time);
}

} // namespace tl::review

#include "moc_navigatedchartpanel.cpp"
