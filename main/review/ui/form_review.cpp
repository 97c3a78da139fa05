/*
 * Builds the review window: a tab control with the patient list and the record counts on page 0,
 * then pages for SpO2 records, spot checks, temperatures and sleep. The current patient row is the
 * state they share. When it changes, DS_PatiDataChange resets the pages, returns to page 0 and
 * refills the count row; Page_recordChange then loads a page when its tab is entered. The pages
 * reach the window through hooks set in the build methods. Changes to records set m_infoAllStale,
 * which makes page 0 read the counts again when it is next shown.
 */
#include "review/ui/form_review.h"

#include "core/database/tdm.h"
#include "core/grids/ui/currentrow.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "review/backup/backupname.h"
#include "review/report/ui/previewwin.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/ui/dotpage.h"
#include "review/ui/form_batall.h"
#include "review/ui/pagekeys.h"
#include "review/ui/recordspage.h"
#include "review/ui/review_maintenance.h"
#include "review/ui/reviewwidgets.h"
#include "review/ui/sleeppage.h"
#include "review/ui/sleeppagelinks.h"
#include "tl/datetime.h"
#include "tl/platform/desktop.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QGroupBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <limits>

namespace tl::review {

// For code that Qt calls directly, such as showEvent, where no guarded connection stands between
// Qt and the handler.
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
    // Both models must exist before buildPage0, which hands them to its grids.
    m_pati = new PatientListModel(dm.absDB_main, this);
    m_info = new QStandardItemModel(0, 5, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    StBar_info = named(new QStatusBar(this), "StBar_info");
    StBar_info->setSizeGripEnabled(false);
    layout->addWidget(StBar_info);
    Page_record = named(new QTabWidget(this), "Page_record");
    layout->addWidget(Page_record, 1);
    // The order matters twice over. It fixes the tab numbers: 0 patients, 1 records, 2 spot
    // checks, 3 temperatures, 4 sleep. And each step leans on earlier ones: buildDotPages calls
    // setDesktop, which uses m_recordsPage without a test, and buildSleepPage dereferences the
    // m_files and m_printers set there.
    buildPage0();
    buildRecordsPage();
    buildDotPages();
    buildSleepPage();
    // Pages 2 to 5 (spot checks, temperatures, sleep, report copies) are
    // added by their own windows' code.
    connect(Page_record, &QTabWidget::currentChanged, this,
            platform::guarded(m_messages, m_g.MainTitle, [this](int page) { Page_recordChange(page); }));
    installPageKeys(Page_record);
}

TForm_Review::~TForm_Review()
{
    // The pages call back into this window and its members through their
    // hooks, also while they are destroyed. They go first, while all of it
    // is alive, and the tab changes their going causes reach nothing here.
    Page_record->disconnect(this);
    // Deletes the pages too, since addTab made them children of the tab control. The pointers are
    // cleared afterwards because they would otherwise dangle while the remaining members are
    // destroyed.
    delete Page_record;
    Page_record = nullptr;
    m_recordsPage = nullptr;
    m_spotPage = nullptr;
    m_tempPage = nullptr;
    m_sleepPage = nullptr;
}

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
    // The wheel moves the patient only while there are patients listed.
    new grids::CurrentRow(DBGrid1, {.enabled = [this] { return !m_patientListEmpty; }, .takesFocus = true});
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
    // Searches on each change of the text, typed or set by code. Code that empties the box
    // therefore blocks its signals first, or a query would run at that point.
    connect(Edit_value, &QLineEdit::textChanged, this, platform::guarded(m, c, [this] { SBtn_SearchClick(); }));
    connect(SBtn_List, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_ListClick(); }));
    // With an empty box the chosen field makes no difference to the list, so the query is not
    // repeated.
    connect(CBox_qry, &QComboBox::currentIndexChanged, this, platform::guarded(m, c, [this] {
                if (!Edit_value->text().isEmpty())
                    SBtn_SearchClick();
            }));
    // Passes 0 when no patient is listed, otherwise the current patient's number.
    auto openRegister = [this] {
        if (openPatient)
            openPatient(m_patientListEmpty ? 0 : m_currentIndexNo);
    };
    connect(SBtn_file, &QPushButton::clicked, this, platform::guarded(m, c, openRegister));
    // A double click opens the register only if a cell was clicked since the last click on a
    // header. In an ordinary double click, Qt reports the first click before the double click, so
    // the flag is already set.
    connect(DBGrid1, &QTableView::clicked, this, platform::guarded(m, c, [this] { m_patiCellClicked = true; }));
    connect(DBGrid1, &QTableView::doubleClicked, this, platform::guarded(m, c, [this, openRegister] {
                if (m_patiCellClicked)
                    openRegister();
            }));
    // Connected after setModel on purpose: setting a model gives the view a new selection model,
    // and a connection made to the earlier one would no longer fire.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            platform::guarded(m, c, [this] { DS_PatiDataChange(); }));
    connect(
        DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, platform::guarded(m, c, [this](int section) {
            // Sorting makes the first row of the new order the current patient. The selection
            // signals are blocked meanwhile, and DS_PatiDataChange is called once by hand, so the
            // patient change runs a single time and also when row 0 was current before.
            m_patiCellClicked = false;
            m_pati->sortBy(m_pati->record().fieldName(section));
            QHeaderView *header = DBGrid1->horizontalHeader();
            header->setSortIndicatorShown(true);
            // The direction is read back from the model after sortBy, so the arrow shows the order
            // in force.
            header->setSortIndicator(section, m_pati->sortState().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            DBGrid1->selectionModel()->blockSignals(true);
            if (m_pati->rowCount() > 0)
                DBGrid1->selectRow(0);
            DBGrid1->selectionModel()->blockSignals(false);
            DS_PatiDataChange();
        }));
}

// ---- showing, texts, layout ------------------------------------------------

void TForm_Review::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Only a show requested by the program starts the window afresh; otherwise restoring
    // it would lose the chosen patient and page.
    if (!event->spontaneous())
        on([this] { FormShow(); });
}

void TForm_Review::FormShow()
{
    m_recordsPage->fillWindowItems();
    m_spotPage->fillWindowItems();
    m_tempPage->fillWindowItems();
    CBox_qry->blockSignals(true);
    CBox_qry->clear();
    // Entries to start with, replaced by LoadReviewTexts when it finds texts. Both versions keep
    // the name at index 0 and the case number at index 1, which SBtn_SearchClick relies on.
    CBox_qry->addItems({QStringLiteral("Name"), QStringLiteral("CaseID")});
    CBox_qry->blockSignals(false);
    m_sleepPage->FormShow();
    LoadReviewTexts();
    m_sleepPage->applyTexts();
    // Runs after LoadReviewTexts because runPatientQuery takes the column titles from
    // m_patientTitles, and the date format has been given to the model by then.
    LoadPatientList();
    Page_record->setCurrentIndex(0);
    if (const QScreen *s = screen()) {
        const QSize size = s->size();
        if (openMaximised(size.width(), size.height()))
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    m_recordsPage->SBtn_UpClick();
    core::ReadEventSettings(m_g);
    core::ReadParaSettings(m_g);
    // Emptied with signals blocked, so the list just loaded is not queried a second time.
    Edit_value->blockSignals(true);
    Edit_value->clear();
    Edit_value->blockSignals(false);
}

void TForm_Review::LoadReviewTexts()
{
    // Fills the sink with pairs of object name and text, then hands each text to the widget of
    // that name. If no texts can be loaded, the window keeps the ones it has.
    ReviewTextSink sink;
    if (!review::LoadReviewTexts(m_g, sink))
        return;
    for (const auto &[object, text] : sink.captions) {
        if (object == objectName()) {
            setWindowTitle(text);
            continue;
        }
        // A tab's caption belongs to the tab control and not to the page widget, so the page is
        // looked up by its object name and the text set at its index.
        if (object.startsWith(QLatin1String("Tab_"))) {
            for (int i = 0; i < Page_record->count(); ++i)
                if (Page_record->widget(i)->objectName() == object)
                    Page_record->setTabText(i, text);
            continue;
        }
        // A name without a widget gives null here; the casts then give null as well and the text
        // is passed over.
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
    // This text is also kept aside, for the message that SBtn_refreshClick shows when the recount
    // is done.
    for (const auto &[object, text] : sink.captions)
        if (object == QLatin1String("lblRefreshOk"))
            m_refreshOk = text;
    m_pati->setDateFormat(m_g.para.FormatDate);
    m_recordsPage->setTexts(sink.recordTitles);
    m_spotPage->setTitles(sink.spotTitles);
    m_tempPage->setTitles(sink.tempTitles);
    m_patientTitles = sink.patientTitles;
    // Filling an empty combo box makes entry 0 current and sends currentIndexChanged, which would
    // start a search if text is in the box. The titles come with the case number first and the
    // name second, so they are swapped here to keep the name at index 0.
    CBox_qry->blockSignals(true);
    CBox_qry->clear();
    CBox_qry->addItems({sink.patientTitles.value(1), sink.patientTitles.value(0)});
    CBox_qry->setCurrentIndex(0);
    CBox_qry->blockSignals(false);
    // Each count under the name of the page that lists it.
    QStringList countTitles{QString()};
    // Reads the captions back from the tabs, so it must follow the loop that sets them. The empty
    // first title belongs to the hidden IndexNo column; tabs 1 to 4 match the order of the four
    // counts that openCountRow appends.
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
    // Uses the records page without a test. The resize in the constructor does no harm, because Qt
    // delivers the resize event of a hidden widget only when it is about to be shown.
    m_recordsPage->FormResize();
}

// ---- patients -----------------------------------------------------------------

void TForm_Review::runPatientQuery(const PatientStatement &st)
{
    // Shared by the full list and the search: opens the statement, arranges the grid's columns,
    // counts the patients and makes row 0 current. Columns are looked up by name after each open,
    // because their numbers depend on the statement.
    m_pati->open(st.select, st.params);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Indexno")), true);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("SexIdx")), true);
    const bool inches = m_g.para.paraunit;
    // These fields are hidden wherever a statement has them; the test for a negative column skips
    // a field it lacks.
    static const char *hidden[] = {"Erethism", "Diag", "unit"};
    for (const char *f : hidden)
        if (const int c = m_pati->columnOf(QLatin1String(f)); c >= 0)
            DBGrid1->setColumnHidden(c, true);
    // The unit setting decides which pair is visible: height and weight in metric columns, or the
    // _in columns. Their positions below are given out regardless, so the visible pair sits
    // between birthday and telephone in both cases.
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Height")), inches);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Weight")), inches);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Height_in")), !inches);
    DBGrid1->setColumnHidden(m_pati->columnOf(QStringLiteral("Weight_in")), !inches);
    // Names, widths and m_patientTitles run in parallel by index: entry 0 is the case number, 1
    // the name, 9 the address. A new column has to be added at the same place in all three, and
    // the loop's limit of 10 raised.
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
        // Places are filled from the left, and a column still to be placed lies to the right of
        // those done, so a move never disturbs them. If CaseID is column 2 of the statement, it
        // moves from place 2 to 0 and Name then goes to 1. A field the statement lacks uses up no
        // place.
        header->moveSection(header->visualIndex(c), visual++);
        if (i < m_patientTitles.size())
            m_pati->setHeaderData(c, Qt::Horizontal, m_patientTitles[i]);
        // The designed width, or the title's when that is longer ("Date de naissance").
        DBGrid1->setColumnWidth(c, std::max(widths[i], DBGrid1->horizontalHeader()->sectionSizeHint(c)));
    }
    // m_patientListEmpty comes from this count. It must be set before DS_PatiDataChange below,
    // which reads it to decide whether there is a patient to show.
    m_patientCount = m_repo.countPatients(st, *m_pati);
    m_patientListEmpty = m_patientCount < 1;
    lblPatiCntV->setText(QString::number(m_patientCount));
    // Row 0 is selected silently and the change reported once by the direct call, which is also
    // needed when the list is empty and no row can be selected.
    DBGrid1->selectionModel()->blockSignals(true);
    if (m_pati->rowCount() > 0)
        DBGrid1->selectRow(0);
    DBGrid1->selectionModel()->blockSignals(false);
    DS_PatiDataChange();
}

void TForm_Review::LoadPatientList()
{
    // Emptied silently, since textChanged would otherwise run a search just before the list
    // statement replaces it.
    Edit_value->blockSignals(true);
    Edit_value->clear();
    Edit_value->blockSignals(false);
    runPatientQuery(patientListStatement());
}

void TForm_Review::SBtn_SearchClick()
{
    // The old number disappears while the query runs; runPatientQuery writes the new one.
    lblPatiCntV->clear();
    // Index 1 is the case number; anything else, including -1 for no entry, searches by name.
    const SearchField field = CBox_qry->currentIndex() == 1 ? SearchField::CaseID : SearchField::Name;
    runPatientQuery(m_repo.searchStatement(field, Edit_value->text()));
}

void TForm_Review::patientRegisterClosed(int indexNo, bool registerChanged)
{
    // Makes the patient with this number current by looking through the rows of the model, and
    // returns false, with the selection unchanged, if none has it.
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
    // Repeats the search with the text still in the box, so changed patient data appears in the
    // list. This makes row 0 current, whichever patient that is.
    if (registerChanged)
        SBtn_SearchClick();
    // The search is given up for the whole list unless the wanted patient is already current. If
    // the repeated search puts patient 12 in row 0 and the register closed on patient 7, 12
    // differs from 7, so the box is emptied, all are listed and 7 is selected. If 7 is not found
    // there either, row 0 stays current.
    if (m_patientListEmpty || m_currentIndexNo != indexNo || !makeCurrent()) {
        SBtn_ListClick();
        makeCurrent();
    }
}

void TForm_Review::SBtn_ListClick()
{
    // Emptying the box silently and then searching gives one query instead of two.
    Edit_value->blockSignals(true);
    Edit_value->clear();
    Edit_value->blockSignals(false);
    SBtn_SearchClick();
}

// Falls back to row 0 when the grid has no current cell but rows are listed, and returns -1 when
// there are none. Callers that need a patient must test for the negative value.
int TForm_Review::currentPatientRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : (m_pati->rowCount() > 0 ? 0 : -1);
}

void TForm_Review::DS_PatiDataChange()
{
    // Runs from the grid's currentRowChanged and directly after a query or a sort. The pages are
    // reset before the new patient is read, so none keeps showing the previous patient's data.
    m_recordsPage->patientChanged();
    StBar_info->clearMessage();
    // Leaving another page runs Page_recordChange(0) while m_currentIndexNo still holds the
    // previous patient. If the counts were stale, that patient's row is read first and then
    // replaced by the openCountRow call below.
    Page_record->setCurrentIndex(0);
    // A preview of the previous patient's readings must not stay printable.
    m_preview.reset();
    m_spotPage->reset();
    m_tempPage->reset();
    // The links are created last, by buildSleepPage, so they are tested before use.
    if (m_sleepLinks)
        m_sleepLinks->patientChanged();
    const int row = currentPatientRow();
    if (row < 0 || m_patientListEmpty) {
        // Number 0 stands for no patient, and the negative argument makes openCountRow leave the
        // count grid empty.
        m_currentIndexNo = 0;
        openCountRow(-1);
        return;
    }
    const QString b4 = QStringLiteral("    ");
    // SBtn_refreshClick later reads this line back from the status bar to name the patient in its
    // message.
    StBar_info->showMessage(b4 + m_patientTitles.value(0) + QStringLiteral(" : ")
                            + m_pati->field(row, QStringLiteral("CaseID")).toString() + b4 + m_patientTitles.value(1)
                            + QStringLiteral(" : ") + m_pati->field(row, QStringLiteral("Name")).toString());
    m_currentIndexNo = m_pati->field(row, QStringLiteral("Indexno")).toInt();
    // A patient without a stored count row gets one counted first, so that openCountRow has
    // something to read.
    if (!m_repo.infoAll(m_currentIndexNo))
        core::RefreshPatientRecordCounts(m_dm, m_currentIndexNo);
    openCountRow(m_currentIndexNo);
}

void TForm_Review::openCountRow(int indexNo)
{
    // A negative number, or a patient without a count row, leaves the grid empty and the tabs as
    // visible as they were.
    m_info->setRowCount(0);
    if (const auto r = indexNo >= 0 ? m_repo.infoAll(indexNo) : std::nullopt) {
        QList<QStandardItem *> items;
        // The order must match the header labels set in LoadReviewTexts, with the hidden IndexNo
        // first.
        for (int v : {r->IndexNo, r->Spo2List, r->Spo2Dot, r->TempDot, r->SnoreList})
            items.append(new QStandardItem(QString::number(v)));
        m_info->appendRow(items);
        const TabVisibility tabs = tabsFor(r->Spo2Dot, r->TempDot);
        // Starts at 2 because pages 0 and 1 stay visible whatever the counts. Pages are recognised
        // by object name, so the sleep page passes through unchanged.
        for (int i = 2; i < Page_record->count(); ++i) {
            const QString n = Page_record->widget(i)->objectName();
            if (n == QLatin1String("Tab_Spo2Dot"))
                Page_record->setTabVisible(i, tabs.spotChecks);
            else if (n == QLatin1String("Tab_Temp"))
                Page_record->setTabVisible(i, tabs.temperatures);
        }
    }
    // Also runs for an empty count row, so the pages learn that there is nothing to show.
    DS_InfoAllDataChange();
}

void TForm_Review::DS_InfoAllDataChange()
{
    // m_pages decides in Page_recordChange, through enter, whether a page has to load. It is told
    // of every refill of the count row, since a page loaded earlier may no longer match the
    // counts.
    m_pages.countRowChanged();
    m_recordsPage->ClearTrendView();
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
    // A local object puts the cursor back on every way out, also when a recount throws.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Yes recounts all patients, No only the current one.
    if (answer == platform::IMessages::Answer::Yes)
        core::RebuildRecordCounts(m_dm);
    else
        core::RefreshPatientRecordCounts(m_dm, m_currentIndexNo);
    openCountRow(m_currentIndexNo);
    // Names what was recounted: the title of the patient group after Yes, the status line with
    // case number and name after No.
    const QString who = answer == platform::IMessages::Answer::Yes ? GBox_user->title() : StBar_info->currentMessage();
    m_messages.information(who + QStringLiteral(" : ") + m_refreshOk, m_g.texts.sysInfo);
}

void TForm_Review::Page_recordChange(int page)
{
    // Without a patient no page loads, though the tabs can still be changed.
    if (m_patientListEmpty)
        return;
    if (page == 0) {
        // Records were added or deleted on another page since the counts were read. Reading them
        // here, once, saves a query after each single change.
        if (m_infoAllStale) {
            openCountRow(m_currentIndexNo);
            m_infoAllStale = false;
        }
    } else if (page == 1 && m_pages.enter(PageLoads::Records)) {
        m_recordsPage->enter();
    } else if (page >= 2 && (Page_record->widget(page) == m_spotPage || Page_record->widget(page) == m_tempPage)) {
        // The cast is sound because the condition has just compared the widget with the two
        // DotPage pointers. In these conditions the page test stands before enter, so a page is
        // entered in m_pages only when it is the one shown.
        auto *dots = static_cast<DotPage *>(Page_record->widget(page));
        if (m_pages.enter(dots == m_spotPage ? PageLoads::SpotChecks : PageLoads::Temperatures))
            dots->enter();
    } else if (Page_record->widget(page) == m_sleepPage && m_pages.enter(PageLoads::Sleep)) {
        // The patient must be set before LoadSleepList, which loads the list for the patient the
        // page holds.
        const int row = currentPatientRow();
        m_sleepPage->setPatientListEmpty(m_patientListEmpty);
        m_sleepPage->setPatient(m_currentIndexNo, m_pati->field(row, QStringLiteral("CaseID")).toString(),
                                m_pati->field(row, QStringLiteral("Name")).toString());
        m_sleepPage->LoadSleepList(true);
    }
}

report::PatientHeaderRow TForm_Review::patientHeader(int row) const
{
    // Reads a field as text; a null value becomes an empty string.
    const auto text = [&](const char *field) { return m_pati->field(row, QLatin1String(field)).toString(); };
    report::PatientHeaderRow p;
    p.Name = text("Name");
    p.caseID = text("CaseID");
    p.telephone = text("Telephone");
    p.Address = text("Address");
    p.sexName = text("SexName");
    const QVariant birthday = m_pati->field(row, QStringLiteral("Birthday"));
    // The birthday is stored as a number. A null would convert to 0 and print as a real date, so
    // it is left unset.
    if (!birthday.isNull())
        p.birthday = toQDateTime(birthday.toDouble()).date();
    p.Height = text("Height");
    p.Weight = text("Weight");
    p.Height_in = text("Height_in");
    p.Weight_in = text("Weight_in");
    return p;
}

// ---- record maintenance ----------------------------------------------------------

ReviewMaintenance &TForm_Review::maintenance()
{
    // Made at first use and kept. setDesktop discards it, and the next call builds it again with
    // the file dialogs then in force, so callers should not hold on to the reference.
    if (m_maintenance)
        return *m_maintenance;
    m_maintenance = std::make_unique<ReviewMaintenance>(m_g, m_dm, m_messages, *m_files, this);
    ReviewMaintenance &mt = *m_maintenance;
    // The hooks read the window's state when they are called, so they follow a change of patient.
    // Without a patient this one returns a default MaintenancePatient.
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
    mt.spo2Rows = [this] { return m_recordsPage->backupRows(); };
    mt.spo2PageCaption = [this] { return Page_record->tabText(1); };
    mt.spo2RecordsAdded = [this](int cureNo) { m_recordsPage->recordsAdded(cureNo); };
    mt.importRecord = [this] {
        m_recordsPage->SBtn_importSpo2Click();
        return m_recordsPage->importAdded();
    };
    mt.spo2RecordsDeleted = [this] { m_recordsPage->recordsDeleted(); };
    return mt;
}

void TForm_Review::SBtn_Spo2DMClick() { maintenance().SBtn_Spo2DMClick(); }

void TForm_Review::SBtn_RestoreSpo2Click() { maintenance().SBtn_RestoreSpo2Click(); }

void TForm_Review::openBatAll(BatchPage page)
{
    // Any change of the page's rows changes the patient's counts: page 0
    // reads them again when it is next shown.
    const auto stale = [this](auto hook) {
        // Wraps a hook of any argument list: recordsDeleted takes none, sleepRestored one number.
        // The counts are marked stale even if the page set no hook, so the wrapped hook is
        // callable in either case.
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

void TForm_Review::buildRecordsPage()
{
    m_recordsPage = new RecordsPage(m_g, m_dm, m_messages);
    Page_record->addTab(m_recordsPage, QString());
    RecordsPage &p = *m_recordsPage;
    p.currentIndexNo = [this] { return m_currentIndexNo; };
    p.patientListEmpty = [this] { return m_patientListEmpty; };
    // Returns a null QVariant when no patient row exists.
    p.patientField = [this](const QString &f) {
        const int r = currentPatientRow();
        return r < 0 ? QVariant() : m_pati->field(r, f);
    };
    p.patientTitle = [this](int i) { return m_patientTitles.value(i); };
    p.patientHeader = [this] { return patientHeader(currentPatientRow()); };
    p.shown = [this] { return Page_record->currentWidget() == m_recordsPage; };
    p.countsChanged = [this] { m_infoAllStale = true; };
    // Brings the records page to the front from page 0 only, and tells the caller by its result
    // whether it did. openCountRow has to come before enter, because it reports a changed count
    // row to m_pages and could undo the mark.
    p.bringForward = [this] {
        if (Page_record->currentIndex() != 0)
            return false;
        openCountRow(m_currentIndexNo);
        m_pages.enter(PageLoads::Records); // loaded by the caller, not again by the page change
        Page_record->setCurrentWidget(m_recordsPage);
        return true;
    };
    p.dataManagement = [this] { SBtn_Spo2DMClick(); };
    p.restoreRecords = [this] { SBtn_RestoreSpo2Click(); };
}

// ---- pages 2 and 3, record export and import -----------------------------------------

void TForm_Review::buildDotPages()
{
    // The system's dialogs and printers must exist before setDesktop(nullptr, nullptr) below,
    // which falls back on them.
    m_systemFiles = std::make_unique<platform::FileDialogs>();
    m_systemPrinters = std::make_unique<platform::SystemPrinters>();
    showReport = [this](report::ReportPages pages) { openPreview(std::move(pages)); };
    m_spotPage = new DotPage(DotKind::Spot, m_g, m_dm.absDB_main, m_messages);
    m_tempPage = new DotPage(DotKind::Temp, m_g, m_dm.absDB_main, m_messages);
    for (DotPage *p : {m_spotPage, m_tempPage}) {
        Page_record->addTab(p, QString());
        // Gives 0 while no patient is listed, the same value DS_PatiDataChange uses for no
        // patient.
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
        // showBatchWindow is looked up at the click, not copied. It may therefore be assigned
        // after the loop, as happens below, and replaced later; showReport works the same way.
        p->dataManagement = [this, page] {
            if (showBatchWindow)
                showBatchWindow(page);
        };
        p->showReport = [this](report::ReportPages pages) {
            if (showReport)
                showReport(std::move(pages));
        };
    }
    // Has to run before buildSleepPage, which dereferences both pointers, and after both pages
    // exist, since it gives them their printers.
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
    // Walks the columns by their place on screen and turns each place into the model's column
    // number, so moved columns come out as the user sees them and hidden ones are left out.
    for (int v = 0; v < model->columnCount(); ++v) {
        const int c = grid->horizontalHeader()->logicalIndex(v);
        if (!grid->isColumnHidden(c)) {
            columns.push_back(c);
            page.columns.push_back({model->headerData(c, Qt::Horizontal).toString(), grid->columnWidth(c)});
        }
    }
    // Fetches the remaining rows first; otherwise the batch window would get only those the grid
    // has loaded so far.
    model->fetchTo(std::numeric_limits<int>::max());
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row{QString::number(model->field(r, QStringLiteral("CureNo")).toInt()),
                        model->data(model->index(r, 1)).toString()};
        // The first two cells are fixed as CureNo and model column 1, so the visible columns are
        // used from the third on. With visible columns 0, 1, 3 and 4 a row holds CureNo and then
        // columns 1, 3 and 4: four cells for four headings.
        for (size_t i = 2; i < columns.size(); ++i)
            row << model->data(model->index(r, columns[i])).toString();
        page.rows.push_back(row);
    }
    // The page is captured by pointer and lives as long as the tab control. The list is reloaded
    // first, so the cursor and the click that follow work on the remaining rows.
    page.recordsDeleted = [p] {
        p->LoadList(false);
        p->WindowChange();
        p->GridCellClick();
    };
    openBatAll(std::move(page));
}

void TForm_Review::setDesktop(platform::IFileDialogs *files, platform::IPrinters *printers)
{
    // A null argument selects the system's own service. Objects passed in are not owned here and
    // must outlive their use by this window.
    m_files = files ? files : m_systemFiles.get();
    m_maintenance.reset(); // its windows keep the dialogs they were made with
    m_printers = printers ? printers : m_systemPrinters.get();
    if (m_spotPage) {
        m_spotPage->printers = m_printers;
        m_tempPage->printers = m_printers;
    }
    // Not yet there at the first call, from buildDotPages; buildSleepPage passes the services on
    // itself.
    if (m_sleepLinks)
        m_sleepLinks->setDesktop(*m_files, *m_printers);
    if (!m_printDialog)
        m_printDialog = std::make_unique<report::SystemPrintDialog>(this);
    m_recordsPage->setDesktop(*m_files, *m_printers, *m_printDialog);
}

void TForm_Review::openPreview(report::ReportPages pages)
{
    // The old preview is destroyed before the new one is made, so at most one is open.
    m_preview.reset();
    if (!m_printDialog)
        m_printDialog = std::make_unique<report::SystemPrintDialog>(this);
    m_preview = std::make_unique<report::PreviewWin>(
        m_g, std::move(pages), report::PreviewWin::Services{m_messages, *m_files, *m_printers, *m_printDialog}, this);
    // The spot and temperature reports: named by the patient, the page and
    // the day they were made.
    const int row = currentPatientRow();
    const auto field = [&](const char *f) {
        return row < 0 ? QString() : m_pati->field(row, QLatin1String(f)).toString();
    };
    // The page name is that of the tab open at this moment, so a report has to be shown while its
    // page is in front.
    m_preview->setFileName(backup::proposedFileName(field("CaseID"), field("Name"),
                                                    Page_record->tabText(Page_record->currentIndex()).trimmed(),
                                                    QDate::currentDate()));
    m_preview->show();
}

// ---- page 4: the sleep view ---------------------------------------------------------

void TForm_Review::buildSleepPage()
{
    m_sleepPage = new SleepPage(m_g, m_dm, m_messages);
    Page_record->addTab(m_sleepPage, QString());
    m_sleepPage->setPageControlEnabled = [this](bool enabled) { Page_record->setEnabled(enabled); };
    m_sleepPage->recordCountsChanged = [this] { m_infoAllStale = true; };
    // The links keep working on this page object, so the page is created first.
    m_sleepLinks = std::make_unique<SleepPageLinks>(m_g, m_dm, m_messages, *m_sleepPage, this);
    m_sleepLinks->setDesktop(*m_files, *m_printers);
    m_sleepLinks->pageCaption = [this] { return Page_record->tabText(Page_record->indexOf(m_sleepPage)); };
    // Goes through this window's openBatAll, which adds the marking of stale counts to the page's
    // hooks.
    m_sleepLinks->openBatAll = [this](BatchPage page) { openBatAll(std::move(page)); };
    // Without a parent window the review's own height is used.
    m_sleepLinks->mainWindowHeight = [this] { return parentWidget() ? parentWidget()->window()->height() : height(); };
    m_sleepLinks->patientHeader = [this] { return patientHeader(currentPatientRow()); };
}

} // namespace tl::review

#include "moc_form_review.cpp"
