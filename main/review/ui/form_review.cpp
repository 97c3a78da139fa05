#include "review/ui/form_review.h"

#include "core/database/tdm.h"
#include "core/routines/recordcounts.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "review/analysis/analysiscontext.h"
#include "review/analysis/rangeanalysis.h"
#include "review/reviewwindow/resultlabels.h"
#include "review/recordio/recordtransfer.h"
#include "review/report/forms/reportpictures.h"
#include "review/report/ui/previewwin.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/report/trend/trendreport.h"
#include "review/ui/trendreportrun.h"
#include "tl/dateformat.h"
#include "tl/datetime.h"
#include "review/ui/review_maintenance.h"
#include "review/ui/dotpage.h"
#include "review/ui/pagekeys.h"
#include "review/ui/form_batall.h"
#include "tl/platform/desktopservices.h"
#include "review/ui/sleeppage.h"
#include "review/ui/sleeppagelinks.h"
#include "tl/platform/desktop.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace tl::review {

namespace {

enum MouseKind { Press, Move, Release };

template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QTableView *makeGrid(QWidget *parent, const char *name)
{
    auto *v = named(new QTableView(parent), name);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setTabKeyNavigation(false);                    // Tab leaves the grid; the arrow keys move in it
    v->horizontalHeader()->setSectionsMovable(false); // columns stay where they were designed
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->hide();
    return v;
}

charts::ChartView *makeChart(QWidget *parent, const char *name, charts::SampleSeries *data, charts::SeriesStyle style,
                             double lo, double hi, bool labels)
{
    auto *v = named(new charts::ChartView(parent), name);
    v->chart().addSeries(data, style);
    v->chart().leftAxis().setRange(lo, hi);
    v->chart().leftAxis().setLabelsVisible(style.kind != charts::SeriesKind::EventMarks);
    v->chart().bottomAxis().setLabelsVisible(labels);
    v->chart().setMargins(QMargins(44, 4, 12, labels ? 20 : 2));
    return v;
}

} // namespace

template <typename F> void TForm_Review::on(F &&f)
{
    platform::runGuarded(m_messages, m_g.MainTitle, std::forward<F>(f));
}

TForm_Review::TForm_Review(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget *parent)
    : QDialog(parent), m_g(g), m_dm(dm), m_messages(messages), m_repo(dm.absDB_main)
{
    setObjectName(QStringLiteral("Form_Review"));
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1272, 701);
    m_pati = new PatientListModel(dm.absDB_main, this);
    m_trendReport = std::make_unique<TrendReportRun>(g, dm, messages);
    m_info = new QStandardItemModel(0, 5, this);
    m_records = new RecordListModel(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    StBar_info = named(new QStatusBar(this), "StBar_info");
    StBar_info->setSizeGripEnabled(false);
    layout->addWidget(StBar_info);
    Page_record = named(new QTabWidget(this), "Page_record");
    layout->addWidget(Page_record, 1);
    buildPage0();
    buildPage1();
    buildDotPages();
    buildSleepPage();
    for (QLabel *l : {lblSpo2Val, lblPrVal, Lab_Spo2Val, Lab_PrVal})
        l->setMinimumWidth(30);
    lblDateSpo2Val->setMinimumWidth(160);
    lbl_trendTimeValue->setMinimumWidth(160);
    // Pages 2 to 5 (spot checks, temperatures, sleep, report copies) are
    // added by their own windows' code.
    connect(Page_record, &QTabWidget::currentChanged, this,
            platform::guarded(m_messages, m_g.MainTitle, [this](int page) { Page_recordChange(page); }));
    installPageKeys(Page_record);
}

TForm_Review::~TForm_Review() = default;

void TForm_Review::buildPage0()
{
    auto *page = named(new QWidget, "Tab_InfoAll");
    Page_record->addTab(page, QString());
    auto *v = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    DBGrid_Info = makeGrid(page, "DBGrid_Info");
    DBGrid_Info->setModel(m_info);
    DBGrid_Info->setFixedHeight(52);
    DBGrid_Info->setColumnHidden(0, true); // IndexNo
    top->addWidget(DBGrid_Info, 1);
    SBtn_refresh = named(new QPushButton(page), "SBtn_refresh");
    SBtn_Quit = named(new QPushButton(page), "SBtn_Quit");
    top->addWidget(SBtn_refresh);
    top->addWidget(SBtn_Quit);
    v->addLayout(top);

    GBox_user = named(new QGroupBox(page), "GBox_user");
    auto *u = new QVBoxLayout(GBox_user);
    DBGrid1 = makeGrid(GBox_user, "DBGrid1");
    DBGrid1->setModel(m_pati);
    DBGrid1->viewport()->installEventFilter(this);
    u->addWidget(DBGrid1);
    v->addWidget(GBox_user, 1);

    GBox_search = named(new QGroupBox(page), "GBox_search");
    auto *s = new QHBoxLayout(GBox_search);
    lblField = named(new QLabel(GBox_search), "lblField");
    CBox_qry = named(new QComboBox(GBox_search), "CBox_qry");
    Edit_value = named(new QLineEdit(GBox_search), "Edit_value");
    SBtn_Search = named(new QPushButton(GBox_search), "SBtn_Search");
    SBtn_List = named(new QPushButton(GBox_search), "SBtn_List");
    SBtn_file = named(new QPushButton(GBox_search), "SBtn_file");
    lblPatiCntT = named(new QLabel(GBox_search), "lblPatiCntT");
    lblPatiCntV = named(new QLabel(GBox_search), "lblPatiCntV");
    lblPatiCntV->setMinimumWidth(60);
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblField, CBox_qry, Edit_value, SBtn_Search, SBtn_List, SBtn_file})
        s->addWidget(w);
    s->addStretch(1);
    s->addWidget(lblPatiCntT);
    s->addWidget(lblPatiCntV);
    v->addWidget(GBox_search);

    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(SBtn_refresh, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_refreshClick(); }));
    connect(SBtn_Quit, &QPushButton::clicked, this, platform::guarded(m, c, [this] { close(); }));
    connect(SBtn_Search, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_SearchClick(); }));
    connect(Edit_value, &QLineEdit::textChanged, this, platform::guarded(m, c, [this] { SBtn_SearchClick(); }));
    connect(SBtn_List, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_ListClick(); }));
    connect(CBox_qry, &QComboBox::currentIndexChanged, this, platform::guarded(m, c, [this] {
                if (!Edit_value->text().isEmpty())
                    SBtn_SearchClick();
            }));
    auto openRegister = [this] {
        if (openPatient)
            openPatient(m_patientListEmpty ? 0 : m_currentIndexNo);
    };
    connect(SBtn_file, &QPushButton::clicked, this, platform::guarded(m, c, openRegister));
    connect(DBGrid1, &QTableView::clicked, this, platform::guarded(m, c, [this] { m_patiCellClicked = true; }));
    connect(DBGrid1, &QTableView::doubleClicked, this, platform::guarded(m, c, [this, openRegister] {
                if (m_patiCellClicked)
                    openRegister();
            }));
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            platform::guarded(m, c, [this] { DS_PatiDataChange(); }));
    connect(
        DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, platform::guarded(m, c, [this](int section) {
            m_patiCellClicked = false;
            m_pati->sortBy(m_pati->record().fieldName(section));
            QHeaderView *header = DBGrid1->horizontalHeader();
            header->setSortIndicatorShown(true);
            header->setSortIndicator(section, m_pati->sortState().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            DBGrid1->selectionModel()->blockSignals(true);
            if (m_pati->rowCount() > 0)
                DBGrid1->selectRow(0);
            DBGrid1->selectionModel()->blockSignals(false);
            DS_PatiDataChange();
        }));
}

void TForm_Review::buildPage1()
{
    Tab_Spo2Rec = named(new QWidget, "Tab_Spo2Rec");
    Page_record->addTab(Tab_Spo2Rec, QString());
    auto *h = new QHBoxLayout(Tab_Spo2Rec);
    h->setContentsMargins(2, 2, 2, 2);
    auto *left = new QWidget(Tab_Spo2Rec);
    left->setFixedWidth(430);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *cnt = new QHBoxLayout;
    lblSpo2CntT = named(new QLabel(left), "lblSpo2CntT");
    lblSpo2Cnt = named(new QLabel(left), "lblSpo2Cnt");
    cnt->addWidget(lblSpo2CntT);
    cnt->addWidget(lblSpo2Cnt, 1);
    lv->addLayout(cnt);
    DBGrid2 = makeGrid(left, "DBGrid2");
    DBGrid2->setModel(m_records);
    DBGrid2->setColumnHidden(RecordListModel::ColIndexNo, true);
    DBGrid2->setColumnWidth(RecordListModel::ColCureNo, 40);
    DBGrid2->setColumnWidth(RecordListModel::ColStart, 150);
    DBGrid2->setColumnWidth(RecordListModel::ColFinish, 150);
    DBGrid2->viewport()->installEventFilter(this);
    lv->addWidget(DBGrid2, 1);
    SBtn_delSpo2 = named(new QPushButton(left), "SBtn_delSpo2");
    SBtn_exportSpo2 = named(new QPushButton(left), "SBtn_exportSpo2");
    SBtn_importSpo2 = named(new QPushButton(left), "SBtn_importSpo2");
    auto *recordButtons = new QHBoxLayout;
    for (QPushButton *b : {SBtn_delSpo2, SBtn_exportSpo2, SBtn_importSpo2})
        recordButtons->addWidget(b);
    lv->addLayout(recordButtons);
    buildMaintenanceButtons(left, lv);
    h->addWidget(left);

    auto *right = new QWidget(Tab_Spo2Rec);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(2);
    Panel_Spo2PrR0 = buildRecordPanel();
    Panel_trend = buildTrendPanel();
    rv->addWidget(Panel_Spo2PrR0, 1);
    rv->addWidget(Panel_trend);
    h->addWidget(right, 1);

    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(SBtn_delSpo2, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_delSpo2Click(); }));
    connect(SBtn_exportSpo2, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_exportSpo2Click(); }));
    connect(SBtn_importSpo2, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_importSpo2Click(); }));
    connect(DBGrid2, &QTableView::clicked, this, platform::guarded(m, c, [this] { DBGrid2CellClick(); }));
    connect(DBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            platform::guarded(m, c, [this](int section) {
                m_records->setStatement(
                    sortStatement(m_records->statement(), RecordListModel::fieldName(section), m_records->sortState()));
                m_records->setRows(m_repo.recordRows(m_records->statement()));
            }));
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, platform::guarded(m, c, [this] {
                // Moving through the grid with the keyboard or the wheel loads each record.
                const int r = currentRecordRow();
                if (Page_record->currentIndex() == 1 && DBGrid2->hasFocus() && !m_patientListEmpty && r >= 0
                    && m_records->rows()[r].CureNo != m_loadedCureNo)
                    DBGrid2CellClick();
            }));
}

QWidget *TForm_Review::buildRecordPanel()
{
    auto *panel = named(new QWidget, "Panel_Spo2PrR0");
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new QHBoxLayout;
    Cbox_record = named(new QComboBox(panel), "Cbox_record");
    BitBtn_PrRZoomIn = named(new QPushButton(QStringLiteral("+"), panel), "BitBtn_PrRZoomIn");
    BitBtn_PrRZoomOut = named(new QPushButton(QStringLiteral("-"), panel), "BitBtn_PrRZoomOut");
    BitBtn_PrRZoomIn->setFixedWidth(28);
    BitBtn_PrRZoomOut->setFixedWidth(28);
    lblScaleSpo2R = named(new QLabel(panel), "lblScaleSpo2R");
    lbl_trendTimeValue = named(new QLabel(panel), "lbl_trendTimeValue");
    Lab_Spo2 = named(new QLabel(panel), "Lab_Spo2");
    Lab_Spo2Val = named(new QLabel(panel), "Lab_Spo2Val");
    Lab_Pr = named(new QLabel(panel), "Lab_Pr");
    Lab_PrVal = named(new QLabel(panel), "Lab_PrVal");
    lblMode = named(new QLabel(panel), "lblMode");
    lblMode_Name = named(new QLabel(panel), "lblMode_Name");
    lblIntv = named(new QLabel(panel), "lblIntv");
    lblIntvVal = named(new QLabel(panel), "lblIntvVal");
    for (QWidget *w : std::initializer_list<QWidget *>{lblScaleSpo2R, Cbox_record, BitBtn_PrRZoomIn, BitBtn_PrRZoomOut,
                                                       lbl_trendTimeValue, Lab_Spo2, Lab_Spo2Val, Lab_Pr, Lab_PrVal,
                                                       lblMode, lblMode_Name, lblIntv, lblIntvVal})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->setSpacing(8);
    v->addLayout(bar);
    const auto &p = m_g.para;
    Chart3 = makeChart(panel, "Chart3", &m_series.spo2line, {charts::SeriesKind::Line, p.spo2color, p.trendline}, 50,
                       100, false);
    charts::SeriesStyle marks{charts::SeriesKind::EventMarks, 0xFF0000};
    Chart4 = makeChart(panel, "Chart4", &m_series.seline, marks, 0, 5, false);
    Chart5 = makeChart(panel, "Chart5", &m_series.peline, marks, 0, 5, false);
    Chart6 =
        makeChart(panel, "Chart6", &m_series.prline, {charts::SeriesKind::Line, p.prcolor, p.trendline}, 40, 210, true);
    Chart4->setFixedHeight(17);
    Chart5->setFixedHeight(17);
    for (charts::ChartView *cv : {Chart3, Chart4, Chart5, Chart6}) {
        v->addWidget(cv, cv == Chart3 || cv == Chart6 ? 1 : 0);
        m_recordGroup.addChart(cv);
        auto &m = m_messages;
        const QString &c = m_g.MainTitle;
        connect(cv, &charts::ChartView::chartMousePressed, this,
                platform::guarded(m, c, [this](Qt::MouseButton b, int x) { recordMouse(Press, b, x); }));
        connect(cv, &charts::ChartView::chartMouseMoved, this,
                platform::guarded(m, c, [this](Qt::MouseButtons, int x) { recordMouse(Move, Qt::NoButton, x); }));
        connect(cv, &charts::ChartView::chartMouseReleased, this,
                platform::guarded(m, c, [this](Qt::MouseButton b, int x) { recordMouse(Release, b, x); }));
    }
    recordBar = named(new QScrollBar(Qt::Horizontal, panel), "recordBar");
    recordBar->setPageStep(1);
    v->addWidget(recordBar);
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    Chart3->setFocusPolicy(Qt::StrongFocus);
    connect(Chart3, &charts::ChartView::chartKeyCursor, this, platform::guarded(m, c, [this](int x) { recordKey(x); }));
    connect(Chart3, &charts::ChartView::chartKeyPage, this, platform::guarded(m, c, [this](int d) {
                if (m_recordTracking && recordBar->isEnabled())
                    recordBar->setValue(recordBar->value() + d);
                if (m_recordCursorsShown && !m_series.spo2line.isEmpty())
                    RecordCursorReadout(m_recordGroup.cursorX());
            }));
    connect(Cbox_record, &QComboBox::activated, this, platform::guarded(m, c, [this] { Cbox_recordChange(); }));
    connect(recordBar, &QScrollBar::valueChanged, this,
            platform::guarded(m, c, [this](int v2) { recordBarChange(v2); }));
    connect(BitBtn_PrRZoomIn, &QPushButton::clicked, this, platform::guarded(m, c, [this] { zoom(Cbox_record, -1); }));
    connect(BitBtn_PrRZoomOut, &QPushButton::clicked, this, platform::guarded(m, c, [this] { zoom(Cbox_record, 1); }));
    return panel;
}

QWidget *TForm_Review::buildTrendPanel()
{
    auto *panel = named(new QWidget, "Panel_trend");
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    auto *charts = new QWidget(panel);
    auto *v = new QVBoxLayout(charts);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new QHBoxLayout;
    lblScaleSpo2A = named(new QLabel(charts), "lblScaleSpo2A");
    Cbox_Time = named(new QComboBox(charts), "Cbox_Time");
    BitBtn_prAZoomIn = named(new QPushButton(QStringLiteral("+"), charts), "BitBtn_prAZoomIn");
    BitBtn_prAZoomOut = named(new QPushButton(QStringLiteral("-"), charts), "BitBtn_prAZoomOut");
    BitBtn_prAZoomIn->setFixedWidth(28);
    BitBtn_prAZoomOut->setFixedWidth(28);
    SBtn_Up = named(new QPushButton(QStringLiteral("\u25B2"), charts), "SBtn_Up");
    SBtn_Down = named(new QPushButton(QStringLiteral("\u25BC"), charts), "SBtn_Down");
    SBtn_Up->setFixedWidth(28);
    SBtn_Down->setFixedWidth(28);
    lblDateSpo2Val = named(new QLabel(charts), "lblDateSpo2Val");
    lblSpo2 = named(new QLabel(charts), "lblSpo2");
    lblSpo2Val = named(new QLabel(charts), "lblSpo2Val");
    lblPr = named(new QLabel(charts), "lblPr");
    lblPrVal = named(new QLabel(charts), "lblPrVal");
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblScaleSpo2A, Cbox_Time, BitBtn_prAZoomIn, BitBtn_prAZoomOut, SBtn_Up,
                                          SBtn_Down, lblDateSpo2Val, lblSpo2, lblSpo2Val, lblPr, lblPrVal})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->setSpacing(8);
    v->addLayout(bar);
    const auto &p = m_g.para;
    Chart1 = makeChart(charts, "Chart1", &m_series.ss_spo2, {charts::SeriesKind::Line, p.spo2color, p.trendline}, 50,
                       100, false);
    charts::SeriesStyle marks{charts::SeriesKind::EventMarks, 0xFF0000};
    Chart_se = makeChart(charts, "Chart_se", &m_series.ss_se, marks, 0, 5, false);
    Chart_pe = makeChart(charts, "Chart_pe", &m_series.ss_pe, marks, 0, 5, false);
    Chart2 =
        makeChart(charts, "Chart2", &m_series.ss_pr, {charts::SeriesKind::Line, p.prcolor, p.trendline}, 40, 210, true);
    Chart_se->setFixedHeight(17);
    Chart_pe->setFixedHeight(17);
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    for (charts::ChartView *cv : {Chart1, Chart_se, Chart_pe, Chart2}) {
        v->addWidget(cv, cv == Chart1 || cv == Chart2 ? 1 : 0);
        m_trendGroup.addChart(cv);
        connect(cv, &charts::ChartView::chartMousePressed, this,
                platform::guarded(m, c, [this](Qt::MouseButton b, int x) { trendMouse(Press, b, x); }));
        connect(cv, &charts::ChartView::chartMouseMoved, this,
                platform::guarded(m, c, [this](Qt::MouseButtons, int x) { trendMouse(Move, Qt::NoButton, x); }));
        connect(cv, &charts::ChartView::chartMouseReleased, this,
                platform::guarded(m, c, [this](Qt::MouseButton b, int x) { trendMouse(Release, b, x); }));
    }
    TimeBar = named(new QScrollBar(Qt::Horizontal, charts), "TimeBar");
    TimeBar->setPageStep(1);
    v->addWidget(TimeBar);
    Chart1->setFocusPolicy(Qt::StrongFocus);
    connect(Chart1, &charts::ChartView::chartKeyCursor, this, platform::guarded(m, c, [this](int x) { trendKey(x); }));
    connect(Chart1, &charts::ChartView::chartKeyPage, this, platform::guarded(m, c, [this](int d) {
                const int before = TimeBar->value();
                if (m_trendTracking && TimeBar->isEnabled())
                    TimeBar->setValue(before + d);
                if (TimeBar->value() != before && !m_series.ss_spo2.isEmpty()) {
                    TrendCursorReadout(m_trendGroup.cursorX());
                    FillSpo2Results();
                }
            }));
    lblOverlap = named(new QLabel(charts), "lblOverlap");
    lblOverlap->setWordWrap(true);
    lblOverlap->hide();
    v->addWidget(lblOverlap);
    h->addWidget(charts, 1);

    auto *side = named(new QWidget(panel), "Panel_SePe0");
    side->setFixedWidth(150);
    auto *sv = new QVBoxLayout(side);
    SBtn_Spo2ADraw = named(new QPushButton(side), "SBtn_Spo2ADraw");
    sv->addStretch(1);
    sv->addWidget(SBtn_Spo2ADraw);
    sv->addStretch(1);
    SBtn_Spo2APrt = named(new QPushButton(side), "SBtn_Spo2APrt");
    SBtn_Spo2APrt->setEnabled(false);
    sv->addWidget(SBtn_Spo2APrt);
    sv->addStretch(1);
    GBox_SePe = named(new QGroupBox(side), "GBox_SePe");
    auto *g = new QGridLayout(GBox_SePe);
    lblSeCntT = named(new QLabel(QStringLiteral("SE"), GBox_SePe), "lblSeCntT");
    lblSeCnt = named(new QLabel(GBox_SePe), "lblSeCnt");
    lblODIT = named(new QLabel(QStringLiteral("ODI"), GBox_SePe), "lblODIT");
    lblODIVal = named(new QLabel(GBox_SePe), "lblODIVal");
    lblPeCntT = named(new QLabel(QStringLiteral("PE"), GBox_SePe), "lblPeCntT");
    lblPeCnt = named(new QLabel(GBox_SePe), "lblPeCnt");
    g->addWidget(lblSeCntT, 0, 0);
    g->addWidget(lblSeCnt, 0, 1);
    g->addWidget(lblODIT, 1, 0);
    g->addWidget(lblODIVal, 1, 1);
    g->addWidget(lblPeCntT, 2, 0);
    g->addWidget(lblPeCnt, 2, 1);
    sv->addWidget(GBox_SePe);
    h->addWidget(side);

    connect(Cbox_Time, &QComboBox::activated, this, platform::guarded(m, c, [this] { Cbox_TimeChange(); }));
    connect(TimeBar, &QScrollBar::valueChanged, this, platform::guarded(m, c, [this](int v2) { TimeBarChange(v2); }));
    connect(BitBtn_prAZoomIn, &QPushButton::clicked, this, platform::guarded(m, c, [this] { zoom(Cbox_Time, -1); }));
    connect(BitBtn_prAZoomOut, &QPushButton::clicked, this, platform::guarded(m, c, [this] { zoom(Cbox_Time, 1); }));
    connect(SBtn_Up, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_UpClick(); }));
    connect(SBtn_Down, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_DownClick(); }));
    connect(SBtn_Spo2ADraw, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_Spo2ADrawClick(); }));
    connect(SBtn_Spo2APrt, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_Spo2APrtClick(); }));
    return panel;
}

// ---- showing, texts, layout ------------------------------------------------

void TForm_Review::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        on([this] { FormShow(); });
}

void TForm_Review::FormShow()
{
    const auto &t = m_g.texts;
    Cbox_Time->clear();
    Cbox_Time->addItems(trendWindowItems(t.str_all, t.str_min, t.str_hour));
    Cbox_record->clear();
    Cbox_record->addItems(recordWindowItems(t.str_min, t.str_hour));
    m_spotPage->fillWindowItems();
    m_tempPage->fillWindowItems();
    ClearTrendView();
    CBox_qry->blockSignals(true);
    CBox_qry->clear();
    CBox_qry->addItems({QStringLiteral("Name"), QStringLiteral("CaseID")});
    CBox_qry->blockSignals(false);
    m_sleepPage->FormShow();
    LoadReviewTexts();
    m_sleepPage->applyTexts();
    LoadPatientList();
    Page_record->setCurrentIndex(0);
    if (const QScreen *s = screen()) {
        const QSize size = s->size();
        if (openMaximised(size.width(), size.height()))
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    SBtn_UpClick();
    core::ReadEventSettings(m_g);
    core::ReadParaSettings(m_g);
    Edit_value->blockSignals(true);
    Edit_value->clear();
    Edit_value->blockSignals(false);
}

void TForm_Review::LoadReviewTexts()
{
    ReviewTextSink sink;
    if (!review::LoadReviewTexts(m_g, sink))
        return;
    for (const auto &[object, text] : sink.captions) {
        if (object == objectName()) {
            setWindowTitle(text);
            continue;
        }
        if (object.startsWith(QLatin1String("Tab_"))) {
            for (int i = 0; i < Page_record->count(); ++i)
                if (Page_record->widget(i)->objectName() == object)
                    Page_record->setTabText(i, text);
            continue;
        }
        QWidget *w = findChild<QWidget *>(object);
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(text);
        else if (auto *b = qobject_cast<QPushButton *>(w))
            b->setText(text);
        else if (auto *gb = qobject_cast<QGroupBox *>(w))
            gb->setTitle(text);
    }
    for (const auto &[object, text] : sink.hints)
        if (QWidget *w = findChild<QWidget *>(object))
            w->setToolTip(text);
    m_refInfo = sink.refInfo;
    for (const auto &[object, text] : sink.captions)
        if (object == QLatin1String("lblRefreshOk"))
            m_refreshOk = text;
    m_pati->setDateFormat(m_g.para.FormatDate);
    m_records->setDateFormat(m_g.para.FormatDate);
    m_records->setTitles(sink.recordTitles);
    m_spotPage->setTitles(sink.spotTitles);
    m_tempPage->setTitles(sink.tempTitles);
    m_patientTitles = sink.patientTitles;
    CBox_qry->blockSignals(true);
    CBox_qry->clear();
    CBox_qry->addItems({sink.patientTitles.value(1), sink.patientTitles.value(0)});
    CBox_qry->setCurrentIndex(0);
    CBox_qry->blockSignals(false);
    // Each count under the name of the page that lists it.
    QStringList countTitles{QString()};
    for (int i = 1; i <= 4; ++i)
        countTitles.append(Page_record->tabText(i).trimmed());
    m_info->setHorizontalHeaderLabels(countTitles);
}

void TForm_Review::hideEvent(QHideEvent *event)
{
    // Closing the window closes what belongs to its patient (a minimised
    // desktop hides it spontaneously: the preview stays then).
    if (!event->spontaneous())
        m_preview.reset();
    QDialog::hideEvent(event);
}

void TForm_Review::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TForm_Review::FormResize()
{
    if (!Tab_Spo2Rec)
        return;
    Panel_trend->setFixedHeight(trendPanelHeight(Tab_Spo2Rec->height(), m_split.ratio));
    SBtn_Up->setVisible(m_split.upVisible);
    SBtn_Down->setVisible(m_split.downVisible);
}

void TForm_Review::SBtn_UpClick()
{
    m_split.up();
    FormResize();
}

void TForm_Review::SBtn_DownClick()
{
    m_split.down();
    FormResize();
}

bool TForm_Review::eventFilter(QObject *watched, QEvent *event)
{
    // One wheel notch moves one row of the grid (nothing while there are no patients).
    if (event->type() == QEvent::Wheel && !m_patientListEmpty) {
        QTableView *grid = watched == DBGrid1->viewport()   ? DBGrid1
                           : watched == DBGrid2->viewport() ? DBGrid2
                                                            : nullptr;
        if (grid && grid->model()->rowCount() > 0) {
            const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
            const int row =
                std::clamp(grid->currentIndex().row() + (delta < 0 ? 1 : -1), 0, grid->model()->rowCount() - 1);
            grid->setFocus();
            grid->selectRow(row);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TForm_Review::timeText(TDateTime t) const
{
    return formatDateTime(m_g.para.FormatDate + QStringLiteral(" hh:mm:ss"), t);
}

// ---- patients -----------------------------------------------------------------

void TForm_Review::runPatientQuery(const PatientStatement &st)
{
    m_pati->open(st.select, st.params);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Indexno")), true);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("SexIdx")), true);
    const bool inches = m_g.para.paraunit;
    static const char *hidden[] = {"Erethism", "Diag", "unit"};
    for (const char *f : hidden)
        if (const int c = m_pati->columnOf(QLatin1String(f)); c >= 0)
            DBGrid1->setColumnHidden(c, true);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Height")), inches);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Weight")), inches);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Height_in")), !inches);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Weight_in")), !inches);
    static const char *titled[] = {"CaseID",    "Name",   "SexName",   "Birthday",  "Height",
                                   "Height_in", "Weight", "Weight_in", "Telephone", "Address"};
    static const int widths[] = {170, 170, 80, 110, 65, 65, 65, 65, 115, 285};
    // The list and the search select their columns in different orders: the
    // grid shows them in its own order whichever statement ran, and a new
    // list comes in the statement's order, without a sort arrow.
    QHeaderView *header = DBGrid1->horizontalHeader();
    header->setSortIndicatorShown(false);
    int visual = 0;
    for (int i = 0; i < 10; ++i) {
        const int c = m_pati->columnOf(QLatin1String(titled[i]));
        if (c < 0)
            continue;
        header->moveSection(header->visualIndex(c), visual++);
        if (i < m_patientTitles.size())
            m_pati->setHeaderData(c, Qt::Horizontal, m_patientTitles[i]);
        // The designed width, or the title's when that is longer ("Date de naissance").
        DBGrid1->setColumnWidth(c, std::max(widths[i], DBGrid1->horizontalHeader()->sectionSizeHint(c)));
    }
    m_patientCount = m_repo.countPatients(st, *m_pati);
    m_patientListEmpty = m_patientCount < 1;
    lblPatiCntV->setText(QString::number(m_patientCount));
    DBGrid1->selectionModel()->blockSignals(true);
    if (m_pati->rowCount() > 0)
        DBGrid1->selectRow(0);
    DBGrid1->selectionModel()->blockSignals(false);
    DS_PatiDataChange();
}

void TForm_Review::LoadPatientList()
{
    Edit_value->blockSignals(true);
    Edit_value->clear();
    Edit_value->blockSignals(false);
    runPatientQuery(patientListStatement());
}

void TForm_Review::SBtn_SearchClick()
{
    lblPatiCntV->clear();
    const SearchField field = CBox_qry->currentIndex() == 1 ? SearchField::CaseID : SearchField::Name;
    runPatientQuery(patientSearchStatement(field, Edit_value->text()));
}

void TForm_Review::patientRegisterClosed(int indexNo, bool registerChanged)
{
    auto makeCurrent = [this, indexNo] {
        for (int r = 0; r < m_pati->rowCount(); ++r) {
            if (m_pati->field(r, QStringLiteral("Indexno")).toInt() == indexNo) {
                DBGrid1->selectRow(r);
                DBGrid1->setCurrentIndex(m_pati->index(r, 0));
                return true;
            }
        }
        return false;
    };
    if (registerChanged)
        SBtn_SearchClick();
    if (m_patientListEmpty || m_currentIndexNo != indexNo || !makeCurrent()) {
        SBtn_ListClick();
        makeCurrent();
    }
}

void TForm_Review::SBtn_ListClick()
{
    Edit_value->blockSignals(true);
    Edit_value->clear();
    Edit_value->blockSignals(false);
    SBtn_SearchClick();
}

int TForm_Review::currentPatientRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : (m_pati->rowCount() > 0 ? 0 : -1);
}

void TForm_Review::DS_PatiDataChange()
{
    lblIntvVal->clear();
    setTrendControlsEnabled(false);
    SBtn_Spo2ADraw->setEnabled(false);
    SBtn_delSpo2->setEnabled(false);
    recordBar->setEnabled(false);
    Cbox_record->setEnabled(false);
    BitBtn_PrRZoomIn->setEnabled(false);
    BitBtn_PrRZoomOut->setEnabled(false);
    StBar_info->clearMessage();
    Page_record->setCurrentIndex(0);
    m_loadedCureNo = 0;
    // A preview of the previous patient's readings must not stay printable.
    m_preview.reset();
    m_spotPage->reset();
    m_tempPage->reset();
    if (m_sleepLinks)
        m_sleepLinks->patientChanged();
    const int row = currentPatientRow();
    if (row < 0 || m_patientListEmpty) {
        m_currentIndexNo = 0;
        openCountRow(-1);
        lblSpo2Cnt->clear();
        return;
    }
    const QString b4 = QStringLiteral("    ");
    StBar_info->showMessage(b4 + m_patientTitles.value(0) + QStringLiteral(" : ")
                            + m_pati->field(row, QStringLiteral("CaseID")).toString() + b4 + m_patientTitles.value(1)
                            + QStringLiteral(" : ") + m_pati->field(row, QStringLiteral("Name")).toString());
    m_currentIndexNo = m_pati->field(row, QStringLiteral("Indexno")).toInt();
    if (!m_repo.infoAll(m_currentIndexNo))
        core::RefreshPatientRecordCounts(m_dm, m_currentIndexNo);
    openCountRow(m_currentIndexNo);
}

void TForm_Review::openCountRow(int indexNo)
{
    m_info->setRowCount(0);
    if (const auto r = indexNo >= 0 ? m_repo.infoAll(indexNo) : std::nullopt) {
        QList<QStandardItem *> items;
        for (int v : {r->IndexNo, r->Spo2List, r->Spo2Dot, r->TempDot, r->SnoreList})
            items.append(new QStandardItem(QString::number(v)));
        m_info->appendRow(items);
        const TabVisibility tabs = tabsFor(r->Spo2Dot, r->TempDot);
        for (int i = 2; i < Page_record->count(); ++i) {
            const QString n = Page_record->widget(i)->objectName();
            if (n == QLatin1String("Tab_Spo2Dot"))
                Page_record->setTabVisible(i, tabs.spotChecks);
            else if (n == QLatin1String("Tab_Temp"))
                Page_record->setTabVisible(i, tabs.temperatures);
        }
    }
    DS_InfoAllDataChange();
}

void TForm_Review::DS_InfoAllDataChange()
{
    m_pages.countRowChanged();
    ClearTrendView();
}

void TForm_Review::SBtn_refreshClick()
{
    if (m_patientListEmpty || currentPatientRow() < 0)
        return;
    // Enter runs neither recount: Cancel is the default button.
    const auto answer = m_messages.show(m_refInfo, m_g.MainTitle, platform::IMessages::Icon::Question,
                                        platform::IMessages::Buttons::YesNoCancelDefaultCancel);
    if (answer == platform::IMessages::Answer::Cancel)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    if (answer == platform::IMessages::Answer::Yes)
        core::RebuildRecordCounts(m_dm);
    else
        core::RefreshPatientRecordCounts(m_dm, m_currentIndexNo);
    openCountRow(m_currentIndexNo);
    const QString who = answer == platform::IMessages::Answer::Yes ? GBox_user->title() : StBar_info->currentMessage();
    m_messages.information(who + QStringLiteral(" : ") + m_refreshOk, m_g.texts.sysInfo);
}

void TForm_Review::Page_recordChange(int page)
{
    if (m_patientListEmpty)
        return;
    if (page == 0) {
        if (m_infoAllStale) {
            openCountRow(m_currentIndexNo);
            m_infoAllStale = false;
        }
    } else if (page == 1 && m_pages.enter(1)) {
        LoadRecordList(true);
        DBGrid2CellClick();
        FormResize();
        DBGrid2->setFocus();
    } else if (page >= 2 && (Page_record->widget(page) == m_spotPage || Page_record->widget(page) == m_tempPage)) {
        auto *dots = static_cast<DotPage *>(Page_record->widget(page));
        if (m_pages.enter(dots == m_spotPage ? PageLoads::SpotChecks : PageLoads::Temperatures))
            dots->enter();
    } else if (Page_record->widget(page) == m_sleepPage && m_pages.enter(PageLoads::Sleep)) {
        const int row = currentPatientRow();
        m_sleepPage->setPatientListEmpty(m_patientListEmpty);
        m_sleepPage->setPatient(m_currentIndexNo, m_pati->field(row, QStringLiteral("CaseID")).toString(),
                                m_pati->field(row, QStringLiteral("Name")).toString());
        m_sleepPage->LoadSleepList(true);
    }
}

// ---- the record list ------------------------------------------------------------

int TForm_Review::currentRecordRow() const
{
    const QModelIndex i = DBGrid2->currentIndex();
    return i.isValid() && i.row() < m_records->rowCount() ? i.row() : -1;
}

void TForm_Review::selectRecordRow(int row)
{
    if (row >= 0 && row < m_records->rowCount())
        DBGrid2->selectionModel()->setCurrentIndex(m_records->index(row, RecordListModel::ColCureNo),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TForm_Review::LoadRecordList(bool reload)
{
    if (m_patientListEmpty)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    if (reload) {
        m_repo.copyRecordList(m_currentIndexNo);
        ++m_recordListLoads;
    }
    m_recordCount = m_repo.recordListCount();
    lblSpo2Cnt->setText(QString::number(m_recordCount));
    SBtn_Spo2ADraw->setEnabled(m_recordCount > 0);
    SBtn_delSpo2->setEnabled(m_recordCount > 0);
    lblMode_Name->clear();
    lblIntvVal->clear();
    setTrendControlsEnabled(false);
    if (reload) {
        const auto row = m_repo.infoAll(m_currentIndexNo);
        if (row && row->Spo2List != m_recordCount) {
            m_repo.setSpo2Count(m_currentIndexNo, m_recordCount);
            m_infoAllStale = true;
        }
    }
    m_records->setRows(m_repo.recordRows(m_records->statement()));
    lblSeCnt->clear();
    lblODIVal->clear();
    lblPeCnt->clear();
    m_series.clearTrend();
    m_trendGroup.setBottomRange(0, 0);
    for (charts::ChartView *cv : m_trendGroup.charts())
        cv->chart().allDataChanged(), cv->refresh();
    if (reload && m_recordCount > 0)
        selectRecordRow(m_recordCount - 1);
}

void TForm_Review::SBtn_delSpo2Click()
{
    const int row = currentRecordRow();
    if (m_patientListEmpty || row < 0)
        return;
    if (!m_messages.askYesNo(m_g.texts.delRecWarn1, m_g.texts.sysWarn))
        return;
    const RecordRow rec = m_records->rows()[row];
    m_repo.deleteRecord(m_g.paths.dataDir, rec.IndexNo, rec.CureNo);
    LoadRecordList(false);
    m_repo.setSpo2Count(m_currentIndexNo, m_recordCount);
    m_infoAllStale = true;
    selectRecordRow(std::min(row, m_recordCount - 1));
    DBGrid2CellClick();
}

// ---- charts --------------------------------------------------------------------

void TForm_Review::setTrendControlsEnabled(bool enabled)
{
    TimeBar->setEnabled(enabled);
    Cbox_Time->setEnabled(enabled);
    BitBtn_prAZoomIn->setEnabled(enabled);
    BitBtn_prAZoomOut->setEnabled(enabled);
    SBtn_Spo2APrt->setEnabled(enabled);
    if (!enabled && Cbox_Time->count() > 4)
        Cbox_Time->setCurrentIndex(4);
}

void TForm_Review::ClearTrendView()
{
    m_trendGroup.setCursorX(Chart1->plotLeft());
    lblSeCnt->clear();
    lblODIVal->clear();
    lblPeCnt->clear();
    m_series.clearTrend();
    m_series.clearRecord();
    showOverlaps({});
    for (charts::ChartView *cv : m_trendGroup.charts() + m_recordGroup.charts()) {
        cv->chart().bottomAxis().setLabelPattern(m_g.para.FormatDate + QStringLiteral(" hh:mm:ss"));
        cv->chart().allDataChanged();
        cv->refresh();
    }
    lbl_trendTimeValue->setText(m_g.LanguageIndex == 1 ? QStringLiteral("####-##-##  ##:##:##")
                                                       : QStringLiteral("##/##/####  ##:##:##"));
    for (QLabel *l : {Lab_Spo2Val, Lab_PrVal, lblSpo2Val, lblPrVal})
        l->setText(QStringLiteral("--"));
    lblDateSpo2Val->clear();
    m_recordGroup.setCursorVisible(false);
    m_recordCursorsShown = false;
    m_trendTracking = false;
    m_recordTracking = false;
}

void TForm_Review::SBtn_Spo2ADrawClick()
{
    ClearTrendView();
    const auto [start, end] =
        m_recordCount > 0 ? m_repo.recordSpan(m_currentIndexNo) : std::pair<TDateTime, TDateTime>{};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AxisLimits axis;
    LoadReport report;
    {
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        report = loadTrend(m_g.paths.dataDir, m_records->rows(), m_series, axis);
    }
    showOverlaps(report);
    Chart1->chart().leftAxis().setMinimum(axis.spo2Min);
    Chart2->chart().leftAxis().setRange(axis.prMin, axis.prMax);
    for (charts::ChartView *cv : m_trendGroup.charts())
        cv->chart().allDataChanged();
    m_trendNav.reset(toMs(start), toMs(end));
    m_trendGroup.setBottomRange(start, end);
    m_trendGroup.setCursorX(Chart1->plotLeft());
    setTrendControlsEnabled(true);
    Cbox_Time->setCurrentIndex(12);
    Cbox_TimeChange();
    if (!report.unreadable.isEmpty())
        m_messages.warning(reviewText(m_g, QStringLiteral("recReadErr")) + QStringLiteral("\n")
                               + report.unreadable.join(QLatin1Char('\n')),
                           m_g.texts.sysWarn);
    // The latest record (whatever column the grid is sorted by): brought into
    // the trend and loaded into the record chart.
    if (m_recordCount > 0) {
        const QList<RecordRow> &rows = m_records->rows();
        const auto latest = std::max_element(rows.begin(), rows.end(), [](const RecordRow &a, const RecordRow &b) {
            return toMs(a.Start) < toMs(b.Start);
        });
        DBGrid2->setFocus();
        selectRecordRow(int(latest - rows.begin()));
        DBGrid2CellClick();
    }
}

void TForm_Review::showOverlaps(const LoadReport &report)
{
    if (report.overlaps.isEmpty()) {
        lblOverlap->clear();
        lblOverlap->hide();
        return;
    }
    QStringList pairs;
    for (const auto &[previous, overlapping] : report.overlaps)
        pairs.append(timeText(previous.Start) + QStringLiteral(" / ") + timeText(overlapping.Start));
    lblOverlap->setText(reviewText(m_g, QStringLiteral("recOverlap")) + QLatin1Char(' ')
                        + pairs.join(QStringLiteral("; ")));
    lblOverlap->show();
}

void TForm_Review::Cbox_TimeChange()
{
    TrendCursorReadout(Chart1->clampX(m_trendGroup.cursorX()));
    m_trendTracking = false;
    const auto &t = m_g.texts;
    if (!m_trendNav.choose(parseWindowItem(Cbox_Time->currentText(), t.str_all, t.str_min, t.str_hour),
                           m_cursorReadTime))
        return;
    TimeBar->blockSignals(true);
    TimeBar->setMaximum(m_trendNav.maximum());
    TimeBar->setValue(m_trendNav.position());
    TimeBar->blockSignals(false);
    m_trendTracking = true;
    applyTrendView();
    if (!m_series.ss_spo2.isEmpty())
        TrendCursorReadout(m_trendGroup.cursorX());
    FillSpo2Results();
}

void TForm_Review::applyTrendView()
{
    m_trendGroup.setBottomRange(fromMs(m_trendNav.viewStart()), fromMs(m_trendNav.viewEnd()));
    m_trendGroup.setCursorX(Chart1->columnOf(fromMs(m_trendNav.cursorTime())));
}

void TForm_Review::TimeBarChange(int position)
{
    if (!m_trendTracking)
        return;
    m_trendNav.scrollTo(position);
    applyTrendView();
    if (TimeBar->hasFocus()) {
        lblSeCnt->clear();
        lblODIVal->clear();
        lblPeCnt->clear();
        if (!m_series.ss_spo2.isEmpty()) {
            TrendCursorReadout(m_trendGroup.cursorX());
            FillSpo2Results();
        }
    }
}

void TForm_Review::zoom(QComboBox *box, int delta)
{
    if (!box->isEnabled())
        return;
    const int i = box->currentIndex() + delta;
    if (i < 0 || i >= box->count())
        return;
    box->setCurrentIndex(i);
    if (box == Cbox_Time)
        Cbox_TimeChange();
    else
        Cbox_recordChange();
}

void TForm_Review::trendMouse(int kind, Qt::MouseButton button, int x)
{
    if (kind == Press) {
        if (button != Qt::LeftButton) {
            m_trendDragging = false;
            return;
        }
        if (SBtn_Up->isVisible())
            SBtn_UpClick();
        m_trendDragging = true;
    }
    if (kind == Move && !m_trendDragging)
        return;
    if (kind == Release) {
        if (!m_trendDragging)
            return;
        m_trendNav.setCursorTime(m_cursorReadTime);
        m_trendDragging = false;
        const int r = currentRecordRow();
        if (!m_patientListEmpty && r >= 0 && m_records->rows()[r].CureNo != m_loadedCureNo)
            DBGrid2CellClick(); // the grid has no focus: the trend stays where it is
        DBGrid2->setFocus();
        return;
    }
    m_trendGroup.setCursorX(Chart1->clampX(x));
    TrendCursorReadout(m_trendGroup.cursorX());
}

void TForm_Review::trendKey(int x)
{
    // As a drag to that column, with the focus left on the chart.
    if (m_series.ss_spo2.isEmpty())
        return;
    m_trendGroup.setCursorX(Chart1->clampX(x));
    TrendCursorReadout(m_trendGroup.cursorX());
    m_trendNav.setCursorTime(m_cursorReadTime);
}

void TForm_Review::recordKey(int x)
{
    if (!m_recordCursorsShown || m_series.spo2line.isEmpty())
        return;
    m_recordGroup.setCursorX(Chart3->clampX(x));
    RecordCursorReadout(m_recordGroup.cursorX());
    m_recordNav.setCursorTime(m_cursorReadTime);
}

void TForm_Review::TrendCursorReadout(int x)
{
    const MsTime t = toMs(Chart1->valueAt(x));
    const Readout r =
        readoutAt(m_series.ss_spo2, m_series.ss_pr, t, toMs(Chart1->valueAt(x - 1)), toMs(Chart1->valueAt(x + 1)));
    if (r.shown) {
        lblSpo2Val->setText(core::FloatOrDashes(m_series.ss_spo2.y(r.index)));
        lblPrVal->setText(core::FloatOrDashes(m_series.ss_pr.y(r.index)));
    } else {
        lblSpo2Val->setText(QStringLiteral("--"));
        lblPrVal->setText(QStringLiteral("--"));
    }
    m_cursorReadTime = r.time;
    lblDateSpo2Val->setText(timeText(fromMs(r.time)));
    // The record grid follows the cursor while the grid itself is not in use.
    const int row = currentRecordRow();
    if (DBGrid2->hasFocus() || m_series.ss_spo2.isEmpty() || row < 0)
        return;
    const RecordRow &cur = m_records->rows()[row];
    if (r.time >= toMs(cur.Start) && r.time <= toMs(cur.Finish))
        return;
    std::vector<MsTime> starts;
    starts.reserve(size_t(m_records->rowCount()));
    for (const RecordRow &rr : m_records->rows())
        starts.push_back(toMs(rr.Start));
    if (!std::is_sorted(starts.begin(), starts.end()))
        return; // sorted by another column: the start search does not apply
    const int found = recordAtTime(starts, r.time);
    if (found >= 0 && m_records->rows()[found].CureNo != cur.CureNo)
        selectRecordRow(found);
}

void TForm_Review::LocateRecordInTrend()
{
    const int row = currentRecordRow();
    if (m_series.ss_spo2.isEmpty() || row < 0)
        return;
    m_trendTracking = true;
    const MsTime t = toMs(m_records->rows()[row].Start);
    m_trendNav.locate(m_series.ss_spo2.ms(0), t, toMs(Chart1->valueAt(Chart1->plotLeft())),
                      toMs(Chart1->valueAt(Chart1->plotRight())));
    TimeBar->blockSignals(true);
    TimeBar->setValue(m_trendNav.position());
    TimeBar->blockSignals(false);
    applyTrendView();
    TrendCursorReadout(m_trendGroup.cursorX());
    m_trendNav.setCursorTime(t);
    FillSpo2Results();
}

void TForm_Review::FillSpo2Results()
{
    lblSeCnt->clear();
    lblODIVal->clear();
    lblPeCnt->clear();
    const analysis::RangeIndexes range = analysis::visibleRangeOf(m_series.ss_spo2);
    if (!m_trendNav.analyses() || m_series.ss_spo2.isEmpty() || !report::trendRangeLongEnough(range)) {
        // Marks of an earlier window would claim events for this one; under
        // eleven points there is nothing to analyse.
        m_series.ss_se.clear();
        m_series.ss_pe.clear();
        Chart_se->chart().allDataChanged();
        Chart_pe->chart().allDataChanged();
        Chart_se->refresh();
        Chart_pe->refresh();
        return;
    }
    const int row = currentPatientRow();
    analysis::PatientRef who{m_currentIndexNo, m_pati->field(row, QStringLiteral("CaseID")).toString(),
                             m_pati->field(row, QStringLiteral("Name")).toString()};
    const auto ctx = analysis::analysisContext(m_g, who, nullptr);
    const analysis::RangeAnalysis r =
        analysis::AnalyzeSelectedRange(m_series.ss_spo2, m_series.ss_pr, range, false, ctx);
    setEventMarks(m_series.ss_se, r.seMarks);
    setEventMarks(m_series.ss_pe, r.peMarks);
    Chart_se->chart().allDataChanged();
    Chart_pe->chart().allDataChanged();
    applyTrendView();
    Chart_se->refresh();
    Chart_pe->refresh();
    if (!r.analysed)
        return;
    const RangeResultTexts texts = rangeResultTexts(r);
    lblSeCnt->setText(texts.seCount);
    lblODIVal->setText(texts.odi);
    lblPeCnt->setText(texts.peCount);
    if (!r.error.isEmpty())
        m_messages.warning(r.error, m_g.texts.sysWarn);
}

void TForm_Review::DBGrid2CellClick()
{
    m_series.clearRecord();
    if (m_patientListEmpty)
        return;
    recordBar->setEnabled(true);
    const int row = currentRecordRow();
    TDateTime start = 0, finish = 0;
    if (row >= 0) {
        const RecordRow rec = m_records->rows()[row];
        m_loadedCureNo = rec.CureNo;
        if (DBGrid2->hasFocus() && !m_trendDragging && Page_record->currentIndex() == 1)
            LocateRecordInTrend();
        start = rec.Start;
        finish = rec.Finish;
        const QString path = recordFilePath(m_g.paths.dataDir, rec.IndexNo, rec.TFileName);
        const RecordChartInfo info = loadRecordChart(path, m_series);
        if (!info.error.isEmpty())
            m_messages.warning(reviewText(m_g, QStringLiteral("recReadErr")) + QStringLiteral("\n") + path,
                               m_g.texts.sysWarn);
        Chart3->chart().leftAxis().setMinimum(info.axis.spo2Min);
        Chart6->chart().leftAxis().setRange(info.axis.prMin, info.axis.prMax);
        if (info.loaded) {
            lblMode_Name->setText(m_g.texts.ModeNames[size_t(info.mode - 1)]);
            lblIntvVal->setText(QString::number(info.speed) + QLatin1Char(' ') + m_g.texts.str_sec);
            const int r = currentPatientRow();
            analysis::PatientRef who{m_currentIndexNo, m_pati->field(r, QStringLiteral("CaseID")).toString(),
                                     m_pati->field(r, QStringLiteral("Name")).toString()};
            const auto ev = analysis::AnalyzeRecordFileEvents(path, analysis::analysisContext(m_g, who, nullptr));
            setEventMarks(m_series.seline, ev.seMarks);
            setEventMarks(m_series.peline, ev.peMarks);
        }
        for (QWidget *w :
             std::initializer_list<QWidget *>{Cbox_record, SBtn_delSpo2, BitBtn_PrRZoomIn, BitBtn_PrRZoomOut})
            w->setEnabled(true);
        Lab_Spo2Val->setText(QStringLiteral("--"));
        Lab_PrVal->setText(QStringLiteral("--"));
    } else {
        for (QWidget *w :
             std::initializer_list<QWidget *>{Cbox_record, SBtn_delSpo2, BitBtn_PrRZoomIn, BitBtn_PrRZoomOut})
            w->setEnabled(false);
    }
    for (charts::ChartView *cv : m_recordGroup.charts())
        cv->chart().allDataChanged();
    m_recordNav.reset(toMs(start), toMs(finish));
    m_recordGroup.setBottomRange(start, start + 1.0 / 24);
    m_recordGroup.setCursorVisible(true);
    m_recordCursorsShown = true;
    m_recordGroup.setCursorX(Chart3->plotLeft());
    m_recordTracking = false;
    Cbox_record->setCurrentIndex(4);
    Cbox_recordChange();
}

void TForm_Review::Cbox_recordChange()
{
    RecordCursorReadout(Chart3->clampX(m_recordGroup.cursorX()));
    m_recordTracking = false;
    const auto &t = m_g.texts;
    if (!m_recordNav.choose(parseWindowItem(Cbox_record->currentText(), t.str_all, t.str_min, t.str_hour),
                            m_cursorReadTime))
        return;
    recordBar->blockSignals(true);
    recordBar->setMaximum(m_recordNav.maximum());
    recordBar->setValue(m_recordNav.position());
    recordBar->blockSignals(false);
    m_recordTracking = true;
    applyRecordView();
    if (!m_series.spo2line.isEmpty())
        RecordCursorReadout(m_recordGroup.cursorX());
}

void TForm_Review::applyRecordView()
{
    m_recordGroup.setBottomRange(fromMs(m_recordNav.viewStart()), fromMs(m_recordNav.viewEnd()));
    m_recordGroup.setCursorX(Chart3->columnOf(fromMs(m_recordNav.cursorTime())));
}

void TForm_Review::recordBarChange(int position)
{
    if (!m_recordTracking)
        return;
    m_recordNav.scrollTo(position);
    applyRecordView();
    if (recordBar->hasFocus() && !m_series.spo2line.isEmpty())
        RecordCursorReadout(m_recordGroup.cursorX());
}

void TForm_Review::recordMouse(int kind, Qt::MouseButton button, int x)
{
    if (kind == Press) {
        if (!m_recordCursorsShown || button != Qt::LeftButton)
            return;
        if (SBtn_Down->isVisible())
            SBtn_DownClick();
        m_recordDragging = true;
    }
    if (kind == Move && !m_recordDragging)
        return;
    if (kind == Release) {
        if (m_recordDragging)
            m_recordNav.setCursorTime(m_cursorReadTime);
        m_recordDragging = false;
        return;
    }
    m_recordGroup.setCursorX(Chart3->clampX(x));
    RecordCursorReadout(m_recordGroup.cursorX());
}

void TForm_Review::RecordCursorReadout(int x)
{
    const MsTime t = toMs(Chart3->valueAt(x));
    const Readout r =
        readoutAt(m_series.spo2line, m_series.prline, t, toMs(Chart3->valueAt(x - 1)), toMs(Chart3->valueAt(x + 1)));
    Lab_Spo2Val->setText(r.shown && m_series.spo2line.y(r.index) > 0 ? QString::number(m_series.spo2line.y(r.index))
                                                                     : QStringLiteral("--"));
    Lab_PrVal->setText(r.shown && m_series.prline.y(r.index) > 0 ? QString::number(m_series.prline.y(r.index))
                                                                 : QStringLiteral("--"));
    m_cursorReadTime = r.time;
    lbl_trendTimeValue->setText(timeText(fromMs(r.time)));
}

// ---- the trend's report --------------------------------------------------------

void TForm_Review::SBtn_Spo2APrtClick()
{
    TrendReportRun::Request request;
    request.series = &m_series;
    request.hasTrend = !m_patientListEmpty && m_recordCount > 0 && m_trendNav.hasWindow();
    request.windowTooLong = m_trendNav.hasWindow() && !m_trendNav.analyses();
    const int row = currentPatientRow();
    const auto text = [&](const char *field) { return m_pati->field(row, QLatin1String(field)).toString(); };
    request.who = {m_currentIndexNo, text("CaseID"), text("Name")};
    request.patient = patientHeader(row);
    request.trendPicture = [this](const QSize &size) { return trendPicture(size); };
    m_trendReport->run(request, this);
}

report::PatientHeaderRow TForm_Review::patientHeader(int row) const
{
    const auto text = [&](const char *field) { return m_pati->field(row, QLatin1String(field)).toString(); };
    report::PatientHeaderRow p;
    p.Name = text("Name");
    p.caseID = text("CaseID");
    p.telephone = text("Telephone");
    p.Address = text("Address");
    p.sexName = text("SexName");
    const QVariant birthday = m_pati->field(row, QStringLiteral("Birthday"));
    if (!birthday.isNull())
        p.birthday = toQDateTime(birthday.toDouble()).date();
    p.Height = text("Height");
    p.Weight = text("Weight");
    p.Height_in = text("Height_in");
    p.Weight_in = text("Weight_in");
    return p;
}

QImage TForm_Review::trendPicture(const QSize &size)
{
    // The four trend charts stacked as on the page, event strips at their
    // own height, without the cursor.
    const int strip = Chart_se->height();
    return report::renderTrendPicture(
        {{&Chart1->chart(), 0}, {&Chart_se->chart(), strip}, {&Chart_pe->chart(), strip}, {&Chart2->chart(), 0}}, size);
}

// ---- record maintenance ----------------------------------------------------------

ReviewMaintenance &TForm_Review::maintenance()
{
    if (m_maintenance)
        return *m_maintenance;
    m_maintenance = std::make_unique<ReviewMaintenance>(m_g, m_dm, m_messages, *m_files, this);
    ReviewMaintenance &mt = *m_maintenance;
    mt.patient = [this] {
        MaintenancePatient p;
        const int row = currentPatientRow();
        if (m_patientListEmpty || row < 0)
            return p;
        p.indexNo = m_currentIndexNo;
        p.caseId = m_pati->field(row, QStringLiteral("CaseID")).toString();
        p.name = m_pati->field(row, QStringLiteral("Name")).toString();
        p.caseIdTitle = m_patientTitles.value(0);
        p.nameTitle = m_patientTitles.value(1);
        return p;
    };
    mt.spo2Rows = [this] {
        std::vector<backup::Spo2RecordRow> rows;
        for (const RecordRow &r : m_repo.recordRows(m_records->statement()))
            rows.push_back({r.CureNo, r.Start, r.Finish, r.TFileName, r.IDs});
        return rows;
    };
    mt.spo2PageCaption = [this] { return Page_record->tabText(1); };
    mt.spo2RecordsAdded = [this](int cureNo) { Spo2RecordsAdded(cureNo); };
    mt.importRecord = [this] {
        SBtn_importSpo2Click();
        return m_recordsAdded;
    };
    mt.spo2RecordsDeleted = [this] {
        LoadRecordList(false);
        m_infoAllStale = true;
        selectRecordRow(m_recordCount - 1);
        DBGrid2CellClick();
    };
    return mt;
}

void TForm_Review::buildMaintenanceButtons(QWidget *parent, QLayout *layout)
{
    auto *row = new QHBoxLayout;
    SBtn_Spo2DM = named(new QPushButton(parent), "SBtn_Spo2DM");
    SBtn_RestoreSpo2 = named(new QPushButton(parent), "SBtn_RestoreSpo2");
    row->addWidget(SBtn_Spo2DM);
    row->addWidget(SBtn_RestoreSpo2);
    static_cast<QBoxLayout *>(layout)->addLayout(row);
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(SBtn_Spo2DM, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_Spo2DMClick(); }));
    connect(SBtn_RestoreSpo2, &QPushButton::clicked, this,
            platform::guarded(m, c, [this] { SBtn_RestoreSpo2Click(); }));
}

void TForm_Review::SBtn_Spo2DMClick() { maintenance().SBtn_Spo2DMClick(); }

void TForm_Review::SBtn_RestoreSpo2Click() { maintenance().SBtn_RestoreSpo2Click(); }

void TForm_Review::openBatAll(BatchPage page)
{
    // Any change of the page's rows changes the patient's counts: page 0
    // reads them again when it is next shown.
    const auto stale = [this](auto hook) {
        return [this, hook](auto... args) {
            m_infoAllStale = true;
            if (hook)
                hook(args...);
        };
    };
    page.recordsDeleted = stale(page.recordsDeleted);
    page.sleepRestored = stale(page.sleepRestored);
    maintenance().openBatAll(std::move(page));
}

void TForm_Review::Spo2RecordsAdded(int cureNo)
{
    if (Page_record->currentIndex() == 0) {
        openCountRow(m_currentIndexNo);
        m_pages.enter(1); // loaded below, not again by the page change
        Page_record->setCurrentIndex(1);
    }
    m_infoAllStale = true;
    LoadRecordList(true);
    const QList<RecordRow> &rows = m_records->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].CureNo == cureNo)
            selectRecordRow(i);
    DBGrid2CellClick();
}

// ---- pages 2 and 3, record export and import -----------------------------------------

void TForm_Review::buildDotPages()
{
    m_systemFiles = std::make_unique<platform::FileDialogs>();
    m_systemPrinters = std::make_unique<platform::SystemPrinters>();
    showReport = [this](report::ReportPages pages) { openPreview(std::move(pages)); };
    m_spotPage = new DotPage(DotKind::Spot, m_g, m_dm.absDB_main, m_messages);
    m_tempPage = new DotPage(DotKind::Temp, m_g, m_dm.absDB_main, m_messages);
    for (DotPage *p : {m_spotPage, m_tempPage}) {
        Page_record->addTab(p, QString());
        p->currentIndexNo = [this] { return m_patientListEmpty ? 0 : m_currentIndexNo; };
        p->patientListEmpty = [this] { return m_patientListEmpty; };
        p->patientField = [this](const QString &f) {
            const int r = currentPatientRow();
            return r < 0 ? QVariant() : m_pati->field(r, f);
        };
        p->countRow = [this] { return m_repo.infoAll(m_currentIndexNo); };
        p->countsChanged = [this] { m_infoAllStale = true; };
        p->daysWord = [this] { return reviewText(m_g, QStringLiteral("lblDays")); };
        const int page = p == m_spotPage ? PageLoads::SpotChecks : PageLoads::Temperatures;
        p->dataManagementReady = [this] { return bool(showBatchWindow); };
        p->dataManagement = [this, page] {
            if (showBatchWindow)
                showBatchWindow(page);
        };
        p->showReport = [this](report::ReportPages pages) {
            if (showReport)
                showReport(std::move(pages));
        };
    }
    setDesktop(nullptr, nullptr);
    showBatchWindow = [this](int page) { openDotBatch(page == PageLoads::SpotChecks ? m_spotPage : m_tempPage); };
}

void TForm_Review::openDotBatch(DotPage *p)
{
    const int pr = currentPatientRow();
    if (m_patientListEmpty || pr < 0 || p->count() <= 0)
        return;
    BatchPage page;
    page.page =
        p->kind() == DotKind::Spot ? maintenance::ReviewPage::SpotChecks : maintenance::ReviewPage::Temperatures;
    page.caption = Page_record->tabText(Page_record->indexOf(p));
    page.countText = p->countStatus();
    page.indexNo = m_currentIndexNo;
    page.patient = {m_patientTitles.value(0), m_pati->field(pr, QStringLiteral("CaseID")).toString(),
                    m_patientTitles.value(1), m_pati->field(pr, QStringLiteral("Name")).toString()};
    // The list shows the grid's visible columns in the grid's order; each row
    // starts with its CureNo and reads the rest as the grid shows it.
    const auto *grid = p->findChild<QTableView *>();
    DotListModel *model = p->model();
    std::vector<int> columns;
    for (int v = 0; v < model->columnCount(); ++v) {
        const int c = grid->horizontalHeader()->logicalIndex(v);
        if (!grid->isColumnHidden(c)) {
            columns.push_back(c);
            page.columns.push_back({model->headerData(c, Qt::Horizontal).toString(), grid->columnWidth(c)});
        }
    }
    model->fetchTo(std::numeric_limits<int>::max());
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row{QString::number(model->field(r, QStringLiteral("CureNo")).toInt()),
                        model->data(model->index(r, 1)).toString()};
        for (size_t i = 2; i < columns.size(); ++i)
            row << model->data(model->index(r, columns[i])).toString();
        page.rows.push_back(row);
    }
    page.recordsDeleted = [p] {
        p->LoadList(false);
        p->WindowChange();
        p->GridCellClick();
    };
    openBatAll(std::move(page));
}

void TForm_Review::setDesktop(platform::IFileDialogs *files, platform::IPrinters *printers)
{
    m_files = files ? files : m_systemFiles.get();
    m_maintenance.reset(); // its windows keep the dialogs they were made with
    m_printers = printers ? printers : m_systemPrinters.get();
    if (m_spotPage) {
        m_spotPage->printers = m_printers;
        m_tempPage->printers = m_printers;
    }
    if (m_sleepLinks)
        m_sleepLinks->setDesktop(*m_files, *m_printers);
    // The records page's report prints and saves like the rest of the window.
    if (!m_printDialog)
        m_printDialog = std::make_unique<report::SystemPrintDialog>(this);
    m_trendReport->setServices(*m_printers, *m_files, *m_printDialog);
}

void TForm_Review::openPreview(report::ReportPages pages)
{
    m_preview.reset();
    if (!m_printDialog)
        m_printDialog = std::make_unique<report::SystemPrintDialog>(this);
    m_preview = std::make_unique<report::PreviewWin>(
        m_g, std::move(pages), report::PreviewWin::Services{m_messages, *m_files, *m_printers, *m_printDialog}, this);
    m_preview->show();
}

void TForm_Review::SBtn_exportSpo2Click()
{
    const int pr = currentPatientRow();
    const int rr = currentRecordRow();
    if (m_patientListEmpty || pr < 0 || rr < 0)
        return;
    const RecordRow &rec = m_records->rows()[rr];
    const auto title = [this](int c) { return m_records->headerData(c, Qt::Horizontal).toString(); };
    const auto cell = [this, rr](int c) { return m_records->data(m_records->index(rr, c)).toString(); };
    recordio::CsvHeader h;
    h.cureNoTitle = title(RecordListModel::ColCureNo);
    h.startTitle = title(RecordListModel::ColStart);
    h.finishTitle = title(RecordListModel::ColFinish);
    h.nameTitle = m_patientTitles.value(1);
    h.cureNo = QString::number(rec.CureNo);
    h.start = cell(RecordListModel::ColStart);
    h.finish = cell(RecordListModel::ColFinish);
    h.name = m_pati->field(pr, QStringLiteral("Name")).toString();
    h.intvLabel = lblIntv->text();
    h.modeLabel = lblMode->text();
    h.modeName = lblMode_Name->text();
    h.timeLabel = reviewText(m_g, QStringLiteral("lblTime"));
    h.spo2Label = reviewText(m_g, QStringLiteral("lblSpo2Ex"));
    h.prLabel = reviewText(m_g, QStringLiteral("lblPrEx"));
    h.secText = m_g.texts.str_sec;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    recordio::ExportRecordCsv(recordFilePath(m_g.paths.dataDir, m_currentIndexNo, rec.TFileName), h, m_g, *m_files,
                              m_messages);
}

void TForm_Review::SBtn_importSpo2Click()
{
    m_recordsAdded = false;
    const int pr = currentPatientRow();
    if (m_patientListEmpty || pr < 0)
        return;
    const recordio::RecordPatient patient{m_currentIndexNo, m_pati->field(pr, QStringLiteral("Name")).toString()};
    const std::optional<int> cureNo = recordio::ImportRecordFile(m_dm.absDB_main, patient, m_g, *m_files, m_messages);
    if (!cureNo)
        return;
    // The record is stored: a failure of the refresh below is its own error,
    // never a "cannot read" after the "added".
    m_recordsAdded = true;
    core::UpdatePatientRecordCount(m_dm, patient.indexNo, QStringLiteral("Spo2List"));
    if (Page_record->currentIndex() == 0) {
        openCountRow(patient.indexNo);
        m_pages.enter(PageLoads::Records); // so that the page change does not load it again
        Page_record->setCurrentIndex(1);
    } else {
        m_infoAllStale = true;
    }
    LoadRecordList(true);
    const auto &rows = m_records->rows();
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].IndexNo == patient.indexNo && rows[r].CureNo == *cureNo)
            selectRecordRow(r);
    DBGrid2CellClick();
}

// ---- page 4: the sleep view ---------------------------------------------------------

void TForm_Review::buildSleepPage()
{
    m_sleepPage = new SleepPage(m_g, m_dm, m_messages);
    Page_record->addTab(m_sleepPage, QString());
    m_sleepPage->setPageControlEnabled = [this](bool enabled) { Page_record->setEnabled(enabled); };
    m_sleepPage->recordCountsChanged = [this] { m_infoAllStale = true; };
    m_sleepLinks = std::make_unique<SleepPageLinks>(m_g, m_dm, m_messages, *m_sleepPage, this);
    m_sleepLinks->setDesktop(*m_files, *m_printers);
    m_sleepLinks->pageCaption = [this] { return Page_record->tabText(Page_record->indexOf(m_sleepPage)); };
    m_sleepLinks->openBatAll = [this](BatchPage page) { openBatAll(std::move(page)); };
    m_sleepLinks->mainWindowHeight = [this] { return parentWidget() ? parentWidget()->window()->height() : height(); };
    m_sleepLinks->patientHeader = [this] { return patientHeader(currentPatientRow()); };
}

} // namespace tl::review
