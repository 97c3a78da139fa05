/*
 * Ties the record list, the one-record chart and the trend of one patient together and runs
 * delete, export, import and report on them. The panels report clicks and cursor moves through
 * callbacks set in wirePanels(), and both chart panels work on the one m_series held here.
 * LoadRecordList() refreshes the list and the count, after which callers pick a row and call
 * DBGrid2CellClick(), the one place that loads a record into the chart. Keyboard focus decides the
 * direction: with the grid focused a chosen record moves the trend, otherwise the trend's cursor
 * moves the grid.
 */
#include "review/ui/recordspage.h"

#include "core/database/tdm.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "review/analysis/analysiscontext.h"
#include "review/backup/backupname.h"
#include "review/recordio/recordtransfer.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/ui/navigatedchartpanel.h"
#include "review/ui/recordchartpanel.h"
#include "review/ui/recordlistpanel.h"
#include "review/ui/reviewwidgets.h"
#include "review/ui/trendpanel.h"
#include "review/ui/trendreportrun.h"
#include "tl/datetime.h"
#include "tl/platform/messages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::review {

RecordsPage::RecordsPage(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, QWidget *parent)
    : QWidget(parent), m_g(g), m_dm(dm), m_messages(messages), m_repo(dm.absDB_main)
{
    setObjectName(QStringLiteral("Tab_Spo2Rec"));
    m_trendReport = std::make_unique<TrendReportRun>(g, dm, messages);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(2, 2, 2, 2);
    m_list = new RecordListPanel(g, messages, m_repo, this);
    h->addWidget(m_list);
    auto *right = new QWidget(this);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(2);
    m_record = new RecordChartPanel(g, messages, m_series, right);
    m_trend = new TrendPanel(g, messages, m_series, right);
    rv->addWidget(m_record, 1);
    rv->addWidget(m_trend);
    h->addWidget(right, 1);
    // Last, since it reaches into all three panels.
    wirePanels();
}

// Defined here because the header only declares TrendReportRun, and unique_ptr needs the complete
// type to delete it.
RecordsPage::~RecordsPage() = default;

void RecordsPage::wirePanels()
{
    m_list->patientListEmpty = [this] { return noPatient(); };
    m_list->rowClicked = [this] { DBGrid2CellClick(); };
    m_list->rowMoved = [this](int row) {
        // The comparison spares a second reading of the file when the current row changes to the
        // record already in the chart.
        if (shown() && !noPatient() && m_list->rows()[row].CureNo != m_loadedCureNo)
            DBGrid2CellClick();
    };
    m_list->deleteClicked = [this] { SBtn_delSpo2Click(); };
    m_list->exportClicked = [this] { SBtn_exportSpo2Click(); };
    m_list->importClicked = [this] { SBtn_importSpo2Click(); };
    m_list->backupClicked = [this] {
        // The window may leave this callback unset, and calling an empty std::function throws.
        if (dataManagement)
            dataManagement();
    };
    m_list->restoreClicked = [this] {
        if (restoreRecords)
            restoreRecords();
    };

    m_trend->patient = [this] { return patient(); };
    m_trend->drawClicked = [this] { SBtn_Spo2ADrawClick(); };
    m_trend->reportClicked = [this] { SBtn_Spo2APrtClick(); };
    m_trend->upClicked = [this] { SBtn_UpClick(); };
    m_trend->downClicked = [this] { SBtn_DownClick(); };
    // A drag on a chart gives its panel the larger share of the page.
    NavigatedChartPanel &trend = m_trend->charts();
    trend.dragStarting = [this] {
        if (m_trend->upShown())
            SBtn_UpClick();
    };
    m_record->charts().dragStarting = [this] {
        if (m_trend->downShown())
            SBtn_DownClick();
    };
    trend.dragEnded = [this] {
        // During a drag the grid follows the cursor without loading anything. The record under the
        // cursor is loaded once, here, and only if it differs from the one in the chart.
        const int r = m_list->currentRow();
        if (!noPatient() && r >= 0 && m_list->rows()[r].CureNo != m_loadedCureNo)
            DBGrid2CellClick(); // the grid has no focus: the trend stays where it is
        // After the load, not before: with the grid focused, DBGrid2CellClick() would call
        // locate() and shift the trend the user has just placed.
        m_list->focusGrid();
    };
    // The record grid follows the trend's cursor while the grid itself is
    // not in use.
    trend.cursorRead = [this](MsTime t) {
        if (!m_series.ss_spo2.isEmpty())
            m_list->follow(t);
    };
}

// Must run before an export or import, since both dereference m_files, which is null until then.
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
    m_trend->charts().fillWindowList(trendWindowItems(t.str_all, t.str_min, t.str_hour));
    m_record->charts().fillWindowList(recordWindowItems(t.str_min, t.str_hour));
    ClearTrendView();
}

void RecordsPage::setTexts(const QStringList &recordTitles) { m_list->setTexts(recordTitles); }

void RecordsPage::patientChanged()
{
    m_record->clearInterval();
    m_trend->setControlsEnabled(false);
    m_trend->setDrawEnabled(false);
    m_list->setDeleteEnabled(false);
    m_record->setControlsEnabled(false);
    // Forgets the old record, so that a record of the new patient with the same CureNo is not
    // taken for one already loaded. The new list itself is read later, by enter().
    m_loadedCureNo = 0;
    if (noPatient())
        m_list->clearCount();
}

void RecordsPage::enter()
{
    LoadRecordList(true);
    DBGrid2CellClick();
    FormResize();
    m_list->focusGrid();
}

// The reload selects the last row, and the search then moves the selection to `cureNo`. If that
// number is not in the list, the last row stays selected and is the one loaded.
void RecordsPage::recordsAdded(int cureNo)
{
    bringForward();
    countsChanged();
    LoadRecordList(true);
    const QList<RecordRow> &rows = m_list->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].CureNo == cureNo)
            m_list->selectRow(i);
    DBGrid2CellClick();
}

void RecordsPage::recordsDeleted()
{
    // Works on the list as already copied, so the deletion has to be in it before this call.
    LoadRecordList(false);
    countsChanged();
    m_list->selectRow(m_recordCount - 1);
    DBGrid2CellClick();
}

std::vector<backup::Spo2RecordRow> RecordsPage::backupRows()
{
    std::vector<backup::Spo2RecordRow> rows;
    for (const RecordRow &r : m_list->storedRows())
        rows.push_back({r.CureNo, r.Start, r.Finish, r.TFileName, r.IDs});
    return rows;
}

const ChartNavigator &RecordsPage::trend() const { return m_trend->charts().navigator(); }

const ChartNavigator &RecordsPage::record() const { return m_record->charts().navigator(); }

charts::ChartGroup &RecordsPage::trendGroup() { return m_trend->charts().group(); }

charts::ChartGroup &RecordsPage::recordGroup() { return m_record->charts().group(); }

void RecordsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void RecordsPage::FormResize()
{
    // Covers a call made before the trend panel is built.
    if (!m_trend)
        return;
    // Only the trend gets a fixed height, and the record chart, the one with a stretch factor,
    // takes the rest. The split buttons just change m_split and leave the layout to this method.
    m_trend->setFixedHeight(trendPanelHeight(height(), m_split.ratio));
    m_trend->showSplitButtons(m_split.upVisible, m_split.downVisible);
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

QString RecordsPage::proposedName(const QDate &day) const
{
    return backup::proposedFileName(patientField(QStringLiteral("CaseID")).toString(),
                                    patientField(QStringLiteral("Name")).toString(),
                                    reviewText(m_g, QStringLiteral("Tab_Spo2Rec")), day);
}

analysis::PatientRef RecordsPage::patient() const
{
    return {currentIndexNo(), patientField(QStringLiteral("CaseID")).toString(),
            patientField(QStringLiteral("Name")).toString()};
}

// ---- the record list ------------------------------------------------------------

void RecordsPage::LoadRecordList(bool reload)
{
    // Without a patient nothing is touched and m_recordCount keeps its last value, so code that
    // uses the count checks noPatient() as well.
    if (noPatient())
        return;
    WaitCursor wait;
    // True copies the patient's records afresh, false reuses the copy, as after a delete.
    if (reload) {
        m_repo.copyRecordList(currentIndexNo());
        ++m_recordListLoads;
    }
    m_recordCount = m_repo.recordListCount();
    m_list->showCount(m_recordCount);
    m_trend->setDrawEnabled(m_recordCount > 0);
    m_record->clearRecordInfo();
    m_trend->setControlsEnabled(false);
    if (reload) {
        const auto row = m_repo.infoAll(currentIndexNo());
        // Brings the count kept with the patient into line with the list: a stored 4 against 5
        // listed records becomes 5, and the window is told.
        if (row && row->Spo2List != m_recordCount) {
            m_repo.setSpo2Count(currentIndexNo(), m_recordCount);
            countsChanged();
        }
    }
    m_list->reloadRows();
    m_trend->clearTrend();
    // Without a reload the choice of row is left to the caller, which knows where the selection
    // was.
    if (reload && m_recordCount > 0)
        m_list->selectRow(m_recordCount - 1);
}

void RecordsPage::SBtn_delSpo2Click()
{
    const int row = m_list->currentRow();
    if (noPatient() || row < 0)
        return;
    if (!m_messages.askYesNo(m_g.texts.delRecWarn1, m_g.texts.sysWarn))
        return;
    // A copy, because LoadRecordList() below refills the rows a reference would point into.
    const RecordRow rec = m_list->rows()[row];
    m_repo.deleteRecord(m_g.paths.dataDir, rec.IndexNo, rec.CureNo);
    LoadRecordList(false);
    // LoadRecordList(false) skips the count correction, so it is done here, and before
    // countsChanged() so that the window reads the new number.
    m_repo.setSpo2Count(currentIndexNo(), m_recordCount);
    countsChanged();
    // Keeps the place in the grid: of five records, deleting row 1 selects row 1 again, now the
    // next record, while deleting row 4 selects min(4, 4 - 1) = 3. After the only record the
    // result is -1.
    m_list->selectRow(std::min(row, m_recordCount - 1));
    DBGrid2CellClick();
}

// ---- charts --------------------------------------------------------------------

void RecordsPage::ClearTrendView()
{
    // The data goes before the views, because both panels refer to this same series.
    m_series.clearTrend();
    m_series.clearRecord();
    m_trend->clearView();
    m_record->clearView();
}

void RecordsPage::SBtn_Spo2ADrawClick()
{
    ClearTrendView();
    const auto [start, end] =
        m_recordCount > 0 ? m_repo.recordSpan(currentIndexNo()) : std::pair<TDateTime, TDateTime>{};
    const LoadReport report = m_trend->draw(m_g.paths.dataDir, m_list->rows(), start, end);
    // Files that could not be read do not stop the drawing. They are named together in one box,
    // one per line.
    if (!report.unreadable.isEmpty())
        m_messages.warning(reviewText(m_g, QStringLiteral("recReadErr")) + QStringLiteral("\n")
                               + report.unreadable.join(QLatin1Char('\n')),
                           m_g.texts.sysWarn);
    // The latest record (whatever column the grid is sorted by): brought into
    // the trend and loaded into the record chart.
    if (m_recordCount > 0) {
        const QList<RecordRow> &rows = m_list->rows();
        const auto latest = std::max_element(rows.begin(), rows.end(), [](const RecordRow &a, const RecordRow &b) {
            return toMs(a.Start) < toMs(b.Start);
        });
        // The focus comes first, since DBGrid2CellClick() brings a record into the trend only
        // while the grid has it.
        m_list->focusGrid();
        m_list->selectRow(int(latest - rows.begin()));
        DBGrid2CellClick();
    }
}

void RecordsPage::DBGrid2CellClick()
{
    // Done ahead of each early return, so the series never keeps the samples of a record that is
    // no longer chosen.
    m_series.clearRecord();
    if (noPatient())
        return;
    const int row = m_list->currentRow();
    m_list->setDeleteEnabled(row >= 0);
    if (row < 0) {
        m_record->showNone();
        return;
    }
    const RecordRow rec = m_list->rows()[row];
    m_loadedCureNo = rec.CureNo;
    // Focus in the grid marks a choice made there. A load that starts from a drag on the trend, or
    // while another page is shown, must not move the trend.
    if (m_list->gridHasFocus() && !m_trend->charts().dragging() && shown())
        m_trend->locate(toMs(rec.Start));
    m_record->load(rec, recordFilePath(m_g.paths.dataDir, rec.IndexNo, rec.TFileName), patient());
}

// ---- the trend's report and the record's export and import ------------------------

void RecordsPage::SBtn_Spo2APrtClick()
{
    const ChartNavigator &nav = trend();
    TrendReportRun::Request request;
    request.series = &m_series;
    // Nothing is refused here: a missing trend or too long a window travels as a flag, and run()
    // gets the request either way.
    request.hasTrend = !noPatient() && m_recordCount > 0 && nav.hasWindow();
    request.windowTooLong = nav.hasWindow() && !nav.analyses();
    request.who = patient();
    request.patient = patientHeader();
    // A callback rather than a finished picture, so the trend is drawn at the size the report asks
    // for.
    request.trendPicture = [this](const QSize &size) { return m_trend->picture(size); };
    if (nav.hasWindow())
        request.fileName = proposedName(toQDateTime(fromMs(nav.viewStart())).date());
    m_trendReport->run(request, this);
}

void RecordsPage::SBtn_exportSpo2Click()
{
    const int rr = m_list->currentRow();
    if (noPatient() || rr < 0)
        return;
    const RecordRow &rec = m_list->rows()[rr];
    recordio::CsvHeader h;
    m_list->fillExportHeader(rr, h);
    m_record->fillExportHeader(h);
    h.nameTitle = patientTitle(1);
    h.name = patientField(QStringLiteral("Name")).toString();
    h.timeLabel = reviewText(m_g, QStringLiteral("lblTime"));
    h.spo2Label = reviewText(m_g, QStringLiteral("lblSpo2Ex"));
    h.prLabel = reviewText(m_g, QStringLiteral("lblPrEx"));
    h.secText = m_g.texts.str_sec;
    WaitCursor wait;
    // The proposed name carries the day the record started, whereas the report's name uses the
    // first day in view.
    recordio::ExportRecordCsv(recordFilePath(m_g.paths.dataDir, currentIndexNo(), rec.TFileName), h, m_g, *m_files,
                              m_messages, proposedName(toQDateTime(rec.Start).date()));
}

void RecordsPage::SBtn_importSpo2Click()
{
    // Reset before any return, so importAdded() speaks of the latest attempt only, also when that
    // was cancelled.
    m_recordsAdded = false;
    if (noPatient())
        return;
    // Taken before the import, so the count update and the search below refer to the patient the
    // record was stored for.
    const recordio::RecordPatient patient{currentIndexNo(), patientField(QStringLiteral("Name")).toString()};
    const std::optional<int> cureNo = recordio::ImportRecordFile(m_dm.absDB_main, patient, m_g, *m_files, m_messages);
    if (!cureNo)
        return;
    // The record is stored: a failure of the refresh below is its own error,
    // never a "cannot read" after the "added".
    m_recordsAdded = true;
    core::UpdatePatientRecordCount(m_dm, patient.indexNo, QStringLiteral("Spo2List"));
    // When this returns true the window loads the count row itself, so countsChanged() is needed
    // only in the other case.
    if (!bringForward())
        countsChanged();
    LoadRecordList(true);
    const auto &rows = m_list->rows();
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].IndexNo == patient.indexNo && rows[r].CureNo == *cureNo)
            m_list->selectRow(r);
    DBGrid2CellClick();
}

} // namespace tl::review

#include "moc_recordspage.cpp"
