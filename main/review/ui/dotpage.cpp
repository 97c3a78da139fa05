/*
 * Shows the dot readings of one record, SpO2 with pulse rate or temperature, as a grid above one
 * or two charts and keeps the two in step. LoadList has the repository copy or count the readings,
 * opens the grid, has PlotChart draw them and WindowChange cut the axis to the chosen window. The
 * charts have no time axis: x is the 1-based row of the grid, so grid and charts must always be
 * filled from the same m_statement. Moving the chart cursor selects a row through cursorToRow, and
 * moving the row places the cursor through showRow; the chart tag, m_movingGrid and m_tracking
 * keep these paths from setting each other off. The record, its counts and the report go through
 * callbacks, which may be unset.
 */
#include "review/ui/dotpage.h"

#include "review/ui/reviewwidgets.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/spotreports.h"
#include "tl/dateformat.h"
#include "tl/platform/desktop.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace tl::review {

namespace {

// Windows colour values (blue in the high byte).
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x008000;
// With red in the low byte this is red plus green, thus olive. Read as RGB it would be teal.
constexpr int32_t kOlive = 0x008080;

// The object names of one kind of page, so that one constructor can build both. The tables below
// are filled by position: a new field needs its entry at the same place in each of them.
struct Names {
    const char *tab, *grid, *btnPanel, *del, *dm, *prt, *cntT, *cnt, *panel, *panel2, *chart, *chart2, *scale, *box,
        *zoomIn, *zoomOut, *bar;
};
constexpr Names kSpotNames{"Tab_Spo2Dot",     "DBGrid_Spo2Dot",  "Panel_spBtn",        "sbtn_delSpo2Dot",
                           "sbtn_Spo2DotDM",  "sbtn_prtSpo2Dot", "lblSpo2DotCntT",     "lblSpo2DotCnt",
                           "Panel_Spo2Dot",   "Panel_Spo2Dot2",  "Chart_Spo2Dot",      "Chart_PrDot",
                           "lblScaleSpo2Dot", "CBox_Spo2Dot",    "BBtn_Spo2DotZoomIn", "BBtn_Spo2DotZoomOut",
                           "scrb_Spo2Dot"};
// Temperature has a single chart, hence the nullptr. The constructor reads chart2 only for the
// Spot kind.
constexpr Names kTempNames{"Tab_Temp",         "DBGrid_Temp", "Panel_tempBtn", "SBtn_DelTemp", "SBtn_TempDM",
                           "SBtn_PrtTemp",     "lblTempCntT", "lblTempCnt",    "Panel_Temp",   "Panel_Temp2",
                           "Chart_Temp",       nullptr,       "lblScaleTemp",  "CBox_temp",    "BBtn_TempZoomIn",
                           "BBtn_TempZoomOut", "scrb_Temp"};

// Grid column widths of the design (D = 160).
constexpr int kSpotWidths[] = {60, 130, 100, 100, 100, 235};
// One width per model column; applyColumns indexes the array by column, so the model must not have
// more columns than there are entries. Columns 2 and 3 are the two temperature units, of which one
// is hidden.
constexpr int kTempWidths[] = {60, 150, 140, 140, 235};

} // namespace

// Gives code that is not started by a connected signal, such as showEvent, the same guard that the
// handlers get from platform::guarded.
template <typename F> void DotPage::on(F &&f) { platform::runGuarded(m_messages, m_g.MainTitle, std::forward<F>(f)); }

DotPage::DotPage(DotKind kind, core::AppGlobals &g, db::Database &db, platform::IMessages &messages, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_g(g), m_messages(messages), m_repo(db), m_statement(dotListStatement(kind))
{
    const Names &n = kind == DotKind::Spot ? kSpotNames : kTempNames;
    setObjectName(QLatin1String(n.tab));
    m_model = new DotListModel(kind, db, this);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *split = new QSplitter(Qt::Vertical, this);
    v->addWidget(split);

    auto *upper = new QWidget(split);
    auto *uh = new QHBoxLayout(upper);
    uh->setContentsMargins(0, 0, 0, 0);
    m_grid = named(new QTableView(upper), n.grid);
    m_grid->setTabKeyNavigation(false); // Tab leaves the grid; the arrow keys move in it
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionsMovable(false); // columns stay where they were designed
    // Wheel events arrive at the viewport, not at the table view itself, so the filter has to sit
    // there.
    m_grid->viewport()->installEventFilter(this);
    uh->addWidget(m_grid, 1);

    m_btnPanel = named(new QWidget(upper), n.btnPanel);
    m_btnPanel->setFocusPolicy(Qt::ClickFocus);
    m_btnPanel->setMinimumWidth(160); // wider where a button's text needs it
    auto *bv = new QVBoxLayout(m_btnPanel);
    m_cntT = named(new QLabel(m_btnPanel), n.cntT);
    m_cnt = named(new QLabel(m_btnPanel), n.cnt);
    auto *cntRow = new QHBoxLayout;
    cntRow->addWidget(m_cntT);
    cntRow->addWidget(m_cnt, 1);
    bv->addLayout(cntRow);
    m_del = named(new QPushButton(m_btnPanel), n.del);
    m_dm = named(new QPushButton(m_btnPanel), n.dm);
    m_prt = named(new QPushButton(m_btnPanel), n.prt);
    for (QPushButton *b : {m_del, m_dm, m_prt})
        bv->addWidget(b);
    bv->addStretch(1);
    uh->addWidget(m_btnPanel);

    auto *lower = named(new QWidget(split), n.panel);
    auto *lv = new QVBoxLayout(lower);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    auto *chartPanel = named(new QWidget(lower), n.panel2);
    auto *cv = new QVBoxLayout(chartPanel);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    // Every chart joins m_group, which gives them a common bottom range and cursor. The order of
    // the calls counts: applyChartTitles and reportPicture take the first entry of m_charts as
    // SpO2 or temperature and the second as pulse rate.
    const auto addChart = [&](const char *name, charts::SampleSeries *series, int32_t colour, double lo, double hi,
                              double step, const QString &title) {
        auto *c = named(new charts::ChartView(chartPanel), name);
        c->chart().bottomAxis().setKind(charts::AxisKind::Row);
        c->chart().addSeries(series, {charts::SeriesKind::Line, colour, 2});
        c->chart().leftAxis().setRange(lo, hi);
        c->chart().leftAxis().setIncrement(step);
        c->chart().leftAxis().setTitle(title);
        c->chart().setMargins(QMargins(56, 6, 12, 20));
        cv->addWidget(c, 1);
        m_group.addChart(c);
        m_charts.append(c);
        connect(c, &charts::ChartView::chartMousePressed, this,
                platform::guarded(m_messages, m_g.MainTitle,
                                  [this](Qt::MouseButton b, int x) { chartMouse(Press, b, x); }));
        connect(c, &charts::ChartView::chartMouseMoved, this,
                platform::guarded(m_messages, m_g.MainTitle,
                                  [this](Qt::MouseButtons, int x) { chartMouse(Move, Qt::NoButton, x); }));
        connect(c, &charts::ChartView::chartMouseReleased, this,
                platform::guarded(m_messages, m_g.MainTitle,
                                  [this](Qt::MouseButton b, int x) { chartMouse(Release, b, x); }));
    };
    if (kind == DotKind::Spot) {
        // Both left ranges are fixed for this kind; PlotChart fits only the temperature axis to
        // the data. SpO2 ends at 100 %, so 102 leaves a line at the top clear of the frame.
        addChart(n.chart, &m_values, kRed, 50, 102, 10, QStringLiteral("SpO2"));
        addChart(n.chart2, &m_pulse, kGreen, 40, 250, 25, QStringLiteral("PR"));
    } else {
        addChart(n.chart, &m_values, kOlive, 34, 44, 1, QStringLiteral("°C"));
    }
    lv->addWidget(chartPanel, 1);

    auto *bar = new QHBoxLayout;
    m_scale = named(new QLabel(lower), n.scale);
    m_box = named(new QComboBox(lower), n.box);
    m_zoomIn = named(new QPushButton(QStringLiteral("+"), lower), n.zoomIn);
    m_zoomOut = named(new QPushButton(QStringLiteral("-"), lower), n.zoomOut);
    m_zoomIn->setFixedWidth(28);
    m_zoomOut->setFixedWidth(28);
    m_bar = named(new QScrollBar(Qt::Horizontal, lower), n.bar);
    m_bar->setPageStep(1);
    m_bar->setMaximum(0);
    // Right moves the window later in the list, Left earlier (a scroll bar
    // otherwise inverts its keys).
    m_bar->setInvertedControls(false);
    m_bar->setFocusPolicy(Qt::StrongFocus);
    for (QWidget *w : std::initializer_list<QWidget *>{m_scale, m_box, m_zoomIn, m_zoomOut})
        bar->addWidget(w);
    bar->addWidget(m_bar, 1);
    lv->addLayout(bar);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    setButtons(false);

    auto &m = m_messages;
    const QString &cap = m_g.MainTitle;
    connect(m_del, &QPushButton::clicked, this, platform::guarded(m, cap, [this] { DeleteClick(); }));
    connect(m_dm, &QPushButton::clicked, this, platform::guarded(m, cap, [this] { DataManagementClick(); }));
    connect(m_prt, &QPushButton::clicked, this, platform::guarded(m, cap, [this] { PrintClick(); }));
    // activated comes only from the user's choice. Code that sets the index, such as ZoomIn or
    // reset, does not start WindowChange this way and has to call it where it is wanted.
    connect(m_box, &QComboBox::activated, this, platform::guarded(m, cap, [this] { WindowChange(); }));
    connect(m_zoomIn, &QPushButton::clicked, this, platform::guarded(m, cap, [this] { ZoomIn(); }));
    connect(m_zoomOut, &QPushButton::clicked, this, platform::guarded(m, cap, [this] { ZoomOut(); }));
    // valueChanged also comes when code moves the bar. WindowChange and showRow rely on that to
    // shift the axis, and m_tracking holds it back while the window is being set up.
    connect(m_bar, &QScrollBar::valueChanged, this, platform::guarded(m, cap, [this](int p) { scrollChange(p); }));
    // scrollChange moves the grid's row only while the bar has the focus, so a drag with the mouse
    // has to take it first.
    connect(m_bar, &QScrollBar::sliderPressed, this, [this] { m_bar->setFocus(); });
    // Keys on the upper chart: the cursor (and the grid's row with it) as a
    // click there would move it, or the window one scroll step on.
    top()->setFocusPolicy(Qt::StrongFocus);
    // Ignored during a drag or a redraw. cursorToRow leaves the reading it found in m_cursorRead;
    // copying it to m_cursorPos makes it the position that later scrolling and window changes
    // start from.
    connect(top(), &charts::ChartView::chartKeyCursor, this, platform::guarded(m, cap, [this](int x) {
                if (m_count == 0 || tag() != charts::TagIdle)
                    return;
                const int cx = top()->clampX(x);
                m_group.setCursorX(cx);
                cursorToRow(cx);
                m_cursorPos = m_cursorRead;
            }));
    connect(top(), &charts::ChartView::chartKeyPage, this, platform::guarded(m, cap, [this](int direction) {
                if (m_bar->isEnabled())
                    m_bar->setValue(m_bar->value() + direction);
            }));
    connect(m_grid, &QTableView::clicked, this, platform::guarded(m, cap, [this] { GridCellClick(); }));
    // setModel gives the view a new selection model, so this connection must come after it.
    // m_movingGrid keeps out the rows that selectRow sets; otherwise a cursor move would select a
    // row and that row would move the cursor again.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, platform::guarded(m, cap, [this] {
                // Keys and the wheel move the cursor along with the row.
                if (!m_movingGrid && m_grid->hasFocus() && tag() == charts::TagIdle)
                    showRow();
            }));
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            platform::guarded(m, cap, [this](int section) { titleClick(section); }));
}

bool DotPage::eventFilter(QObject *watched, QEvent *event)
{
    // One wheel notch moves the grid by one row, and the cursor with it.
    if (event->type() == QEvent::Wheel && watched == m_grid->viewport() && m_count > 0) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        // With no current row (-1) a notch down gives row 0, and a notch up gives -2, clamped to 0
        // as well. The clamp needs the m_count > 0 checked above, or its upper bound would lie
        // below the lower.
        const int row = std::clamp(currentRow() + (delta < 0 ? 1 : -1), 0, m_count - 1);
        // The focus comes first: the row change handler passes the row on to the chart cursor only
        // while the grid has it.
        m_grid->setFocus();
        // The model loads its rows piecemeal, so the target row has to be fetched before it can be
        // selected.
        m_model->fetchTo(row);
        m_grid->selectRow(row);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DotPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The charts get their size only now; the window follows it.
    if (m_count > 0)
        on([this] { WindowChange(); });
}

void DotPage::fillWindowItems()
{
    // Clearing leaves no entry chosen, so the last one is selected. WindowChange hands the entry's
    // text, not its index, to spotWindow, along with the same str_all the items were made with;
    // when that text changes, the list must be filled again.
    m_box->clear();
    m_box->addItems(spotWindowItems(m_g.texts.str_all));
    m_box->setCurrentIndex(m_box->count() - 1);
}

void DotPage::setTitles(const QStringList &titles)
{
    m_model->setTitles(titles);
    m_model->setDateFormat(m_g.para.FormatDate);
    // Kept because PlotChart sets the chart titles anew for the temperature page after each load
    // or sort.
    m_columnTitles = titles;
    applyChartTitles();
}

void DotPage::applyChartTitles()
{
    // The charts carry their grid column's title (unit included) in the
    // user's language: SpO2 and pulse rate, or the temperature in the unit
    // shown. Without a language file the built-in titles stay.
    const auto title = [&](int column, const QString &fallback) {
        // value() gives an empty string for a column beyond the list, so a short or empty title
        // list falls back too.
        const QString t = m_columnTitles.value(column);
        return t.isEmpty() ? fallback : t;
    };
    if (m_kind == DotKind::Spot) {
        top()->chart().leftAxis().setTitle(title(2, QStringLiteral("SpO2")));
        m_charts.value(1)->chart().leftAxis().setTitle(title(3, QStringLiteral("PR")));
    } else {
        const bool unitC = m_g.para.unit_tempC;
        top()->chart().leftAxis().setTitle(title(unitC ? 2 : 3, unitC ? QStringLiteral("°C") : QStringLiteral("°F")));
    }
    for (charts::ChartView *c : m_charts)
        c->refresh();
}

void DotPage::applyColumns()
{
    const int *widths = m_kind == DotKind::Spot ? kSpotWidths : kTempWidths;
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, widths[c]);
    // The time column takes at least its text: long date formats must not be cut.
    const QString sample = formatDateTime(m_g.para.FormatDate + QStringLiteral(" hh:mm:ss"), 45'000.5);
    // A sample 140 pixels wide asks for 164, which beats the design's 130 on the Spot page; a
    // short format keeps the design width.
    m_grid->setColumnWidth(1, std::max(widths[1], m_grid->fontMetrics().horizontalAdvance(sample) + 24));
    if (m_kind == DotKind::Temp && m_model->columnCount() > 3) {
        // Exactly one of the two unit columns is shown, the one that PlotChart plots and
        // applyChartTitles takes the title from.
        m_grid->setColumnHidden(2, !m_g.para.unit_tempC);
        m_grid->setColumnHidden(3, m_g.para.unit_tempC);
    }
}

void DotPage::openGrid()
{
    m_model->setDateFormat(m_g.para.FormatDate);
    m_model->open(m_statement);
    applyColumns();
}

void DotPage::reset()
{
    // The charts hold pointers to these series, so each chart is told of the change and redrawn
    // after they are emptied.
    m_values.clear();
    m_pulse.clear();
    for (charts::ChartView *c : m_charts) {
        c->chart().allDataChanged();
        c->refresh();
    }
    m_model->clear();
    m_count = 0;
    m_cnt->clear();
    setButtons(false);
    // Back to the last window entry. This does not run WindowChange; the next LoadList does.
    if (m_box->count() > 0)
        m_box->setCurrentIndex(m_box->count() - 1);
}

void DotPage::enter()
{
    LoadList(true);
    // LoadList returns at once when no record is selected. This call still runs then and disables
    // the buttons, unless the patient list is empty.
    GridCellClick();
}

int DotPage::position() const { return m_bar->value(); }

int DotPage::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    // Returns -1 for no selection and for an index the model no longer holds. Callers add 1 to get
    // the chart position, so -1 becomes 0, which is no reading.
    return i.isValid() && i.row() < m_model->rowCount() ? i.row() : -1;
}

QString DotPage::countStatus() const { return QLatin1Char(' ') + m_cntT->text() + QLatin1Char(' ') + m_cnt->text(); }

int DotPage::tag() const { return top()->chart().tag(); }

void DotPage::setTag(int tag)
{
    // All charts get the same tag, because tag() asks only the top one.
    for (charts::ChartView *c : m_charts)
        c->chart().setTag(tag);
}

void DotPage::setButtons(bool enabled)
{
    m_del->setEnabled(enabled);
    // Needs the callback itself. dataManagementReady can only forbid: when it is unset the button
    // follows the callback alone.
    m_dm->setEnabled(enabled && dataManagement && (!dataManagementReady || dataManagementReady()));
    m_prt->setEnabled(enabled);
}

void DotPage::selectRow(int row)
{
    // The flag marks a row set by code, so the row change handler does not answer with showRow.
    m_movingGrid = true;
    // Fetching comes before the range check since rowCount grows with the rows fetched. A row
    // still outside, such as -1 for an empty list, changes nothing.
    m_model->fetchTo(row);
    if (row >= 0 && row < m_model->rowCount())
        m_grid->selectRow(row);
    m_movingGrid = false;
}

// ---- loading and plotting -----------------------------------------------------

void DotPage::LoadList(bool reload)
{
    const int indexNo = currentIndexNo ? currentIndexNo() : 0;
    if (indexNo <= 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        // Override cursors stack, so each one set needs its restore. The destructor also does it
        // when a repository call throws.
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // A reload copies the record's readings anew. Without it, as after a deletion, the rows
    // already copied are only counted.
    m_count = reload ? m_repo.copyReadings(m_kind, indexNo, m_g.texts.ModeNames) : m_repo.count(m_kind);
    m_cnt->setText(QString::number(m_count));
    setButtons(m_count > 0);
    if (reload && countRow) {
        const auto row = countRow();
        // The count held in the record's row, or -1 without a row. The check below writes the real
        // count back only if that row belongs to the loaded record and the numbers differ.
        const int shown = row ? (m_kind == DotKind::Spot ? row->Spo2Dot : row->TempDot) : -1;
        if (row && row->IndexNo == indexNo && shown != m_count) {
            m_repo.setCount(m_kind, indexNo, m_count);
            if (countsChanged)
                countsChanged();
        }
    }
    // The grid comes back in time order after every load.
    m_statement = dotListStatement(m_kind);
    // Must describe the fresh statement above, as titleClick hands both to sortStatement.
    m_sort = SortState{QStringLiteral("ENDTI"), true};
    // The order matters: PlotChart needs the statement and sets the axis to the full list, and
    // WindowChange then narrows it to the chosen window.
    openGrid();
    PlotChart();
    if (reload) {
        setTag(charts::TagIdle);
        GridCellClick();
    }
    WindowChange();
    // The window change selects the reading under the cursor; only when
    // there is none (a lone reading sits mid-axis) the grid stands on its
    // last row. Moving there first would fetch the whole list for nothing.
    if (reload && currentRow() < 0 && m_count > 0)
        selectRow(m_count - 1);
    m_btnPanel->setFocus();
}

void DotPage::PlotChart()
{
    // While the tag is busy, row changes and cursor keys leave the cursor alone; the series are
    // incomplete until the end of this method.
    setTag(charts::TagBusy);
    m_values.clear();
    m_pulse.clear();
    // Read with the grid's own statement, so the values come in the grid's order. The pair is SpO2
    // and pulse rate, or the temperature in °C and °F.
    const auto [first, second] = m_repo.plotValues(m_kind, m_statement);
    const int n = int(first.size());
    m_values.reserve(n);
    const bool unitC = m_g.para.unit_tempC;
    const std::vector<double> &plotted = m_kind == DotKind::Temp && !unitC ? second : first;
    // The point of grid row 0 lies at x = 1, that of row 1 at x = 2. cursorToRow, showRow and
    // reportValues all convert with this offset of one.
    for (int i = 0; i < n; ++i)
        m_values.addPoint(MsTime(i + 1), plotted[size_t(i)]);
    if (m_kind == DotKind::Spot) {
        m_pulse.reserve(n);
        for (int i = 0; i < n; ++i)
            m_pulse.addPoint(MsTime(i + 1), second[size_t(i)]);
    }
    if (m_kind == DotKind::Temp) {
        const auto [lo, hi] = m_repo.temperatureRange();
        const TemperatureAxis axis = temperatureAxis(lo, hi, unitC);
        auto &left = top()->chart().leftAxis();
        left.setRange(axis.minimum, axis.maximum);
        left.setIncrement(axis.increment);
        left.setTitle(axis.title);
        applyChartTitles();
    }
    // A lone reading would be an invisible line of no length: it gets a marker.
    for (charts::ChartView *c : m_charts) {
        c->chart().seriesStyle(0).points = n == 1 ? charts::PointStyle::Diamond : charts::PointStyle::None;
        c->chart().allDataChanged();
    }
    // 23 readings give an axis from 1 to 23 with a step of trunc(4.6) = 4. For 3 readings the step
    // is 0, which setBottom raises to 1. An empty list gets 0 to 0.
    setBottom(n > 0 ? 1 : 0, n, std::trunc(n / 5.0));
    setTag(charts::TagIdle);
}

void DotPage::setBottom(double minimum, double maximum, double increment)
{
    m_group.setBottomRange(minimum, maximum);
    for (charts::ChartView *c : m_charts) {
        // The axis counts rows, so a step below one would label places between readings.
        c->chart().bottomAxis().setIncrement(std::max(increment, 1.0));
        c->refresh();
    }
}

// ---- window, scrolling and cursor -----------------------------------------------

void DotPage::WindowChange()
{
    const int L = top()->plotLeft();
    // Looks up the reading under the cursor while the old axis still holds. After the axis is
    // changed the same pixel would stand for another reading.
    cursorToRow(std::clamp(m_group.cursorX(), L, top()->plotRight()));
    m_cursorPos = m_cursorRead;
    // Changing the bar's maximum or value can emit valueChanged. Until the new window is complete
    // scrollChange must not act on it.
    m_tracking = false;
    m_window = spotWindow(m_count, m_box->currentText(), m_g.texts.str_all);
    m_bar->setMaximum(m_window.maximum);
    m_bar->setValue(0);
    setBottom(m_window.axisMinimum, m_window.axisMaximum, m_window.axisIncrement);
    m_group.setCursorX(L);
    m_tracking = true;
    if (m_window.maximum > 0) {
        // Finds the scroll position that shows the remembered reading. If it equals the bar's
        // value no signal would come, and none is needed, as the axis set above already fits.
        const int p = spotBandPosition(m_window, m_cursorPos);
        if (p != m_bar->value())
            m_bar->setValue(p); // runs the scroll change
    }
    // Puts the cursor back on the remembered reading under the new axis, then selects the grid row
    // that belongs to that column.
    putCursorOn(m_cursorPos);
    if (!m_values.isEmpty())
        cursorToRow(m_group.cursorX());
}

void DotPage::ZoomIn()
{
    // At the first entry the index stays and the same window is only laid out again; ZoomOut does
    // likewise at the last.
    if (m_box->currentIndex() > 0)
        m_box->setCurrentIndex(m_box->currentIndex() - 1);
    WindowChange();
}

void DotPage::ZoomOut()
{
    if (m_box->currentIndex() < m_box->count() - 1)
        m_box->setCurrentIndex(m_box->currentIndex() + 1);
    WindowChange();
}

void DotPage::scrollChange(int position)
{
    // Set false by WindowChange while it prepares the bar.
    if (!m_tracking)
        return;
    const auto [first, last] = spotVisibleRange(m_window, position);
    // For rows 1 to 100 the step is trunc(100 / 5) = 20.
    setBottom(first, last, std::trunc((last - first + 1) / 5.0));
    m_group.setCursorX(top()->plotLeft());
    putCursorOn(m_cursorPos);
    // Only a bar that has the focus takes the row along; when showRow scrolls on behalf of the
    // grid, the row is already right. m_cursorPos is left alone, so the next scroll step starts
    // from the same remembered reading.
    if (m_bar->hasFocus() && !m_values.isEmpty())
        cursorToRow(m_group.cursorX());
}

void DotPage::putCursorOn(double value) { m_group.setCursorX(top()->columnOf(value)); }

void DotPage::cursorToRow(int x)
{
    const charts::ChartView *c = top();
    // The values one pixel to either side show how much of the axis a column covers, which depends
    // on the window and the chart's width.
    const SpotReadout r = spotReadoutAt(m_values, c->valueAt(x), c->valueAt(x - 1), c->valueAt(x + 1));
    if (r.snapped) {
        // The position is 1-based: 7 selects grid row 6. For temperature it is first held between
        // 1 and the count; for SpO2 a position outside the list is dropped by selectRow.
        int row = int(std::trunc(r.value));
        if (m_kind == DotKind::Temp)
            row = std::clamp(row, 1, std::max(m_count, 1));
        selectRow(row - 1);
    }
    // Kept even when no reading was snapped to and no row selected. It is provisional until a
    // caller copies it to m_cursorPos.
    m_cursorRead = r.value;
}

void DotPage::showRow()
{
    // The opposite way to cursorToRow: from the grid's row to the cursor. Tracking must be on, or
    // setting the bar below would not shift the axis.
    m_tracking = true;
    const int r = currentRow() + 1;
    if (r < 1)
        return;
    const charts::ChartView *c = top();
    // Scrolls only if the row lies outside the visible part and the bar has somewhere to go. A row
    // already in view leaves the window still.
    if ((r < c->valueAt(c->plotLeft()) || r > c->valueAt(c->plotRight())) && m_window.maximum > 0)
        m_bar->setValue(spotRowPosition(m_window, r));
    if (c->valueAt(c->plotRight()) < r)
        return; // no column reaches the row: the cursor stays
    m_group.setCursorX(c->columnOf(r));
    // The exact row, not the value read back from the column, as one column can cover several
    // readings.
    m_cursorPos = r;
}

void DotPage::chartMouse(int kind, Qt::MouseButton button, int x)
{
    if (kind == Press) {
        m_btnPanel->setFocus();
        if (button != Qt::LeftButton) {
            if (m_kind == DotKind::Temp)
                setTag(charts::TagIdle);
            return;
        }
        // Set before GridCellClick, which then only updates the buttons. With an idle tag it would
        // pull the cursor to the old row before the click is evaluated.
        setTag(charts::TagDragging);
        m_grid->setFocus();
        GridCellClick();
    } else if (kind == Move) {
        if (tag() != charts::TagDragging)
            return;
    } else {
        // A drag changes only m_cursorRead while it runs; letting go makes the last reading the
        // remembered one.
        if (tag() == charts::TagDragging)
            m_cursorPos = m_cursorRead;
        setTag(charts::TagIdle);
        return;
    }
    // During a drag the mouse can leave the plot area, so x is held inside it.
    const int cx = top()->clampX(x);
    m_group.setCursorX(cx);
    cursorToRow(cx);
}

// ---- grid ---------------------------------------------------------------------------

void DotPage::GridCellClick()
{
    if (patientListEmpty && patientListEmpty())
        return;
    const bool any = (currentIndexNo && currentIndexNo() > 0) && m_count > 0;
    // A click moves the cursor only when no drag or redraw is under way; the buttons are set in
    // either case.
    if (any && tag() == charts::TagIdle)
        showRow();
    setButtons(any);
}

void DotPage::titleClick(int section)
{
    // A section without a field gives an empty string and cannot be sorted by.
    const QString field = m_model->fields().value(section);
    if (field.isEmpty())
        return;
    // Keeps row changes made by reopening the grid away from the cursor. PlotChart sets the tag
    // back to idle when the points follow the new order.
    setTag(charts::TagBusy);
    m_statement = sortStatement(m_statement, field, m_sort);
    openGrid();
    PlotChart();
}

// ---- buttons ------------------------------------------------------------------------

void DotPage::DeleteClick()
{
    const int indexNo = currentIndexNo ? currentIndexNo() : 0;
    const int row = currentRow();
    if (indexNo <= 0 || row < 0)
        return;
    // Read before the question and the reload, as the row numbers change once the list is opened
    // again.
    const int cureNo = m_model->field(row, QStringLiteral("CureNo")).toInt();
    if (m_messages.show(m_g.texts.delRecWarn1, m_g.texts.sysWarn, platform::IMessages::Icon::Question,
                        platform::IMessages::Buttons::YesNo)
        != platform::IMessages::Answer::Yes)
        return;
    m_repo.deleteReading(m_kind, indexNo, cureNo);
    LoadList(false);
    // LoadList compares and stores the count only on a reload, so after a deletion it has to be
    // written here.
    m_repo.setCount(m_kind, indexNo, m_count);
    if (countsChanged)
        countsChanged();
    // The next reading takes the deleted one's place.
    selectRow(std::min(row, m_count - 1));
    // Deleting the last of five rows asks for min(4, 3) = row 3. After the only reading is gone
    // the row is -1, nothing is selected and this call disables the buttons.
    GridCellClick();
}

void DotPage::DataManagementClick()
{
    if (dataManagement && m_count > 0)
        dataManagement();
}

QImage DotPage::reportPicture()
{
    QImage image(report::SpotChartPixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int w = image.width();
    const int h = image.height();
    if (m_charts.size() == 2) {
        // The SpO2 chart takes half the panel less 5 pixels.
        const int upper = h / 2 - 5;
        m_charts[0]->chart().paint(p, QRect(0, 0, w, upper), false);
        // The lower chart takes all that is left, so no strip stays blank: a height of 400 is
        // split into 195 and 205.
        m_charts[1]->chart().paint(p, QRect(0, upper, w, h - upper), false);
    } else {
        m_charts[0]->chart().paint(p, QRect(0, 0, w, h), false);
    }
    return image;
}

report::LabelValues DotPage::reportValues()
{
    report::LabelValues v;
    if (patientField) {
        report::PatientHeaderRow row;
        const auto text = [this](const char *f) { return patientField(QLatin1String(f)).toString().trimmed(); };
        row.Name = text("Name");
        row.caseID = text("CaseID");
        row.telephone = text("Telephone");
        row.Address = text("Address");
        row.sexName = sexText(m_g.texts.SexNames, patientField(QStringLiteral("SexIdx")).toInt());
        const QVariant bir = patientField(QStringLiteral("Birthday"));
        // A null birthday leaves the header's date as it was constructed, instead of turning 0
        // into a date.
        if (!bir.isNull())
            row.birthday = toQDateTime(bir.toDouble()).date();
        row.Height = text("Height");
        row.Weight = text("Weight");
        row.Height_in = text("Height_in");
        row.Weight_in = text("Weight_in");
        v = report::FillReportHeaders(row, m_g.para.paraunit, m_g.para.FormatDate, QLocale().decimalPoint().at(0));
    }
    // Blank to begin with, so they stay empty when no times are filled in below.
    for (const char *k : {"QRLab_SysBegin", "QRLab_SysEnd", "QRLab_SysDuration"})
        v[QLatin1String(k)] = QString();
    const int first = m_values.firstVisible();
    const int last = m_values.lastVisible();
    // The first and last visible points are the beginning and end only in time order; sorted by
    // another column they would be arbitrary readings. An empty list gives no valid pair of
    // points.
    if (last >= first && dotStatementInTimeOrder(m_statement)) {
        // Turns a point's 1-based position back into its grid row to read the time from the model.
        const auto endTi = [this](int point) {
            return m_model->field(int(m_values.ms(point)) - 1, QStringLiteral("EndTi")).toDouble();
        };
        v.insert(dotReportTimes(endTi(first), endTi(last), m_g.para.FormatDate, daysWord ? daysWord() : QString()));
    }
    if (m_kind == DotKind::Spot)
        v.insert(spotStatisticsLabels(dotStatistics(m_values), dotStatistics(m_pulse)));
    else
        v.insert(tempStatisticsLabels(dotStatistics(m_values)));
    return v;
}

void DotPage::PrintClick()
{
    QString printer;
    if (printers)
        core::GetDefaultPrinterName(*printers, m_messages, m_g.texts, printer);
    // The name only shows that a printer is there; it is not used further, as the finished report
    // goes to showReport.
    if (printer.isEmpty())
        return;
    if (!currentIndexNo || currentIndexNo() <= 0 || m_count == 0)
        return;
    setTag(charts::TagBusy);
    struct Idle {
        DotPage *page;
        // Sets the tag back to idle on every way out, also when building or showing the report
        // throws.
        ~Idle() { page->setTag(charts::TagIdle); }
    } idle{this};
    // Lives until the end of the method because the loaders below get a pointer to it, or nullptr
    // when no language file could be opened.
    const auto file = core::openLanguageFile(m_g);
    const report::LabelValues values = reportValues();
    const report::HospitalHeader hospital{m_g.para.hospitalName, m_g.para.hospaddr, m_g.para.hosptel, m_g.para.hospfax};
    const QImage picture = reportPicture();
    const report::ReportDefinition def =
        m_kind == DotKind::Spot
            ? report::buildSpotReport(report::LoadSpotReportTexts(file ? &*file : nullptr), hospital, values, picture)
            : report::buildTempReport(report::LoadTempReportTexts(file ? &*file : nullptr), hospital, values, picture);
    if (showReport)
        showReport(report::layoutReport(def));
}

} // namespace tl::review

#include "moc_dotpage.cpp"
