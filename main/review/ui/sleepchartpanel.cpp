/*
 * Builds and drives a column of eight charts that show a sleep recording over one common time
 * window, with a shared cursor, a scroll bar, a width list and read-outs. Choosing a width
 * computes m_window from the stored selection, so the selection must be set first; a scroll
 * position then picks the part that applyWindow gives to the charts. Mouse and keys turn a pixel
 * into a time, held in m_cursorTime, and m_kept holds the time the cursor returns to after
 * scrolling or resizing. The tag on Chart_xyzA's chart tells idle, busy and dragging apart, and
 * m_ready holds back scroll and resize work until a window is laid out.
 */
#include "review/ui/sleepchartpanel.h"

#include "review/ui/reviewwidgets.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "review/sleepview/sleepreport.h"
#include "tl/colour.h"
#include "tl/dateformat.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tl::review {

namespace {

// Colours of the series without a setting (stored colour integers, red in
// the low byte).
constexpr int32_t kRespColour = 0x808000;  // teal
constexpr int32_t kSnoreColour = 0x800080; // purple
// With red in the low byte, 0x004080 reads as red 0x80, green 0x40 and blue 0.
constexpr int32_t kRateColour = 0x004080;  // brown
constexpr int32_t kMarkColour = 0xFF0000;  // blue
constexpr int32_t kApneaColour = 0x0000FF; // red

} // namespace

// Handlers of the chart signals run through this guard with the panel's message service and title.
// The connections of the list, scroll bar and edit field use platform::guarded with the same two.
template <typename F> void SleepChartPanel::on(F &&f)
{
    platform::runGuarded(m_messages, m_g.MainTitle, std::forward<F>(f));
}

// The panel keeps references to the globals, messages and series, so all three must outlive it.
// The width list stays empty until fillWidthList is called.
SleepChartPanel::SleepChartPanel(core::AppGlobals &g, platform::IMessages &messages, sleepview::SleepPageSeries &series,
                                 QWidget *parent)
    : QWidget(parent), m_g(g), m_messages(messages), m_series(series)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    auto *bar = Panel_snBtn = named(new QWidget(this), "Panel_snBtn");
    bar->setFocusPolicy(Qt::StrongFocus);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(2, 2, 2, 2);
    lblScaleSnu = named(new QLabel(bar), "lblScaleSnu");
    CBox_snore = named(new QComboBox(bar), "CBox_snore");
    BBtn_snoreZoomIn = named(new QPushButton(QStringLiteral("+"), bar), "BBtn_snoreZoomIn");
    BBtn_snoreZoomOut = named(new QPushButton(QStringLiteral("-"), bar), "BBtn_snoreZoomOut");
    for (QPushButton *b : {BBtn_snoreZoomIn, BBtn_snoreZoomOut})
        b->setFixedWidth(28);
    scrb_Snore = named(new QScrollBar(Qt::Horizontal, bar), "scrb_Snore");
    // The scroll bar counts window positions, not time, so a page step also moves by one.
    scrb_Snore->setPageStep(1);
    edtSnuPos = named(new QLineEdit(bar), "edtSnuPos");
    edtSnuPos->setFixedWidth(48);
    edtSnuPos->installEventFilter(this);
    lblSnuPos = named(new QLabel(bar), "lblSnuPos");
    lblSnuPos->setMinimumWidth(60);
    h->addWidget(lblScaleSnu);
    h->addWidget(CBox_snore);
    h->addWidget(BBtn_snoreZoomIn);
    h->addWidget(BBtn_snoreZoomOut);
    h->addWidget(scrb_Snore, 1);
    h->addWidget(edtSnuPos);
    h->addWidget(lblSnuPos);
    v->addWidget(bar);

    Panel_snuSePe = named(new QWidget(this), "Panel_snuSePe");
    Panel_snuSePe->setFocusPolicy(Qt::ClickFocus);
    auto *r = new QHBoxLayout(Panel_snuSePe);
    r->setContentsMargins(2, 0, 2, 0);
    Panel_snuDate = named(new QLabel(Panel_snuSePe), "Panel_snuDate");
    Panel_snuDate->setMinimumWidth(150);
    Panel_snuDate->setFrameShape(QFrame::Panel);
    Panel_snuDate->setFrameShadow(QFrame::Sunken);
    r->addWidget(Panel_snuDate);
    // This table and the titles below run in parallel by index, so a read-out added to one needs
    // an entry at the same place in the other. The first read-out has no title, marked by a null
    // name.
    const std::pair<const char *, QLabel **> readouts[] = {{"lblBodyA", &lblBodyA},   {"lblSnuSpo2A", &lblSnuSpo2A},
                                                           {"lblSnuPrA", &lblSnuPrA}, {"lblRespA", &lblRespA},
                                                           {"lblSnoreA", &lblSnoreA}, {"lblRrA", &lblRrA}};
    // The titles take the user's language from the window's texts (by name).
    const std::pair<const char *, const char *> titles[] = {
        {"", nullptr},         {"SpO2:", "lblSnuSpo2T"}, {"PR:", "lblSnuPrT"},
        {"Resp:", "lblRespT"}, {"Snore:", "lblSnoreAT"}, {"RR:", "lblRrT"}};
    int i = 0;
    for (const auto &[name, label] : readouts) {
        if (titles[i].second)
            r->addWidget(named(new QLabel(QLatin1String(titles[i].first), Panel_snuSePe), titles[i].second));
        ++i;
        *label = named(new QLabel(QStringLiteral("--"), Panel_snuSePe), name);
        (*label)->setMinimumWidth(48);
        r->addWidget(*label);
    }
    // The body-position chart's legend: each state's colour and name.
    QString legend;
    // The legend starts at state 1, so state 0 gets no entry. Names are escaped because the label
    // reads its text as HTML; an unescaped < would be taken for a tag.
    for (size_t state = 1; state < g.texts.BodyStateNames.size(); ++state)
        legend += QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2&nbsp;&nbsp;")
                      .arg(colourFromInt(g.texts.BodyStateColors[state]).name(),
                           g.texts.BodyStateNames[state].toHtmlEscaped());
    r->addStretch(1);
    v->addWidget(Panel_snuSePe);
    // A row of its own: the read-outs keep the width they had.
    auto *bodyLegend = named(new QLabel(legend, this), "lblBodyLegend");
    bodyLegend->setTextFormat(Qt::RichText);
    v->addWidget(bodyLegend);

    Panel_snuChart = named(new QWidget(this), "Panel_snuChart");
    auto *c = new QVBoxLayout(Panel_snuChart);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    // Builds one chart with its first series. The left and right margins are the same for all
    // charts, so an x pixel means the same time in each when they are equally wide; the shared
    // cursor relies on that. Only the bottom margin varies: 20 pixels where time labels are shown,
    // 2 otherwise.
    auto make = [](QWidget *host, const char *name, charts::SampleSeries *points, charts::SeriesStyle style, double lo,
                   double hi, bool labels) {
        auto *view = named(new charts::ChartView(host), name);
        view->chart().addSeries(points, style);
        view->chart().leftAxis().setRange(lo, hi);
        view->chart().leftAxis().setLabelsVisible(style.kind != charts::SeriesKind::EventMarks);
        view->chart().bottomAxis().setLabelsVisible(labels);
        view->chart().setMargins(QMargins(44, 4, 12, labels ? 20 : 2));
        view->setMinimumHeight(20);
        return view;
    };
    using charts::SeriesKind;
    using charts::SeriesStyle;
    auto &d = m_series.data;
    // A bar's colour is looked up by its body state, in the same colour table as the legend, and a
    // bar covers 1000 ms.
    SeriesStyle bars(SeriesKind::ColouredBars, 0);
    bars.valueColours.assign(g.texts.BodyStateColors.begin(), g.texts.BodyStateColors.end());
    bars.barSpanMs = 1000;
    Chart_xyzA = make(Panel_snuChart, "Chart_xyzA", &d.ss_bodyA, bars, 0, 3.5, true);
    Chart_respA = make(Panel_snuChart, "Chart_respA", &d.ss_respA, SeriesStyle(SeriesKind::FastLine, kRespColour), 0,
                       4096, false);
    // These two series are plotted against the same 0 to 4096 axis as the curve, on top of it.
    Chart_respA->chart().addSeries(&m_series.ss_HYP, SeriesStyle(SeriesKind::Line, kMarkColour, 2));
    Chart_respA->chart().addSeries(&m_series.ss_APN, SeriesStyle(SeriesKind::Line, kApneaColour, 2));
    Chart_snoreA = make(Panel_snuChart, "Chart_snoreA", &d.ss_snoreA, SeriesStyle(SeriesKind::FastLine, kSnoreColour),
                        0, 4096, false);
    Chart_snoreA->chart().addSeries(&m_series.ss_snoreEA, SeriesStyle(SeriesKind::EventMarks, kMarkColour));
    // Flow and snore arrive as raw converter counts: their numbers mean
    // nothing to a reader, the curve's shape does.
    for (charts::ChartView *raw : {Chart_respA, Chart_snoreA})
        raw->chart().leftAxis().setLabelsVisible(false);
    Chart_rrA = make(Panel_snuChart, "Chart_rrA", &d.ss_rrA, SeriesStyle(SeriesKind::Line, kRateColour), 0, 40, false);
    // The four charts in this panel are in no layout. The event filter installed below places them
    // whenever the panel is resized; without it they would keep their initial geometry.
    Panel_snuSpo2A = named(new QWidget(Panel_snuChart), "Panel_snuSpo2A");
    Chart_snuSpo2A = make(Panel_snuSpo2A, "Chart_snuSpo2A", &d.ss_snuSpo2A,
                          SeriesStyle(SeriesKind::Line, g.para.spo2color), 50, 100, false);
    Chart_snuSeA = make(Panel_snuSpo2A, "Chart_snuSeA", &m_series.ss_snuSeA,
                        SeriesStyle(SeriesKind::EventMarks, kMarkColour), 0, 5, false);
    Chart_snuPeA = make(Panel_snuSpo2A, "Chart_snuPeA", &m_series.ss_snuPeA,
                        SeriesStyle(SeriesKind::EventMarks, kMarkColour), 0, 5, false);
    Chart_snuPrA = make(Panel_snuSpo2A, "Chart_snuPrA", &d.ss_snuPrA, SeriesStyle(SeriesKind::Line, g.para.prcolor), 30,
                        180, true);
    Panel_snuSpo2A->installEventFilter(this);
    // The stretch factors add up to 100: 15 parts for each of the first four charts and 40 for the
    // panel that holds the other four.
    c->addWidget(Chart_xyzA, 15);
    c->addWidget(Chart_respA, 15);
    c->addWidget(Chart_snoreA, 15);
    c->addWidget(Chart_rrA, 15);
    c->addWidget(Panel_snuSpo2A, 40);
    v->addWidget(Panel_snuChart, 1);
    // Group membership decides which charts share the cursor and get a new window or a redraw, so
    // a chart left out of this list would stand still.
    for (charts::ChartView *view :
         {Chart_xyzA, Chart_respA, Chart_snoreA, Chart_rrA, Chart_snuSpo2A, Chart_snuSeA, Chart_snuPeA, Chart_snuPrA}) {
        view->chart().bottomAxis().setLabelPattern(QStringLiteral("hh:nn:ss"));
        m_group.addChart(view);
        connect(view, &charts::ChartView::chartMousePressed, this,
                [this](Qt::MouseButton b, int x) { on([&] { mouse(Press, b, x); }); });
        connect(view, &charts::ChartView::chartMouseMoved, this, [this](Qt::MouseButtons b, int x) {
            on([&] { mouse(Move, (b & Qt::LeftButton) ? Qt::LeftButton : Qt::NoButton, x); });
        });
        connect(view, &charts::ChartView::chartMouseReleased, this,
                [this](Qt::MouseButton b, int x) { on([&] { mouse(Release, b, x); }); });
    }
    // Keys on the SpO2 chart: the cursor as a drag would leave it, or the
    // window one scroll step on.
    Chart_snuSpo2A->setFocusPolicy(Qt::StrongFocus);
    // The steps follow a finished drag: place the cursor, read the values, keep the time, tell the
    // listener. The reading must come before m_kept is set, because it is what updates
    // m_cursorTime.
    connect(Chart_snuSpo2A, &charts::ChartView::chartKeyCursor, this, [this](int x) {
        on([&] {
            if (m_series.data.ss_bodyA.isEmpty() || busyTag() != charts::TagIdle)
                return;
            setCursorAt(x);
            ShowSleepValuesAt(cursorX());
            m_kept = m_cursorTime;
            if (dragEnded)
                dragEnded();
        });
    });
    connect(Chart_snuSpo2A, &charts::ChartView::chartKeyPage, this, [this](int direction) {
        on([&] {
            // The scroll bar is disabled when the window has no further positions, so there is
            // nothing to page to.
            if (!scrb_Snore->isEnabled() || busyTag() != charts::TagIdle)
                return;
            // The scroll bar limits the value to its range, so a page beyond either end changes
            // nothing. Its change handler refreshes the read-outs only while the bar has the
            // focus, and here the chart may have it, hence the call below.
            scrb_Snore->setValue(scrb_Snore->value() + direction);
            if (!m_series.data.ss_bodyA.isEmpty())
                ShowSleepValuesAt(cursorX());
        });
    });
    // The file markers lie on the body-state chart and let the mouse through.
    for (auto [shape, name] : {std::pair{&Shape_st, "Shape_st"}, std::pair{&Shape_end, "Shape_end"}}) {
        *shape = named(new QFrame(Chart_xyzA), name);
        (*shape)->setAttribute(Qt::WA_TransparentForMouseEvents);
        (*shape)->setStyleSheet(shape == &Shape_st ? QStringLiteral("background: #008000")
                                                   : QStringLiteral("background: #000080"));
        (*shape)->setGeometry(0, 0, 2, 10);
    }

    // The progress box is in no layout; it floats over the charts and showProgress moves it into
    // place.
    Panel_Status = named(new QFrame(this), "Panel_Status");
    static_cast<QFrame *>(Panel_Status)->setFrameShape(QFrame::Box);
    Panel_Status->setAutoFillBackground(true);
    auto *s = new QHBoxLayout(Panel_Status);
    PBarStatus = named(new QProgressBar(Panel_Status), "PBarStatus");
    s->addWidget(PBarStatus);
    Panel_Status->resize(320, 36);
    Panel_Status->hide();

    auto &m = m_messages;
    const QString &cap = m_g.MainTitle;
    connect(CBox_snore, &QComboBox::currentIndexChanged, this,
            platform::guarded(m, cap, [this] { CBox_snoreChange(); }));
    // Entries with a lower index show a narrower window, so zooming in steps down the list.
    connect(BBtn_snoreZoomIn, &QPushButton::clicked, this, [this] { zoom(-1); });
    connect(BBtn_snoreZoomOut, &QPushButton::clicked, this, [this] { zoom(+1); });
    connect(scrb_Snore, &QScrollBar::valueChanged, this,
            platform::guarded(m, cap, [this](int position) { scrb_SnoreChange(position); }));
    connect(edtSnuPos, &QLineEdit::textChanged, this, platform::guarded(m, cap, [this] { edtSnuPosChange(); }));
    // Short titles say what each chart shows, in the user's language (the
    // result rows' captions of the sleep report and the trend's words).
    if (const auto file = core::openLanguageFile(m_g)) {
        // Cuts trailing colons, both the ASCII one and the full-width one (0xFF1A), because the
        // captions are written to stand before a value. "PR: " becomes "PR". If no language file
        // opens, the axes keep no title.
        const auto title = [&](const char *section, const char *key) {
            QString t = file->text(QLatin1String(section), QLatin1String(key)).trimmed();
            while (t.endsWith(QLatin1Char(':')) || t.endsWith(QChar(0xFF1A)))
                t.chop(1);
            return t.trimmed();
        };
        const std::pair<charts::ChartView *, QString> chartTitles[] = {
            {Chart_xyzA, title("Form_Report", "rowBody")},      {Chart_respA, title("Form_Report", "rowResp")},
            {Chart_snoreA, title("Form_Report", "rowSnore")},   {Chart_rrA, title("Form_Report", "rowRR")},
            {Chart_snuSpo2A, title("Form_Review", "Lab_Spo2")}, {Chart_snuPrA, title("Form_Review", "lblPrEx")}};
        for (const auto &[view, text] : chartTitles)
            view->chart().leftAxis().setTitle(text);
    }
    // This comes last because it touches widgets of every section above. It also leaves the
    // controls disabled until a window is laid out.
    clearView();
}

// The blocked signals keep clearing and refilling from running CBox_snoreChange on half-filled
// lists. So this call lays out no window, although the one-hour entry is selected afterwards.
void SleepChartPanel::fillWidthList()
{
    const auto &t = m_g.texts;
    const QSignalBlocker block(CBox_snore);
    CBox_snore->clear();
    CBox_snore->addItems(sleepview::sleepWindowItems(t.str_min, t.str_hour, t.str_all));
    CBox_snore->setCurrentIndex(sleepview::kSleepOneHourItem);
}

void SleepChartPanel::addBarButton(QWidget *button) { Panel_snBtn->layout()->addWidget(button); }

// The span is just stored, in milliseconds; the charts follow at the next run of CBox_snoreChange.
void SleepChartPanel::setSelection(TDateTime start, TDateTime end)
{
    m_selStart = toMs(start);
    m_selEnd = toMs(end);
}

QString SleepChartPanel::stamp(MsTime t) const
{
    return formatDateTime(m_g.para.FormatDate + QStringLiteral(" HH:MM:SS"), fromMs(t));
}

// The whole panel's state sits in this one chart's tag. Keys, zoom and mouse consult it before
// they act.
int SleepChartPanel::busyTag() const { return Chart_xyzA->chart().tag(); }

void SleepChartPanel::setBusy(int tag) { Chart_xyzA->chart().setTag(tag); }

int SleepChartPanel::position() const { return scrb_Snore->value(); }

// The markers are children of Chart_xyzA, so the value is in that chart's pixels, not the panel's.
int SleepChartPanel::markerX(bool end) const { return (end ? Shape_end : Shape_st)->x(); }

void SleepChartPanel::clearView()
{
    {
        // Signals are blocked so that the reset does not start a layout. The count is checked
        // because the constructor calls this while the list is still empty.
        const QSignalBlocker block(CBox_snore);
        if (CBox_snore->count() > sleepview::kSleepOneHourItem)
            CBox_snore->setCurrentIndex(sleepview::kSleepOneHourItem);
    }
    CBox_snore->setEnabled(false);
    BBtn_snoreZoomIn->setEnabled(false);
    BBtn_snoreZoomOut->setEnabled(false);
    // From here scroll changes update only the position text and resizes leave the cursor alone,
    // until a layout sets this to true again.
    m_ready = false;
    {
        const QSignalBlocker block(scrb_Snore);
        scrb_Snore->setRange(0, 0);
        scrb_Snore->setValue(0);
    }
    scrb_Snore->setEnabled(false);
    edtSnuPos->setEnabled(false);
    lblSnuPos->clear();
    m_window = {};
    m_kept = m_cursorTime = 0;
    // The cursor and both markers are parked at the left edge of the plot area, since no times are
    // left to place them by.
    const int left = Chart_xyzA->plotLeft();
    m_markStart = m_markEnd = 0;
    m_group.setCursorX(left);
    Shape_st->move(left, 0);
    Shape_end->move(left, 0);
    for (QLabel *l : {lblBodyA, lblSnuSpo2A, lblSnuPrA, lblRespA, lblSnoreA, lblRrA})
        l->setText(QStringLiteral("--"));
    Panel_snuDate->clear();
    dataChanged();
}

// To be called after the series change. The axis ranges are worked out from the new SpO2 and pulse
// values first, so the redraw below already uses them.
void SleepChartPanel::dataChanged()
{
    const sleepview::SleepAxisRanges axes =
        sleepview::sleepAxisRanges(m_series.data.ss_snuSpo2A, m_series.data.ss_snuPrA);
    Chart_snuSpo2A->chart().leftAxis().setRange(axes.spo2Lo, axes.spo2Hi);
    Chart_snuPrA->chart().leftAxis().setRange(axes.prLo, axes.prHi);
    for (charts::ChartView *view : m_group.charts()) {
        view->chart().allDataChanged();
        view->refresh();
    }
}

// A maximum of 0 hides the box. Otherwise it is raised above the charts, 30 pixels in from the
// chart area's top left corner.
void SleepChartPanel::showProgress(int maximum, int position)
{
    PBarStatus->setRange(0, maximum);
    PBarStatus->setValue(position);
    const QPoint at = Panel_snuChart->geometry().topLeft() + QPoint(30, 30);
    Panel_Status->move(at);
    Panel_Status->raise();
    Panel_Status->setVisible(maximum > 0);
}

// The cap matters because a layout starts at 1 of 8 and steps once for each of the eight charts:
// the last step would reach 9, which QProgressBar ignores as out of range.
void SleepChartPanel::stepProgress() { PBarStatus->setValue(std::min(PBarStatus->value() + 1, PBarStatus->maximum())); }

void SleepChartPanel::hideProgress()
{
    PBarStatus->setValue(PBarStatus->maximum());
    Panel_Status->hide();
}

// ---- the window ---------------------------------------------------------------

void SleepChartPanel::applyWindow(int position)
{
    // The scroll position is turned into start and end times once, so all charts get exactly the
    // same range.
    const double from = fromMs(m_window.viewStart(position));
    const double to = fromMs(m_window.viewEnd(position));
    for (charts::ChartView *view : m_group.charts()) {
        // Ticks on round times (every 10 s, 1 min, 5 min ...), not on fifths of the window.
        view->setBottomRange(from, to);
        view->refresh();
        stepProgress();
    }
}

// The pixel is limited to the plot area first, so a drag past the edge or a time outside the
// window leaves the cursor at the border.
void SleepChartPanel::setCursorAt(int x) { m_group.setCursorX(Chart_xyzA->clampX(x)); }

void SleepChartPanel::CBox_snoreChange()
{
    WaitCursor wait;
    // While the tag says busy, mouse presses, cursor keys and zoom steps are turned away, so none
    // of them works on a half-changed window.
    setBusy(charts::TagBusy);
    // Disabled while the charts are re-laid; the keyboard stays on the list.
    const bool hadFocus = CBox_snore->hasFocus();
    CBox_snore->setEnabled(false);
    // The time under the cursor is read while the old window still applies. After the change the
    // same pixel would stand for another time and the user's place would be lost.
    ShowSleepValuesAt(Chart_xyzA->clampX(cursorX()));
    m_kept = m_cursorTime;
    m_ready = false;
    const auto choice =
        parseWindowItem(CBox_snore->currentText(), m_g.texts.str_all, m_g.texts.str_min, m_g.texts.str_hour);
    // If no window can be formed from the selection and the choice, the earlier one stays in
    // force.
    if (const auto w = sleepview::sleepWindow(m_selStart, m_selEnd, choice))
        m_window = *w;
    showProgress(8, 1);
    // The new position is derived from the kept time, so that a change of width stays with what
    // the user was looking at.
    const int pos = sleepview::keptPosition(m_window, m_kept);
    {
        // Both calls can change the value, and a smaller range does so by itself. Blocked signals
        // keep scrb_SnoreChange from laying out the charts a second time.
        const QSignalBlocker block(scrb_Snore);
        scrb_Snore->setRange(0, m_window.maximum);
        scrb_Snore->setValue(pos);
    }
    scrb_Snore->setEnabled(m_window.maximum != 0);
    {
        const QSignalBlocker block(edtSnuPos);
        edtSnuPos->clear();
    }
    edtSnuPos->setEnabled(scrb_Snore->isEnabled());
    applyWindow(pos);
    // The mapper must be fetched after applyWindow, since it converts times by the range that the
    // charts show now.
    setCursorAt(sleepview::pixelOf(mapper(), m_kept));
    if (!m_series.data.ss_bodyA.isEmpty())
        ShowSleepValuesAt(cursorX());
    m_ready = true;
    CBox_snore->setEnabled(true);
    // Qt takes the focus from a widget that is disabled, so it is given back here for the arrow
    // keys to go on working in the list.
    if (hadFocus)
        CBox_snore->setFocus();
    setBusy(charts::TagIdle);
    BBtn_snoreZoomIn->setEnabled(true);
    BBtn_snoreZoomOut->setEnabled(true);
    lblSnuPos->setText(sleepview::positionText(pos, m_window.maximum, QStringLiteral("/")));
    hideProgress();
    // The listener is told last, when the panel is idle and ready and may be called back into.
    if (windowChanged)
        windowChanged(m_window.withinSpan(1.0));
}

void SleepChartPanel::zoom(int delta)
{
    BBtn_snoreZoomIn->setEnabled(false);
    BBtn_snoreZoomOut->setEnabled(false);
    // A failed step leaves the view as it was; the buttons always come back.
    try {
        // The list is disabled until a recording has been laid out and during a layout, so a click
        // then has no effect.
        if (CBox_snore->isEnabled() && busyTag() == charts::TagIdle) {
            const int next = sleepview::zoomedIndex(CBox_snore->currentIndex(), delta, CBox_snore->count());
            // Changing the index runs CBox_snoreChange before this call returns, so the buttons
            // come back only after the charts are done.
            if (next != CBox_snore->currentIndex())
                CBox_snore->setCurrentIndex(next);
        }
    } catch (...) { }
    BBtn_snoreZoomIn->setEnabled(true);
    BBtn_snoreZoomOut->setEnabled(true);
}

void SleepChartPanel::scrb_SnoreChange(int position)
{
    // The text is set before the readiness check, so it also follows changes that draw nothing.
    lblSnuPos->setText(sleepview::positionText(position, m_window.maximum, QStringLiteral(" / ")));
    if (!m_ready)
        return;
    if (windowChanged)
        windowChanged(m_window.withinSpan(1.0));
    WaitCursor wait;
    showProgress(8, 1);
    setBusy(charts::TagBusy);
    applyWindow(position);
    // The cursor goes back to the kept time, not to its old pixel. When that time lies outside the
    // new view, the cursor waits at the edge.
    setCursorAt(sleepview::pixelOf(mapper(), m_kept));
    // This reading changes m_cursorTime but not m_kept, so scrolling away and back finds the
    // cursor at its former time.
    if (scrb_Snore->hasFocus() && !m_series.data.ss_bodyA.isEmpty())
        ShowSleepValuesAt(cursorX());
    setBusy(charts::TagIdle);
    hideProgress();
}

void SleepChartPanel::edtSnuPosChange()
{
    if (m_series.data.ss_bodyA.isEmpty() || !scrb_Snore->isEnabled() || scrb_Snore->maximum() <= 0)
        return;
    const QString trimmed = edtSnuPos->text().trimmed();
    // Spaces are removed with signals blocked, because setText would otherwise call this handler
    // again from within itself.
    if (trimmed != edtSnuPos->text()) {
        const QSignalBlocker block(edtSnuPos);
        edtSnuPos->setText(trimmed);
    }
    // Text that gives no position moves nothing. A valid one goes through the scroll bar, whose
    // own handler redraws the charts.
    if (const auto p = sleepview::typedPosition(trimmed, scrb_Snore->maximum()))
        scrb_Snore->setValue(*p);
}

// ---- cursor, markers and read-outs ----------------------------------------------

void SleepChartPanel::showReadouts(const sleepview::SleepReadouts &r)
{
    lblBodyA->setText(r.body);
    lblSnuSpo2A->setText(r.spo2);
    lblSnuPrA->setText(r.pr);
    lblRespA->setText(r.resp);
    lblSnoreA->setText(r.snore);
    lblRrA->setText(r.rr);
}

int SleepChartPanel::ShowSleepValuesAt(int pixel)
{
    // The body state is returned in either case, but at pixel 0 or below the display and
    // m_cursorTime stay as they are. m_kept is never changed here; callers that want the place
    // remembered copy m_cursorTime afterwards.
    const auto r = sleepview::readoutsAtPixel(m_series.data, mapper(), pixel, m_g.texts.BodyStateNames);
    if (pixel <= 0)
        return r.bodyState;
    showReadouts(r);
    m_cursorTime = r.cursorTime;
    Panel_snuDate->setText(stamp(m_cursorTime));
    // The follower hears of the new time only while a recording is loaded. The handlers for drags,
    // keys, scrolling and width changes all pass through here.
    if (!m_series.data.ss_bodyA.isEmpty() && cursorFollow)
        cursorFollow(m_cursorTime);
    return r.bodyState;
}

void SleepChartPanel::ShowSleepAt(TDateTime at)
{
    if (m_series.data.ss_bodyA.isEmpty())
        return;
    const MsTime t = toMs(at);
    // Holds back scroll handling while the view is moved; it is set to true again at the end.
    m_ready = false;
    Panel_snuDate->setText(stamp(t));
    const charts::PlotMapper m = mapper();
    // The right edge counts as outside, so a time exactly there scrolls on instead of leaving the
    // cursor on the border.
    if (t < sleepview::timeOfPixel(m, m.left()) || t >= sleepview::timeOfPixel(m, m.right())) {
        showProgress(8);
        const int pos = sleepview::positionShowing(m_window, t);
        setBusy(charts::TagBusy);
        WaitCursor wait;
        {
            // The charts are moved by applyWindow below, so the scroll bar's own handler must not
            // do it as well.
            const QSignalBlocker block(scrb_Snore);
            scrb_Snore->setValue(pos);
        }
        lblSnuPos->setText(sleepview::positionText(pos, m_window.maximum, QStringLiteral(" / ")));
        applyWindow(pos);
        setBusy(charts::TagIdle);
    }
    // The mapper is fetched again because the one above belongs to the window before the scroll.
    setCursorAt(sleepview::pixelOf(mapper(), t));
    m_kept = t;
    m_cursorTime = t;
    // The values are looked up by time, not by pixel, since a pixel is coarse: one hour over 900
    // pixels gives 4 seconds to each. Neither cursorFollow nor dragEnded is called, so a listener
    // that calls this gets no call back.
    showReadouts(sleepview::readoutsAtTime(m_series.data, t, m_g.texts.BodyStateNames));
    hideProgress();
    m_ready = true;
}

void SleepChartPanel::MoveSleepCursor(TDateTime t)
{
    // Moves the line and the date text alone; the read-outs, m_cursorTime and m_kept stay as they
    // were.
    Panel_snuDate->setText(stamp(toMs(t)));
    setCursorAt(sleepview::pixelOf(mapper(), toMs(t)));
}

void SleepChartPanel::placeMarker(QFrame *shape, TDateTime t)
{
    const charts::PlotMapper m = mapper();
    // The marker is 2 pixels wide and as high as the plot area, at the pixel of its time in the
    // present window.
    shape->setGeometry(sleepview::pixelOf(m, toMs(t)), m.plot().top(), 2, m.plot().height());
}

void SleepChartPanel::MoveSleepMarkers(TDateTime start, TDateTime end)
{
    // The times are stored, but the pixels hold for the present window only: applyWindow does not
    // move the markers.
    m_markStart = start;
    m_markEnd = end;
    placeMarker(Shape_st, start);
    placeMarker(Shape_end, end);
}

void SleepChartPanel::mouse(int kind, Qt::MouseButton button, int x)
{
    // A left press starts a drag, moves continue it and a release ends it; the tag carries this
    // from one event to the next. Moves and releases outside a drag are ignored.
    if (kind == Press) {
        Panel_snuSePe->setFocus();
        if (button != Qt::LeftButton || m_series.data.ss_bodyA.isEmpty()) {
            setBusy(charts::TagIdle); // a right click ends a drag and leaves the cursor
            return;
        }
        if (busyTag() == charts::TagBusy)
            return;
        setBusy(charts::TagDragging);
    } else if (kind == Move) {
        if (busyTag() != charts::TagDragging)
            return;
    } else {
        if (busyTag() != charts::TagDragging)
            return;
        // The release reads no new position. It keeps the time of the last press or move, and the
        // tag is idle before the listener is called.
        m_kept = m_cursorTime;
        setBusy(charts::TagIdle);
        if (dragEnded)
            dragEnded();
        return;
    }
    // Reached by the press and by each move of a drag, so a plain click already places the cursor.
    setCursorAt(x);
    ShowSleepValuesAt(cursorX());
}

// ---- layout -------------------------------------------------------------------

void SleepChartPanel::layoutSpo2Panel()
{
    const int w = Panel_snuSpo2A->width();
    const int h = Panel_snuSpo2A->height();
    // The SpO2 chart gets half the height less 20, then come two mark rows of 22, and the pulse
    // chart takes the rest. At a height of 200 that is 80, 22, 22 and 76. The minimum of 20 keeps
    // both curves from vanishing in a low window; the last chart then runs past the panel's edge.
    const int spo2 = std::max(h / 2 - 20, 20);
    constexpr int kMarkRow = 22;
    Chart_snuSpo2A->setGeometry(0, 0, w, spo2);
    Chart_snuSeA->setGeometry(0, spo2, w, kMarkRow);
    Chart_snuPeA->setGeometry(0, spo2 + kMarkRow, w, kMarkRow);
    Chart_snuPrA->setGeometry(0, spo2 + 2 * kMarkRow, w, std::max(h - spo2 - 2 * kMarkRow, 20));
}

void SleepChartPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cursor is placed by a queued call because the charts inside have yet to get their new
    // sizes. Done at once, the pixel would be worked out from the old width.
    if (m_ready)
        QMetaObject::invokeMethod(
            this, [this] { MoveSleepCursor(fromMs(m_kept)); }, Qt::QueuedConnection);
}

bool SleepChartPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already given the panel its new size when this event arrives, so the layout can read
    // width and height from it.
    if (watched == Panel_snuSpo2A && event->type() == QEvent::Resize)
        layoutSpo2Panel();
    if (watched == edtSnuPos && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Only digits and backspace are typed; navigation keys pass.
        if (!text.isEmpty() && text.at(0).isPrint() && !sleepview::acceptsPositionKey(text.at(0)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::review

#include "moc_sleepchartpanel.cpp"
