/*
 * Shows the recorded trend as four stacked charts and keeps the event marks and counts in step
 * with the window on view. draw loads the records into the shared series and sets the axes and the
 * span. Whenever the chart panel reports a moved window, FillSpo2Results analyses the visible part
 * again and rewrites the two mark series and the three labels. The series belong to the caller and
 * are held by reference, so they must outlive this widget. Button presses are passed on through
 * callbacks that the owner sets.
 */
#include "review/ui/trendpanel.h"

#include "core/settings/globals.h"
#include "review/analysis/analysiscontext.h"
#include "review/analysis/rangeanalysis.h"
#include "review/report/forms/reportpictures.h"
#include "review/report/trend/trendreport.h"
#include "review/reviewwindow/resultlabels.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/ui/navigatedchartpanel.h"
#include "review/ui/reviewwidgets.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tl::review {

TrendPanel::TrendPanel(core::AppGlobals &g, platform::IMessages &messages, Spo2PageSeries &series, QWidget *parent)
    : QWidget(parent), m_g(g), m_messages(messages), m_series(series)
{
    setObjectName(QStringLiteral("Panel_trend"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    // The chart names and the series are listed in the same order, which fixes the indexes used
    // below: 0 is SpO2, 1 the SE marks, 2 the PE marks and 3 the pulse rate. Changing one list
    // means changing the other, and every chart(n) call with them.
    m_charts = new NavigatedChartPanel(g, messages, ChartNavigator::Kind::Trend,
                                       {"lblScaleSpo2A",
                                        "Cbox_Time",
                                        "BitBtn_prAZoomIn",
                                        "BitBtn_prAZoomOut",
                                        "lblDateSpo2Val",
                                        "lblSpo2",
                                        "lblSpo2Val",
                                        "lblPr",
                                        "lblPrVal",
                                        "TimeBar",
                                        {"Chart1", "Chart_se", "Chart_pe", "Chart2"}},
                                       {&series.ss_spo2, &series.ss_se, &series.ss_pe, &series.ss_pr}, this);
    // A window chosen, scrolled or located: its events counted anew.
    m_charts->windowMoved = [this] { FillSpo2Results(); };
    SBtn_Up = named(new QPushButton(QStringLiteral("\u25B2"), m_charts), "SBtn_Up");
    SBtn_Down = named(new QPushButton(QStringLiteral("\u25BC"), m_charts), "SBtn_Down");
    SBtn_Up->setFixedWidth(28);
    SBtn_Down->setFixedWidth(28);
    m_charts->insertAfterZoom({SBtn_Up, SBtn_Down});
    lblOverlap = named(new QLabel(m_charts), "lblOverlap");
    lblOverlap->setWordWrap(true);
    lblOverlap->hide();
    m_charts->addBelow(lblOverlap);
    h->addWidget(m_charts, 1);

    auto *side = named(new QWidget(this), "Panel_SePe0");
    side->setFixedWidth(150);
    auto *sv = new QVBoxLayout(side);
    SBtn_Spo2ADraw = named(new QPushButton(side), "SBtn_Spo2ADraw");
    sv->addStretch(1);
    sv->addWidget(SBtn_Spo2ADraw);
    sv->addStretch(1);
    SBtn_Spo2APrt = named(new QPushButton(side), "SBtn_Spo2APrt");
    // There is nothing to report yet; draw enables it through setControlsEnabled once records are
    // loaded.
    SBtn_Spo2APrt->setEnabled(false);
    sv->addWidget(SBtn_Spo2APrt);
    sv->addStretch(1);
    auto *results = named(new QGroupBox(side), "GBox_SePe");
    auto *grid = new QGridLayout(results);
    // The last column holds the address of the label member itself, so the loop can create each
    // label and store it in its field.
    const struct {
        const char *title, *titleName, *valueName;
        QLabel **value;
    } counts[] = {{"SE", "lblSeCntT", "lblSeCnt", &lblSeCnt},
                  {"ODI", "lblODIT", "lblODIVal", &lblODIVal},
                  {"PE", "lblPeCntT", "lblPeCnt", &lblPeCnt}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(named(new QLabel(QLatin1String(counts[r].title), results), counts[r].titleName), r, 0);
        *counts[r].value = named(new QLabel(results), counts[r].valueName);
        grid->addWidget(*counts[r].value, r, 1);
    }
    sv->addWidget(results);
    h->addWidget(side);

    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    // The callbacks are looked up at the click, not at connection time, so the owner may set them
    // after construction. One left unset makes its button do nothing, where calling an empty
    // std::function would throw.
    const auto call = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    connect(SBtn_Up, &QPushButton::clicked, this, platform::guarded(m, c, [this, call] { call(upClicked); }));
    connect(SBtn_Down, &QPushButton::clicked, this, platform::guarded(m, c, [this, call] { call(downClicked); }));
    connect(SBtn_Spo2ADraw, &QPushButton::clicked, this, platform::guarded(m, c, [this, call] { call(drawClicked); }));
    connect(SBtn_Spo2APrt, &QPushButton::clicked, this, platform::guarded(m, c, [this, call] { call(reportClicked); }));
}

void TrendPanel::setDrawEnabled(bool enabled) { SBtn_Spo2ADraw->setEnabled(enabled); }

// Disabling also moves the window list to its fifth entry, index 4, provided the list has at least
// five; enabling leaves the choice alone. The draw button is not touched here, as setDrawEnabled
// governs it separately.
void TrendPanel::setControlsEnabled(bool enabled)
{
    m_charts->scrollBar()->setEnabled(enabled);
    m_charts->setListEnabled(enabled);
    SBtn_Spo2APrt->setEnabled(enabled);
    QComboBox *list = m_charts->windowList();
    if (!enabled && list->count() > 4)
        list->setCurrentIndex(4);
}

void TrendPanel::showSplitButtons(bool up, bool down)
{
    SBtn_Up->setVisible(up);
    SBtn_Down->setVisible(down);
}

// isVisible also depends on the parents, so this is false while the panel itself is hidden,
// whatever showSplitButtons was told.
bool TrendPanel::upShown() const { return SBtn_Up->isVisible(); }

bool TrendPanel::downShown() const { return SBtn_Down->isVisible(); }

void TrendPanel::clearResults()
{
    lblSeCnt->clear();
    lblODIVal->clear();
    lblPeCnt->clear();
}

// Resets what is on view: the cursor goes to the left edge of the plot, and the counts and the
// overlap note disappear. Emptying the series is left to clearTrend.
void TrendPanel::clearView()
{
    m_charts->group().setCursorX(m_charts->chart(0)->plotLeft());
    clearResults();
    showOverlaps({});
    m_charts->clear(QString());
}

// The series are emptied before the charts are told, so that the redraw finds no old points.
void TrendPanel::clearTrend()
{
    clearResults();
    m_series.clearTrend();
    m_charts->group().setBottomRange(0, 0);
    for (charts::ChartView *cv : m_charts->group().charts())
        cv->chart().allDataChanged(), cv->refresh();
}

// The order matters: loadTrend fills the series and the axis limits, so the limits are applied and
// the charts notified only after it, and the span is set last, over data that is already in place.
// The wait cursor covers the loading alone. The load report goes back to the caller as well as
// into the overlap note.
LoadReport TrendPanel::draw(const QString &dataDir, const QList<RecordRow> &rows, TDateTime start, TDateTime end)
{
    AxisLimits axis;
    LoadReport report;
    {
        WaitCursor wait;
        report = loadTrend(dataDir, rows, m_series, axis);
    }
    showOverlaps(report);
    m_charts->setSpo2Minimum(axis.spo2Min);
    m_charts->setPrRange(axis.prMin, axis.prMax);
    m_charts->dataChanged();
    setControlsEnabled(true);
    m_charts->showSpan(start, end, end, 12);
    return report;
}

// Lists each overlapping pair by its two start times, so two pairs read as "A / B; C / D" after
// the leading text. An empty report hides the label, which is how clearView removes it.
void TrendPanel::showOverlaps(const LoadReport &report)
{
    if (report.overlaps.isEmpty()) {
        lblOverlap->clear();
        lblOverlap->hide();
        return;
    }
    QStringList pairs;
    for (const auto &[previous, overlapping] : report.overlaps)
        pairs.append(NavigatedChartPanel::timeText(m_g, previous.Start) + QStringLiteral(" / ")
                     + NavigatedChartPanel::timeText(m_g, overlapping.Start));
    lblOverlap->setText(reviewText(m_g, QStringLiteral("recOverlap")) + QLatin1Char(' ')
                        + pairs.join(QStringLiteral("; ")));
    lblOverlap->show();
}

void TrendPanel::locate(MsTime t)
{
    // The first sample's time is needed below, and an empty series has none.
    if (m_series.ss_spo2.isEmpty())
        return;
    m_charts->locate(m_series.ss_spo2.ms(0), t);
}

void TrendPanel::FillSpo2Results()
{
    // Cleared first, so that every early return leaves the labels blank and no counts from the
    // previous window remain.
    clearResults();
    charts::ChartView *se = m_charts->chart(1), *pe = m_charts->chart(2);
    const analysis::RangeIndexes range = analysis::visibleRangeOf(m_series.ss_spo2);
    if (!m_charts->navigator().analyses() || m_series.ss_spo2.isEmpty() || !report::trendRangeLongEnough(range)) {
        // Marks of an earlier window would claim events for this one; under
        // eleven points there is nothing to analyse.
        m_series.ss_se.clear();
        m_series.ss_pe.clear();
        se->chart().allDataChanged();
        pe->chart().allDataChanged();
        se->refresh();
        pe->refresh();
        return;
    }
    // No event tables are given here, unlike in the report button's run, because this is repeated
    // for each window move and only feeds the screen.
    const auto ctx = analysis::analysisContext(m_g, patient(), nullptr);
    const analysis::RangeAnalysis r =
        analysis::AnalyzeSelectedRange(m_series.ss_spo2, m_series.ss_pr, range, false, ctx);
    // The marks are taken over even when the run reports that nothing was analysed; only the
    // labels then stay blank.
    setEventMarks(m_series.ss_se, r.seMarks);
    setEventMarks(m_series.ss_pe, r.peMarks);
    se->chart().allDataChanged();
    pe->chart().allDataChanged();
    m_charts->applyView();
    se->refresh();
    pe->refresh();
    if (!r.analysed)
        return;
    const RangeResultTexts texts = rangeResultTexts(r);
    lblSeCnt->setText(texts.seCount);
    lblODIVal->setText(texts.odi);
    lblPeCnt->setText(texts.peCount);
    // Shown last, when the marks and counts of this window are already in place.
    if (!r.error.isEmpty())
        m_messages.warning(r.error, m_g.texts.sysWarn);
}

QImage TrendPanel::picture(const QSize &size) const
{
    // Event strips at their own height.
    const NavigatedChartPanel &c = *m_charts;
    // The first strip's current height on screen serves for both, so a strip 40 pixels high gives
    // the four rows the heights 0, 40, 40 and 0.
    const int strip = c.chart(1)->height();
    return report::renderTrendPicture({{&c.chart(0)->chart(), 0},
                                       {&c.chart(1)->chart(), strip},
                                       {&c.chart(2)->chart(), strip},
                                       {&c.chart(3)->chart(), 0}},
                                      size);
}

} // namespace tl::review

#include "moc_trendpanel.cpp"
