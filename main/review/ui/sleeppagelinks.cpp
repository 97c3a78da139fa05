/*
 * Installs callbacks on the sleep page so that its buttons reach the report chooser, the event
 * list, the night export and the batch window. setDesktop must run before the first analysis
 * result, event list or export, because those paths use the file dialogs it stores. The event list
 * is built on first use and refilled by each finished analysis, and it is emptied when the review
 * window hides or the patient changes. For the batch window the current grid layout and freshly
 * read rows are packed together with callbacks that bring later changes back to the page.
 */
#include "review/ui/sleeppagelinks.h"

#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "review/backup/recordlists.h"
#include "review/sleepexport/sleepexport.h"
#include "review/sleepview/sleeprepository.h"
#include "review/snuevent/snueventtexts.h"
#include "review/snuevent/ui/form_snuevent.h"
#include "review/ui/sleepchartpanel.h"
#include "review/ui/sleeppage.h"
#include "review/ui/sleepreportchooser.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

namespace tl::review {

namespace {

// The fields of a file-list row as the grid names its columns.
QVariantMap fieldsOf(const sleepview::SleepRow &r)
{
    return {{QStringLiteral("CureNo"), r.CureNo},   {QStringLiteral("StartTi"), r.StartTi},
            {QStringLiteral("EndTi"), r.EndTi},     {QStringLiteral("SelectDesc"), r.SelectDesc},
            {QStringLiteral("SnuDesc"), r.SnuDesc}, {QStringLiteral("sNum"), r.sNum},
            {QStringLiteral("IDs"), r.IDs},         {QStringLiteral("TFileName"), r.TFileName},
            {QStringLiteral("Intv"), r.Intv},       {QStringLiteral("IndexNo"), r.IndexNo}};
}

} // namespace

SleepPageLinks::SleepPageLinks(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, SleepPage &page,
                               QWidget *review)
    : m_g(g), m_dm(dm), m_messages(messages), m_page(page), m_review(review),
      m_chooser(std::make_unique<SleepReportChooser>(g, dm, messages))
{
    // patientHeader is looked up when a report is requested, not here, so the review window can
    // assign it after construction. Until it does, the chooser gets a default-constructed header.
    m_page.reportRequested = [this](const sleepview::SleepReportValues &values, const QImage &picture) {
        m_chooser->open(patientHeader ? patientHeader() : report::PatientHeaderRow{}, m_page.patientIndexNo(),
                        m_page.lastRun(), values, picture, m_review);
    };
    m_page.exportClicked = [this] { exportNight(); };
    m_page.toggleEventList = [this] { toggleEventList(); };
    m_page.closeEventList = [this] { closeEventList(); };
    // The first finished run creates the event list without showing it, so its labels are already
    // filled when the user first opens it.
    m_page.analysisDone = [this](const analysis::SleepViewAnalysis &run) {
        eventWindow().setResults(snuevent::snuEventLabelTexts(run, m_g.para.FormatDate));
    };
    m_page.dataManagement = [this] {
        if (openBatAll)
            openBatAll(batchPage());
    };
    if (m_review)
        m_review->installEventFilter(this);
}

bool SleepPageLinks::eventFilter(QObject *watched, QEvent *event)
{
    // Hide is watched so that the list goes whichever way the review window disappears. The event
    // is not consumed: the base class returns false and the window still handles it.
    if (watched == m_review && event->type() == QEvent::Hide)
        closeEventList();
    return QObject::eventFilter(watched, event);
}

// Defined here because the header only forward-declares the types held by the two unique_ptr
// members, and deleting them needs the complete types.
SleepPageLinks::~SleepPageLinks() = default;

void SleepPageLinks::setDesktop(platform::IFileDialogs &files, platform::IPrinters &printers)
{
    m_files = &files;
    m_page.setPrinters(&printers);
    m_chooser->setServices(printers, files);
    // The event list keeps the dialogs it was made with.
    m_events.reset();
}

snuevent::TForm_snuEvent &SleepPageLinks::eventWindow()
{
    if (m_events)
        return *m_events;
    Q_ASSERT(m_files); // setDesktop comes first
    m_events = std::make_unique<snuevent::TForm_snuEvent>(
        m_g, m_dm.absDB_main, snuevent::TForm_snuEvent::Services{m_messages, *m_files}, m_review);
    snuevent::TForm_snuEvent &w = *m_events;
    w.ShowSleepAt = [this](TDateTime t) { m_page.ShowSleepAt(t); };
    w.isViewBusy = [this] { return m_page.chartPanel().busyTag() != charts::TagIdle; };
    w.hasPatient = [this] { return m_page.patientIndexNo() > 0; };
    w.mainWindowHeight = [this] {
        // Looked up at each call, so the supplier may be set after the list was made. Without one
        // the review window's own height is used, or 0 if there is no review window.
        if (mainWindowHeight)
            return mainWindowHeight();
        return m_review ? m_review->height() : 0;
    };
    return w;
}

void SleepPageLinks::toggleEventList()
{
    snuevent::TForm_snuEvent &w = eventWindow();
    if (w.isVisible()) {
        // A plain close keeps the results, so the next toggle shows the same run again.
        // closeEventList would empty them.
        w.close();
        return;
    }
    w.show();
    w.raise();
    w.activateWindow();
}

void SleepPageLinks::closeEventList()
{
    // Tests the pointer instead of calling eventWindow(), which would build a list only to close
    // it.
    if (!m_events)
        return;
    m_events->close();
    m_events->clearResults();
}

void SleepPageLinks::patientChanged() { closeEventList(); }

void SleepPageLinks::exportNight()
{
    const sleepview::SleepSelection &sel = m_page.selection();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor takes the wait cursor off again on every way out, including an exception. Qt
    // stacks override cursors, so each set needs exactly one restore.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    sleepexport::runSleepExport(m_page.series().data, {m_page.patientCaseId(), m_page.patientName()}, sel.SleepSelStart,
                                sel.SleepSelEnd, sleepexport::sleepExportTexts(m_g), *m_files, m_messages);
}

BatchPage SleepPageLinks::batchPage()
{
    BatchPage page;
    page.page = maintenance::ReviewPage::Sleep;
    page.caption = pageCaption ? pageCaption() : QString();
    // The list shows the grid's visible columns in the grid's order, the
    // rows as the grid's statement gives them now.
    const QTableView *grid = m_page.fileGrid();
    const sleepview::SleepListModel &model = m_page.fileList();
    std::vector<backup::GridColumn> columns;
    for (int v = 0; v < model.columnCount(); ++v) {
        // v is a position on screen and c the model column shown there. If the user dragged column
        // 3 to the front, v = 0 gives c = 3. Hidden columns are passed on too, with their last
        // field false.
        const int c = grid->horizontalHeader()->logicalIndex(v);
        columns.push_back({sleepview::SleepListModel::fieldName(c), model.headerData(c, Qt::Horizontal).toString(),
                           grid->columnWidth(c), !grid->isColumnHidden(c)});
    }
    std::vector<QVariantMap> rows;
    sleepview::SleepRepository repo(m_dm.absDB_main);
    for (const sleepview::SleepRow &r : repo.rows(model.statement()))
        rows.push_back(fieldsOf(r));
    backup::ListTexts texts;
    texts.formatDate = m_g.para.FormatDate;
    backup::BatchList list = backup::buildBatchList(columns, rows, texts);
    page.columns = std::move(list.columns);
    page.rows = std::move(list.rows);
    // The labels are found by object name, and a missing one counts as empty text.
    const auto *title = m_page.findChild<QLabel *>(QStringLiteral("lblSnoreCntT"));
    const auto *count = m_page.findChild<QLabel *>(QStringLiteral("lblSnoreCnt"));
    page.countText = backup::snoreCountText(title ? title->text() : QString(), count ? count->text() : QString());

    // The callbacks capture the page and not this object, so they stay usable only as long as the
    // page lives.
    SleepPage *p = &m_page;
    page.recordsDeleted = [p] {
        p->LoadSleepList(false);
        p->DBGrid_snoreCellClick();
    };
    page.sleepSelectionChanged = [p] {
        p->LoadSleepSelection();
        p->ClearSleepView();
    };
    page.sleepGridRefresh = [p] { p->refreshFileList(); };
    // The list is reloaded first because the restored recording has to be in it before it can be
    // selected. The click handler then acts on the new current row.
    page.sleepRestored = [p](int lastCureNo) {
        p->LoadSleepList(true);
        p->selectSleepFile(lastCureNo);
        p->DBGrid_snoreCellClick();
    };
    return page;
}

} // namespace tl::review

#include "moc_sleeppagelinks.cpp"
