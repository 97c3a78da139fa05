#include "review/ui/recordspage.h"

#include "core/database/tdm.h"
#include "core/routines/recordcounts.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "review/backup/backupname.h"
#include "review/analysis/analysiscontext.h"
#include "review/analysis/rangeanalysis.h"
#include "review/recordio/recordtransfer.h"
#include "review/report/forms/reportpictures.h"
#include "review/report/trend/trendreport.h"
#include "review/reviewwindow/resultlabels.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/ui/reviewwidgets.h"
#include "review/ui/trendreportrun.h"
#include "tl/dateformat.h"
#include "tl/datetime.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::review {

namespace {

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
RecordsPage::RecordsPage(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget *parent)
    : QWidget(parent), m_g(g), m_dm(dm), m_messages(messages), m_repo(dm.absDB_main)
{
    setObjectName(QStringLiteral("Tab_Spo2Rec"));
    m_trendReport = std::make_unique<TrendReportRun>(g, dm, messages);
    m_records = new RecordListModel(this);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(2, 2, 2, 2);
    auto *left = new QWidget(this);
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
    SBtn_Spo2DM = named(new QPushButton(left), "SBtn_Spo2DM");
    SBtn_RestoreSpo2 = named(new QPushButton(left), "SBtn_RestoreSpo2");
    auto *maintenanceButtons = new QHBoxLayout;
    maintenanceButtons->addWidget(SBtn_Spo2DM);
    maintenanceButtons->addWidget(SBtn_RestoreSpo2);
    lv->addLayout(maintenanceButtons);
    h->addWidget(left);

    auto *right = new QWidget(this);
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
    connect(SBtn_Spo2DM, &QPushButton::clicked, this, platform::guarded(m, c, [this] {
                if (dataManagement)
                    dataManagement();
            }));
    connect(SBtn_RestoreSpo2, &QPushButton::clicked, this, platform::guarded(m, c, [this] {
                if (restoreRecords)
                    restoreRecords();
            }));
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
                if (shown() && DBGrid2->hasFocus() && !noPatient() && r >= 0
                    && m_records->rows()[r].CureNo != m_loadedCureNo)
                    DBGrid2CellClick();
            }));
    for (QLabel *l : {lblSpo2Val, lblPrVal, Lab_Spo2Val, Lab_PrVal})
        l->setMinimumWidth(30);
    lblDateSpo2Val->setMinimumWidth(160);
    lbl_trendTimeValue->setMinimumWidth(160);
}

RecordsPage::~RecordsPage() = default;

void RecordsPage::setDesktop(platform::IFileDialogs &files, platform::IPrinters &printers,
                             report::SystemPrintDialog &printDialog)
{
    m_files = &files;
    // The trend's report prints and saves like the rest of the window.
    m_trendReport->setServices(printers, files, printDialog);
}

void RecordsPage::fillWindowItems()
{
    const auto &t = m_g.texts;
    Cbox_Time->clear();
    Cbox_Time->addItems(trendWindowItems(t.str_all, t.str_min, t.str_hour));
    Cbox_record->clear();
    Cbox_record->addItems(recordWindowItems(t.str_min, t.str_hour));
    ClearTrendView();
}

void RecordsPage::setTexts(const QStringList &recordTitles)
{
    m_records->setDateFormat(m_g.para.FormatDate);
    m_records->setTitles(recordTitles);
    // The columns as wide as their titles and times, so that the last one
    // (the device ID) is not pushed out of the fixed-width grid.
    QHeaderView *header = DBGrid2->horizontalHeader();
    const int timeWidth = DBGrid2->fontMetrics().horizontalAdvance(timeText(encodeDateTime(2024, 12, 28, 23, 58, 58)));
    for (int c : {int(RecordListModel::ColCureNo), int(RecordListModel::ColStart), int(RecordListModel::ColFinish)})
        DBGrid2->setColumnWidth(
            c, std::max(header->sectionSizeHint(c), c == RecordListModel::ColCureNo ? 40 : timeWidth + 12));
    header->setStretchLastSection(true);
}

void RecordsPage::patientChanged()
{
    lblIntvVal->clear();
    setTrendControlsEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{SBtn_Spo2ADraw, SBtn_delSpo2, recordBar, Cbox_record,
                                                       BitBtn_PrRZoomIn, BitBtn_PrRZoomOut})
        w->setEnabled(false);
    m_loadedCureNo = 0;
    if (noPatient())
        lblSpo2Cnt->clear();
}

void RecordsPage::enter()
{
    LoadRecordList(true);
    DBGrid2CellClick();
    FormResize();
    DBGrid2->setFocus();
}

void RecordsPage::recordsAdded(int cureNo)
{
    bringForward();
    countsChanged();
    LoadRecordList(true);
    const QList<RecordRow> &rows = m_records->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].CureNo == cureNo)
            selectRecordRow(i);
    DBGrid2CellClick();
}

void RecordsPage::recordsDeleted()
{
    LoadRecordList(false);
    countsChanged();
    selectRecordRow(m_recordCount - 1);
    DBGrid2CellClick();
}

std::vector<backup::Spo2RecordRow> RecordsPage::backupRows()
{
    std::vector<backup::Spo2RecordRow> rows;
    for (const RecordRow &r : m_repo.recordRows(m_records->statement()))
        rows.push_back({r.CureNo, r.Start, r.Finish, r.TFileName, r.IDs});
    return rows;
}

QWidget *RecordsPage::buildRecordPanel()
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

QWidget *RecordsPage::buildTrendPanel()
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

void RecordsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void RecordsPage::FormResize()
{
    if (!Panel_trend)
        return;
    Panel_trend->setFixedHeight(trendPanelHeight(height(), m_split.ratio));
    SBtn_Up->setVisible(m_split.upVisible);
    SBtn_Down->setVisible(m_split.downVisible);
}

void RecordsPage::SBtn_UpClick()
{
    m_split.up();
    FormResize();
}

void RecordsPage::SBtn_DownClick()
{
    m_split.down();
    FormResize();
}

bool RecordsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Nothing while there are no patients.
    if (watched == DBGrid2->viewport() && !noPatient() && wheelMovesRow(DBGrid2, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

QString RecordsPage::proposedName(const QDate &day) const
{
    return backup::proposedFileName(patientField(QStringLiteral("CaseID")).toString(),
                                    patientField(QStringLiteral("Name")).toString(),
                                    reviewText(m_g, QStringLiteral("Tab_Spo2Rec")), day);
}

QString RecordsPage::timeText(TDateTime t) const
{
    return formatDateTime(m_g.para.FormatDate + QStringLiteral(" hh:mm:ss"), t);
}

// ---- the record list ------------------------------------------------------------

int RecordsPage::currentRecordRow() const
{
    const QModelIndex i = DBGrid2->currentIndex();
    return i.isValid() && i.row() < m_records->rowCount() ? i.row() : -1;
}

void RecordsPage::selectRecordRow(int row)
{
    if (row >= 0 && row < m_records->rowCount())
        DBGrid2->selectionModel()->setCurrentIndex(m_records->index(row, RecordListModel::ColCureNo),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RecordsPage::LoadRecordList(bool reload)
{
    if (noPatient())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    if (reload) {
        m_repo.copyRecordList(currentIndexNo());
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
        const auto row = m_repo.infoAll(currentIndexNo());
        if (row && row->Spo2List != m_recordCount) {
            m_repo.setSpo2Count(currentIndexNo(), m_recordCount);
            countsChanged();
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

void RecordsPage::SBtn_delSpo2Click()
{
    const int row = currentRecordRow();
    if (noPatient() || row < 0)
        return;
    if (!m_messages.askYesNo(m_g.texts.delRecWarn1, m_g.texts.sysWarn))
        return;
    const RecordRow rec = m_records->rows()[row];
    m_repo.deleteRecord(m_g.paths.dataDir, rec.IndexNo, rec.CureNo);
    LoadRecordList(false);
    m_repo.setSpo2Count(currentIndexNo(), m_recordCount);
    countsChanged();
    selectRecordRow(std::min(row, m_recordCount - 1));
    DBGrid2CellClick();
}

// ---- charts --------------------------------------------------------------------

void RecordsPage::setTrendControlsEnabled(bool enabled)
{
    TimeBar->setEnabled(enabled);
    Cbox_Time->setEnabled(enabled);
    BitBtn_prAZoomIn->setEnabled(enabled);
    BitBtn_prAZoomOut->setEnabled(enabled);
    SBtn_Spo2APrt->setEnabled(enabled);
    if (!enabled && Cbox_Time->count() > 4)
        Cbox_Time->setCurrentIndex(4);
}

void RecordsPage::ClearTrendView()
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

void RecordsPage::SBtn_Spo2ADrawClick()
{
    ClearTrendView();
    const auto [start, end] =
        m_recordCount > 0 ? m_repo.recordSpan(currentIndexNo()) : std::pair<TDateTime, TDateTime>{};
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

void RecordsPage::showOverlaps(const LoadReport &report)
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

void RecordsPage::Cbox_TimeChange()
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

void RecordsPage::applyTrendView()
{
    m_trendGroup.setBottomRange(fromMs(m_trendNav.viewStart()), fromMs(m_trendNav.viewEnd()));
    m_trendGroup.setCursorX(Chart1->columnOf(fromMs(m_trendNav.cursorTime())));
}

void RecordsPage::TimeBarChange(int position)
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

void RecordsPage::zoom(QComboBox *box, int delta)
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

void RecordsPage::trendMouse(int kind, Qt::MouseButton button, int x)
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
        if (!noPatient() && r >= 0 && m_records->rows()[r].CureNo != m_loadedCureNo)
            DBGrid2CellClick(); // the grid has no focus: the trend stays where it is
        DBGrid2->setFocus();
        return;
    }
    m_trendGroup.setCursorX(Chart1->clampX(x));
    TrendCursorReadout(m_trendGroup.cursorX());
}

void RecordsPage::trendKey(int x)
{
    // As a drag to that column, with the focus left on the chart.
    if (m_series.ss_spo2.isEmpty())
        return;
    m_trendGroup.setCursorX(Chart1->clampX(x));
    TrendCursorReadout(m_trendGroup.cursorX());
    m_trendNav.setCursorTime(m_cursorReadTime);
}

void RecordsPage::recordKey(int x)
{
    if (!m_recordCursorsShown || m_series.spo2line.isEmpty())
        return;
    m_recordGroup.setCursorX(Chart3->clampX(x));
    RecordCursorReadout(m_recordGroup.cursorX());
    m_recordNav.setCursorTime(m_cursorReadTime);
}

void RecordsPage::TrendCursorReadout(int x)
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

void RecordsPage::LocateRecordInTrend()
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

void RecordsPage::FillSpo2Results()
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
    analysis::PatientRef who{currentIndexNo(), patientField(QStringLiteral("CaseID")).toString(),
                             patientField(QStringLiteral("Name")).toString()};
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

void RecordsPage::DBGrid2CellClick()
{
    m_series.clearRecord();
    if (noPatient())
        return;
    recordBar->setEnabled(true);
    const int row = currentRecordRow();
    TDateTime start = 0, finish = 0;
    if (row >= 0) {
        const RecordRow rec = m_records->rows()[row];
        m_loadedCureNo = rec.CureNo;
        if (DBGrid2->hasFocus() && !m_trendDragging && shown())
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
            analysis::PatientRef who{currentIndexNo(), patientField(QStringLiteral("CaseID")).toString(),
                                     patientField(QStringLiteral("Name")).toString()};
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

void RecordsPage::Cbox_recordChange()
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

void RecordsPage::applyRecordView()
{
    m_recordGroup.setBottomRange(fromMs(m_recordNav.viewStart()), fromMs(m_recordNav.viewEnd()));
    m_recordGroup.setCursorX(Chart3->columnOf(fromMs(m_recordNav.cursorTime())));
}

void RecordsPage::recordBarChange(int position)
{
    if (!m_recordTracking)
        return;
    m_recordNav.scrollTo(position);
    applyRecordView();
    if (recordBar->hasFocus() && !m_series.spo2line.isEmpty())
        RecordCursorReadout(m_recordGroup.cursorX());
}

void RecordsPage::recordMouse(int kind, Qt::MouseButton button, int x)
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

void RecordsPage::RecordCursorReadout(int x)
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

void RecordsPage::SBtn_Spo2APrtClick()
{
    TrendReportRun::Request request;
    request.series = &m_series;
    request.hasTrend = !noPatient() && m_recordCount > 0 && m_trendNav.hasWindow();
    request.windowTooLong = m_trendNav.hasWindow() && !m_trendNav.analyses();
    const auto text = [&](const char *field) { return patientField(QLatin1String(field)).toString(); };
    request.who = {currentIndexNo(), text("CaseID"), text("Name")};
    request.patient = patientHeader();
    request.trendPicture = [this](const QSize &size) { return trendPicture(size); };
    if (m_trendNav.hasWindow())
        request.fileName = proposedName(toQDateTime(fromMs(m_trendNav.viewStart())).date());
    m_trendReport->run(request, this);
}

QImage RecordsPage::trendPicture(const QSize &size)
{
    // The four trend charts stacked as on the page, event strips at their
    // own height, without the cursor.
    const int strip = Chart_se->height();
    return report::renderTrendPicture(
        {{&Chart1->chart(), 0}, {&Chart_se->chart(), strip}, {&Chart_pe->chart(), strip}, {&Chart2->chart(), 0}}, size);
}

void RecordsPage::SBtn_exportSpo2Click()
{
    const int rr = currentRecordRow();
    if (noPatient() || rr < 0)
        return;
    const RecordRow &rec = m_records->rows()[rr];
    const auto title = [this](int c) { return m_records->headerData(c, Qt::Horizontal).toString(); };
    const auto cell = [this, rr](int c) { return m_records->data(m_records->index(rr, c)).toString(); };
    recordio::CsvHeader h;
    h.cureNoTitle = title(RecordListModel::ColCureNo);
    h.startTitle = title(RecordListModel::ColStart);
    h.finishTitle = title(RecordListModel::ColFinish);
    h.nameTitle = patientTitle(1);
    h.cureNo = QString::number(rec.CureNo);
    h.start = cell(RecordListModel::ColStart);
    h.finish = cell(RecordListModel::ColFinish);
    h.name = patientField(QStringLiteral("Name")).toString();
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
    recordio::ExportRecordCsv(recordFilePath(m_g.paths.dataDir, currentIndexNo(), rec.TFileName), h, m_g, *m_files,
                              m_messages, proposedName(toQDateTime(rec.Start).date()));
}

void RecordsPage::SBtn_importSpo2Click()
{
    m_recordsAdded = false;
    if (noPatient())
        return;
    const recordio::RecordPatient patient{currentIndexNo(), patientField(QStringLiteral("Name")).toString()};
    const std::optional<int> cureNo = recordio::ImportRecordFile(m_dm.absDB_main, patient, m_g, *m_files, m_messages);
    if (!cureNo)
        return;
    // The record is stored: a failure of the refresh below is its own error,
    // never a "cannot read" after the "added".
    m_recordsAdded = true;
    core::UpdatePatientRecordCount(m_dm, patient.indexNo, QStringLiteral("Spo2List"));
    if (!bringForward())
        countsChanged();
    LoadRecordList(true);
    const auto &rows = m_records->rows();
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].IndexNo == patient.indexNo && rows[r].CureNo == *cureNo)
            selectRecordRow(r);
    DBGrid2CellClick();
}

} // namespace tl::review

#include "moc_recordspage.cpp"
