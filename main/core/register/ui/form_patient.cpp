#include "core/register/ui/form_patient.h"

#include "core/register/ui/typeddateedit.h"

#include "core/database/tdm.h"
#include "core/grids/ui/currentrow.h"
#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "core/texts/coreloaders.h"
#include "core/texts/ui/widgettextsink.h"
#include "tl/dateformat.h"
#include "tl/datetime.h"
#include "tl/numbers.h"
#include "tl/platform/desktop.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <tl/storedfile.h>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::core {
namespace {

const char *const kInfoColumns[5] = {"IndexNo", "Spo2List", "Spo2Dot", "TempDot", "SnoreList"};

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QString plainText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

TForm_Patient::TForm_Patient(AppGlobals &g, TDM &dm, platform::IMessages &messages, platform::IFileDialogs &dialogs,
                             QWidget *parent)
    : QDialog(parent), m_g(g), m_dm(dm), m_register(dm), m_messages(messages), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Form_Patient"));
    setWindowTitle(QStringLiteral("Patients"));
    build();
}

void TForm_Patient::guard(const std::function<void()> &handler)
{
    platform::runGuarded(m_messages, m_g.texts.sysWarn, handler);
}

void TForm_Patient::build()
{
    QWidget *grid = buildGrid();
    QGroupBox *search = buildSearchPanel();
    QGroupBox *panel = buildEditPanel();
    auto *right = new QVBoxLayout;
    right->addLayout(buildButtons());
    right->addStretch();
    right->addLayout(buildRecordPanel());

    auto *top = new QHBoxLayout;
    top->addWidget(grid, 1);
    top->addWidget(search);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(panel, 1);
    bottom->addLayout(right);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    resize(1180, 700);
}

QWidget *TForm_Patient::buildGrid()
{
    m_pati = new PatientListModel(this);
    DBGrid_pati = named(new QTableView(this), "DBGrid_pati");
    DBGrid_pati->setModel(m_pati);
    DBGrid_pati->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_pati->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_pati->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_pati->setTabKeyNavigation(false); // Tab leaves the grid; the arrow keys move in it
    DBGrid_pati->verticalHeader()->hide();
    DBGrid_pati->setWordWrap(false);
    DBGrid_pati->horizontalHeader()->setSectionsMovable(false); // the columns keep their order
    // A bold title over the current column would no longer fit its width.
    DBGrid_pati->horizontalHeader()->setHighlightSections(false);
    // Fitting a column measures the rows on screen (the rows are read as
    // the grid comes to them).
    DBGrid_pati->horizontalHeader()->setResizeContentsPrecision(0);
    DBGrid_pati->installEventFilter(this);
    // The wheel goes on past the rows read so far, and a title click's
    // re-sort keeps the current patient.
    m_currentRow =
        new grids::CurrentRow(DBGrid_pati, {.rowCount = [this] { return int(m_pati->length()); },
                                            .makeCurrent = [this](int row) { showRow(row); },
                                            .currentKey = [this] { return currentIndexNo(); },
                                            .rowOf = [this](int indexNo) { return m_pati->rowOfIndexNo(indexNo); }});
    connect(DBGrid_pati->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { guard([this] { currentRowChanged(); }); });
    connect(DBGrid_pati->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { guard([this, c] { titleClick(c); }); });
    connect(DBGrid_pati, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_picker && index.isValid())
            close();
    });
    return DBGrid_pati;
}

QGroupBox *TForm_Patient::buildSearchPanel()
{
    auto *search = named(new QGroupBox(this), "Gbox_search");
    CBox_qry = named(new QComboBox(search), "CBox_qry");
    CBox_qry->addItems({QStringLiteral("Name"), QStringLiteral("ID")});
    Edit_value = named(new QLineEdit(search), "Edit_value");
    auto *SBtnSearch = named(new QPushButton(QStringLiteral("Search"), search), "SBtnSearch");
    auto *SBtnList = named(new QPushButton(QStringLiteral("Show all"), search), "SBtnList");
    auto *SBtnExport = named(new QPushButton(QStringLiteral("Export"), search), "SBtnExport");
    lblPatiCntV = named(new QLabel(QStringLiteral("0"), search), "lblPatiCntV");
    // No button of the register is a default one: Enter acts on the control
    // with the focus (keyPressEvent), and no button looks as if it would run.
    for (QPushButton *b : {SBtnSearch, SBtnList, SBtnExport})
        b->setAutoDefault(false);
    auto *sg = new QGridLayout(search);
    sg->addWidget(named(new QLabel(QStringLiteral("Search by"), search), "lblField"), 0, 0);
    sg->addWidget(CBox_qry, 0, 1);
    sg->addWidget(Edit_value, 1, 0, 1, 2);
    sg->addWidget(SBtnSearch, 2, 0, 1, 2);
    sg->addWidget(SBtnList, 3, 0, 1, 2);
    sg->addWidget(SBtnExport, 4, 0, 1, 2);
    sg->addWidget(named(new QLabel(QStringLiteral("Patients:"), search), "lblPatiCnt"), 5, 0);
    sg->addWidget(lblPatiCntV, 5, 1);
    sg->setRowStretch(6, 1);
    search->setFixedWidth(220);
    connect(Edit_value, &QLineEdit::textChanged, this, [this] { guard([this] { SBtnSearchClick(); }); });
    connect(SBtnSearch, &QPushButton::clicked, this, [this] { guard([this] { SBtnSearchClick(); }); });
    connect(CBox_qry, &QComboBox::currentIndexChanged, this, [this] {
        if (!Edit_value->text().isEmpty())
            guard([this] { SBtnSearchClick(); });
    });
    connect(SBtnList, &QPushButton::clicked, this, [this] { guard([this] { SBtnListClick(); }); });
    connect(SBtnExport, &QPushButton::clicked, this, [this] { guard([this] { SBtnExportClick(); }); });
    return search;
}

QGroupBox *TForm_Patient::buildEditPanel()
{
    auto *panel = named(new QGroupBox(this), "Panel_userEd");
    edtID = named(new QLineEdit(panel), "edtID");
    edtID->setMaxLength(12);
    edtID->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9-]*")), edtID));
    edtName = named(new QLineEdit(panel), "edtName");
    edtName->setMaxLength(40);
    cboSex = named(new QComboBox(panel), "cboSex");
    // An empty field: a patient without a birthday, saved without one.
    dtpBirth = named(new TypedDateEdit(panel), "dtpBirth");
    edtHeight = named(new QLineEdit(panel), "edtHeight");
    edtWeight = named(new QLineEdit(panel), "edtWeight");
    for (QLineEdit *e : {edtHeight, edtWeight}) {
        e->setMaxLength(5);
        // The comma gets through: four of the languages write it as the
        // decimal separator, and the save check reads it as one.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
    }
    edtTel = named(new QLineEdit(panel), "edtTel");
    edtTel->setMaxLength(26);
    edtAddress = named(new QLineEdit(panel), "edtAddress");
    edtAddress->setMaxLength(90);
    meErethism = named(new QPlainTextEdit(panel), "meErethism");
    meDiag = named(new QPlainTextEdit(panel), "meDiag");
    for (QPlainTextEdit *m : {meErethism, meDiag}) {
        m->setFixedHeight(54);
        m->setTabChangesFocus(true);
        connect(m, &QPlainTextEdit::textChanged, m, [m] {
            if (m->toPlainText().size() > 100) {
                QString t = m->toPlainText().left(100);
                m->setPlainText(t);
                m->moveCursor(QTextCursor::End);
            }
        });
    }
    lblBMI = named(new QLabel(panel), "lblBMI");
    lblIn = named(new QLabel(QStringLiteral("cm"), panel), "lblIn");
    lblLb = named(new QLabel(QStringLiteral("kg"), panel), "lblLb");
    auto label = [panel](const char *name, const char *design) {
        return named(new QLabel(QLatin1String(design), panel), name);
    };
    auto *pg = new QGridLayout(panel);
    pg->addWidget(label("lblID", "Patient ID"), 0, 0);
    pg->addWidget(edtID, 0, 1);
    pg->addWidget(label("lblName", "Name"), 0, 2);
    pg->addWidget(edtName, 0, 3, 1, 2);
    pg->addWidget(label("lblSex", "Sex"), 1, 0);
    pg->addWidget(cboSex, 1, 1);
    pg->addWidget(label("lblBirth", "Date of birth"), 1, 2);
    pg->addWidget(dtpBirth, 1, 3, 1, 2);
    pg->addWidget(label("lblHeight", "Height"), 2, 0);
    auto *h = new QHBoxLayout;
    h->addWidget(edtHeight);
    h->addWidget(lblIn);
    pg->addLayout(h, 2, 1);
    pg->addWidget(label("lblWeight", "Weight"), 2, 2);
    auto *w = new QHBoxLayout;
    w->addWidget(edtWeight);
    w->addWidget(lblLb);
    pg->addLayout(w, 2, 3);
    pg->addWidget(lblBMI, 2, 4);
    pg->addWidget(label("lblTel", "Telephone"), 3, 0);
    pg->addWidget(edtTel, 3, 1);
    pg->addWidget(label("lblAddress", "Address"), 3, 2);
    pg->addWidget(edtAddress, 3, 3, 1, 2);
    pg->addWidget(label("lblErethism", "Allergies"), 4, 0);
    pg->addWidget(meErethism, 4, 1, 1, 4);
    pg->addWidget(label("lblDiag", "Diagnosis"), 5, 0);
    pg->addWidget(meDiag, 5, 1, 1, 4);
    pg->setColumnStretch(3, 1);
    return panel;
}

QLayout *TForm_Patient::buildButtons()
{
    SBtnAdd = named(new QPushButton(QStringLiteral("New"), this), "SBtnAdd");
    auto *SBtnDel = named(new QPushButton(QStringLiteral("Delete"), this), "SBtnDel");
    SBtnOk = named(new QPushButton(QStringLiteral("Save"), this), "SBtnOk");
    auto *SBtnExit = named(new QPushButton(QStringLiteral("Close"), this), "SBtnExit");
    // SBtnOk keeps its design width: the grid columns scale by it.
    for (QPushButton *b : {SBtnAdd, SBtnDel, SBtnOk, SBtnExit}) {
        b->setFixedWidth(kPatientReferenceDesignWidth);
        b->setAutoDefault(false); // Enter in an edit saves nothing by itself
    }
    connect(SBtnAdd, &QPushButton::clicked, this, [this] { guard([this] { SBtnAddClick(); }); });
    connect(SBtnDel, &QPushButton::clicked, this, [this] { guard([this] { SBtnDelClick(); }); });
    connect(SBtnOk, &QPushButton::clicked, this, [this] { guard([this] { SBtnOkClick(); }); });
    connect(SBtnExit, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QGridLayout;
    buttons->addWidget(SBtnAdd, 0, 0);
    buttons->addWidget(SBtnDel, 0, 1);
    buttons->addWidget(SBtnOk, 1, 0);
    buttons->addWidget(SBtnExit, 1, 1);
    return buttons;
}

QLayout *TForm_Patient::buildRecordPanel()
{
    m_infoAll = new QStandardItemModel(0, 5, this);
    DBGrid_InfoAll = named(new QTableView(this), "DBGrid_InfoAll");
    DBGrid_InfoAll->setModel(m_infoAll);
    DBGrid_InfoAll->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_InfoAll->setTabKeyNavigation(false);
    DBGrid_InfoAll->verticalHeader()->hide();
    DBGrid_InfoAll->horizontalHeader()->setHighlightSections(false);
    DBGrid_InfoAll->setColumnHidden(0, true);
    DBGrid_InfoAll->setFixedSize(520, 64);
    auto *record = named(new QLabel(QStringLiteral("Records of the patient"), this), "Panel_Record");
    record->setAlignment(Qt::AlignCenter);
    record->setStyleSheet(QStringLiteral("background: #E8F0FA; padding: 4px;"));
    auto *box = new QVBoxLayout;
    box->addWidget(record);
    box->addWidget(DBGrid_InfoAll);
    return box;
}

void TForm_Patient::FormShow()
{
    ReadParaSettings(m_g);
    const bool inches = m_g.para.paraunit;
    lblIn->setText(inches ? QStringLiteral("in") : QStringLiteral("cm"));
    lblLb->setText(inches ? QStringLiteral("lb") : QStringLiteral("kg"));
    PatientRegisterChanged = false;
    WidgetTextSink sink(this);
    LoadPatientTexts(m_g, sink, SBtnOk->width());
    if (!m_picker)
        DBGrid_pati->setToolTip(QString());
    resetPatientForm();
    if (m_g.SelPatientIndexNo > 0)
        selectIndexNo(m_g.SelPatientIndexNo);
}

void TForm_Patient::clearPanel()
{
    for (QLineEdit *e : {edtID, edtName, edtHeight, edtWeight, edtTel, edtAddress})
        e->clear();
    meErethism->clear();
    meDiag->clear();
    lblBMI->clear();
    cboSex->setCurrentIndex(0);
    const auto file = openLanguageFile(m_g);
    dtpBirth->setFormat(m_g.para.FormatDate,
                        file ? file->text(QStringLiteral("Form_Patient"), QStringLiteral("dateLetters")) : QString());
    // An empty date means no birthday: a patient saved without touching it
    // keeps none, rather than a made-up date.
    dtpBirth->setDate(QDate());
}

QStringList TForm_Patient::panelValues() const
{
    return {edtID->text(),
            edtName->text(),
            QString::number(cboSex->currentIndex()),
            dtpBirth->state() == TypedDate::State::Refused ? QLatin1Char('?') + dtpBirth->text()
                                                           : dtpBirth->date().toString(Qt::ISODate),
            edtHeight->text(),
            edtWeight->text(),
            edtTel->text(),
            edtAddress->text(),
            meErethism->toPlainText(),
            meDiag->toPlainText()};
}

bool TForm_Patient::hasUnsavedEdits() const { return panelValues() != m_shownValues; }

void TForm_Patient::runList(PatientRegister::SearchField field, const QString &text)
{
    m_field = field;
    m_text = text;
    m_pati->setDateFormat(m_g.para.FormatDate);
    m_pati->setInches(m_g.para.paraunit);
    {
        const QSignalBlocker block(DBGrid_pati->selectionModel());
        // The rows are read as the grid comes to them: a search that finds
        // thousands costs about what a screenful does.
        db::PatientListRepository::Listing listing = m_register.listing(field, text, m_order);
        m_pati->setRows(std::move(listing.indexNos),
                        [this, rowids = std::move(listing.rowids)](qsizetype first, qsizetype count) {
                            if (first == 0)
                                return m_register.rowsOf(rowids.mid(first, count)); // the caller tells a failure
                            db::PatientRows rows;
                            guard([&] { rows = m_register.rowsOf(rowids.mid(first, count)); });
                            return rows;
                        });
    }
    for (int c = 0; c < PatientListModel::kColumnCount; ++c)
        DBGrid_pati->setColumnHidden(c, !m_pati->columnShown(c));
    showSortArrow();
    fitColumns();
    if (m_pati->rowCount() > 0) {
        const QSignalBlocker block(DBGrid_pati->selectionModel());
        DBGrid_pati->setCurrentIndex(m_pati->index(0, 0));
    }
    currentRowChanged();
}

void TForm_Patient::showSortArrow()
{
    // The arrow over the column the list is sorted by; none in the list's
    // own order (by Indexno, which the grid does not show).
    int column = -1;
    for (int c = 0; c < PatientListModel::kColumnCount; ++c)
        if (m_pati->columnKey(c).toUpper() == m_order.column.toUpper())
            column = c;
    QHeaderView *header = DBGrid_pati->horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, m_order.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TForm_Patient::fitColumns()
{
    // The design widths where titles and values fit; wider where a language
    // or a value needs more, so nothing is cut.
    for (int c = 0; c < PatientListModel::kColumnCount; ++c) {
        if (DBGrid_pati->isColumnHidden(c))
            continue;
        const int design = DBGrid_pati->columnWidth(c);
        DBGrid_pati->resizeColumnToContents(c); // the title's and the values' widths
        if (DBGrid_pati->columnWidth(c) < design)
            DBGrid_pati->setColumnWidth(c, design);
    }
}

void TForm_Patient::resetPatientForm()
{
    clearPanel();
    m_order = {}; // a new list comes by Indexno, as a title click had not happened
    runList(PatientRegister::SearchField::Name, {});
    SBtnAdd->setEnabled(true);
    {
        const QSignalBlocker block(Edit_value);
        Edit_value->clear();
    }
    // The list holds every patient the search finds: its length is the count.
    m_g.PatientCount = int(m_pati->length());
    lblPatiCntV->setText(QString::number(m_g.PatientCount));
    if (m_g.PatientCount == 0)
        prepareNewPatient();
}

int TForm_Patient::currentIndexNo() const { return m_pati->indexNoAt(DBGrid_pati->currentIndex().row()); }

void TForm_Patient::selectIndexNo(int indexNo)
{
    const int row = m_pati->rowOfIndexNo(indexNo);
    if (row >= 0)
        showRow(row);
}

void TForm_Patient::showRow(int row)
{
    m_pati->fetchThrough(row); // the list reads its rows as the grid comes to them
    DBGrid_pati->setCurrentIndex(m_pati->index(row, 0));
}

void TForm_Patient::currentRowChanged()
{
    edtID->setReadOnly(true);
    edtName->setReadOnly(true);
    m_newIndexNo = 0;
    const int row = DBGrid_pati->currentIndex().row();
    m_infoAll->setRowCount(0);
    if (m_pati->rowCount() == 0 || row < 0) {
        edtID->setReadOnly(false);
        edtName->setReadOnly(false);
        m_shownValues = panelValues();
        return;
    }
    const QVariantMap r = m_pati->rowAt(row);
    lblBMI->clear();
    const double height = r.value(QStringLiteral("Height")).toDouble();
    const double weight = r.value(QStringLiteral("Weight")).toDouble();
    if (height > 0 && weight > 0) {
        double bmi = 0;
        int bmiClass = 0;
        ComputeBmiClass(height, weight, bmi, bmiClass);
        // The decimal sign of the printed page: the system's.
        lblBMI->setText(bmiText(bmi, QLocale().decimalPoint().at(0)));
    }
    const bool inches = m_g.para.paraunit;
    edtHeight->setText(plainText(r.value(inches ? QStringLiteral("Height_in") : QStringLiteral("Height"))));
    edtWeight->setText(plainText(r.value(inches ? QStringLiteral("Weight_in") : QStringLiteral("Weight"))));
    edtID->setText(r.value(QStringLiteral("CaseID")).toString());
    edtName->setText(r.value(QStringLiteral("Name")).toString());
    cboSex->setCurrentIndex(qBound(0, r.value(QStringLiteral("SexIdx")).toInt(), 2));
    const QVariant birth = r.value(QStringLiteral("Birthday"));
    // A patient without a birthday shows none, never the previous row's.
    dtpBirth->setDate(birth.isNull() || birth.toDouble() <= 0 ? QDate() : toQDateTime(birth.toDouble()).date());
    edtTel->setText(r.value(QStringLiteral("Telephone")).toString());
    edtAddress->setText(r.value(QStringLiteral("Address")).toString());
    meErethism->setPlainText(r.value(QStringLiteral("Erethism")).toString());
    meDiag->setPlainText(r.value(QStringLiteral("Diag")).toString());
    const QVariantMap counts = m_register.recordCounts(currentIndexNo());
    if (!counts.isEmpty()) {
        QList<QStandardItem *> items;
        for (const char *col : kInfoColumns)
            items << new QStandardItem(plainText(counts.value(QLatin1String(col))));
        m_infoAll->appendRow(items);
    }
    SBtnAdd->setEnabled(true);
    m_shownValues = panelValues();
}

void TForm_Patient::SBtnSearchClick()
{
    const auto field =
        CBox_qry->currentIndex() == 1 ? PatientRegister::SearchField::CaseID : PatientRegister::SearchField::Name;
    m_order = {};
    runList(field, Edit_value->text());
    m_g.PatientCount = int(m_pati->length());
    lblPatiCntV->setText(QString::number(m_g.PatientCount));
    if (m_g.PatientCount == 0)
        prepareNewPatient(); // the focus stays in the search text
}

void TForm_Patient::SBtnListClick()
{
    Edit_value->clear();
    SBtnSearchClick();
}

void TForm_Patient::SBtnAddClick()
{
    prepareNewPatient();
    // Typing starts with the ID; the focus never stays on a button whose
    // Space would act on the patient the panel no longer shows.
    edtID->setFocus(Qt::OtherFocusReason);
}

void TForm_Patient::prepareNewPatient()
{
    edtID->setReadOnly(false);
    edtName->setReadOnly(false);
    clearPanel();
    m_infoAll->setRowCount(0);
    m_newIndexNo = m_register.nextIndexNo();
    SBtnAdd->setEnabled(false);
    m_shownValues = panelValues();
}

void TForm_Patient::SBtnOkClick() { savePanel(true); }

void TForm_Patient::savePanel(bool askFirst)
{
    PatientEntry e;
    e.caseId = edtID->text();
    e.name = edtName->text();
    e.sexIdx = cboSex->currentIndex();
    dtpBirth->commit();
    e.birthday = dtpBirth->date();
    e.birthdayRefused = dtpBirth->state() == TypedDate::State::Refused;
    e.birthdayForm = dtpBirth->form();
    e.height = edtHeight->text();
    e.weight = edtWeight->text();
    e.telephone = edtTel->text();
    e.address = edtAddress->text();
    e.erethism = meErethism->toPlainText();
    e.diag = meDiag->toPlainText();
    const QString birthCaption = findChild<QLabel *>(QStringLiteral("lblBirth"))->text();
    const PatientCheck check =
        checkPatientEntry(e, m_g.para.paraunit, m_g.texts, birthCaption, m_g.para.FormatDate, QDate::currentDate());
    edtID->setText(check.shown.caseId);
    edtName->setText(check.shown.name);
    edtHeight->setText(check.shown.height);
    edtWeight->setText(check.shown.weight);
    using F = PatientRefusal::Field;
    if (check.refusal.field != F::None) {
        const auto icon = check.refusal.caption == m_g.texts.sysInfo ? platform::IMessages::Icon::Information
                                                                     : platform::IMessages::Icon::Warning;
        m_messages.show(check.refusal.text, check.refusal.caption, icon);
        QWidget *focus[] = {nullptr, edtID, edtName, edtHeight, edtWeight, dtpBirth};
        focus[int(check.refusal.field)]->setFocus();
        return;
    }
    edtTel->setText(check.shown.telephone);
    edtAddress->setText(check.shown.address);
    meErethism->setPlainText(check.shown.erethism);
    meDiag->setPlainText(check.shown.diag);
    if (askFirst) {
        if (!m_messages.askYesNo(m_g.texts.infoConfirm, m_g.texts.sysWarn))
            return;
        if (!m_messages.askYesNo(m_g.texts.infoConfirm2, m_g.texts.sysWarn)) {
            PatientRegisterChanged = true;
            return;
        }
    }
    int saved = currentIndexNo();
    if (m_newIndexNo == 0 && saved > 0) {
        if (m_register.saveExisting(saved, check.record) == PatientRegister::SaveResult::Vanished) {
            const auto file = openLanguageFile(m_g);
            m_messages.warning(file ? file->text(QStringLiteral("Form_Patient"), QStringLiteral("patiGone"))
                                    : QString(),
                               m_g.texts.sysWarn);
            resetPatientForm();
            return;
        }
    } else {
        if (m_register.saveNew(check.record, &saved) == PatientRegister::SaveResult::IdExists) {
            m_messages.warning(m_g.texts.idExist, m_g.texts.sysWarn);
            return;
        }
    }
    resetPatientForm();
    selectIndexNo(saved);
    DBGrid_pati->setFocus();
    PatientRegisterChanged = true;
}

void TForm_Patient::SBtnDelClick()
{
    const int row = DBGrid_pati->currentIndex().row();
    const int indexNo = currentIndexNo();
    const QString name = indexNo > 0 ? m_pati->rowAt(row).value(QStringLiteral("Name")).toString() : QString();
    if (indexNo == 0 || name.isEmpty()) {
        m_messages.information(m_g.texts.noArchive, m_g.texts.sysInfo);
        return;
    }
    const QString caseId = m_pati->rowAt(row).value(QStringLiteral("CaseID")).toString();
    // A bed recording for the patient, or live records waiting to be
    // stored, are said before the question: they go with the patient.
    const PatientRegister::DeleteTies ties = m_register.deleteTies(indexNo, name, caseId);
    QStringList tieLines;
    if (!ties.beds.isEmpty()) {
        QStringList beds;
        for (const int bed : ties.beds)
            beds << QString::number(bed);
        tieLines << m_g.texts.delOnBeds.arg(beds.join(QStringLiteral(", ")));
    }
    if (!ties.liveFiles.isEmpty())
        tieLines << m_g.texts.delLiveRecords.arg(ties.liveFiles.size());
    const QString tiesSaid = tieLines.isEmpty() ? QString() : tieLines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    const QString question = tiesSaid + m_g.texts.delUserWarn1 + QStringLiteral("  ( ")
                             + findChild<QLabel *>(QStringLiteral("lblID"))->text() + QLatin1Char(' ') + caseId
                             + QStringLiteral(" , ") + findChild<QLabel *>(QStringLiteral("lblName"))->text()
                             + QLatin1Char(' ') + name + QStringLiteral(" )  ") + m_g.texts.delUserWarn2;
    if (!m_messages.askToDelete(question, m_g.texts.sysWarn))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    PatientRegisterChanged = true;
    try {
        m_register.deletePatient(indexNo, ties);
    } catch (...) {
        // The row may be gone although its folder could not be removed: the
        // list shows what the database holds before the error is told.
        resetPatientForm();
        throw;
    }
    resetPatientForm();
    if (m_pati->length() > 0) {
        const int next = int(qMin<qsizetype>(row, m_pati->length() - 1));
        m_pati->fetchThrough(next);
        DBGrid_pati->setCurrentIndex(m_pati->index(next, 0));
    }
    if (m_register.startAfreshWhenEmpty())
        resetPatientForm();
}

void TForm_Patient::SBtnExportClick()
{
    if (m_pati->length() == 0)
        return;
    platform::IFileDialogs::Request request;
    request.filter = platform::fileFilterFromClassic(QStringLiteral("*.csv|*.CSV"));
    QString chosen = m_dialogs.saveFile(request);
    if (chosen.isEmpty())
        return;
    const QString stripped = StripTrailing(QStringLiteral(".csv"), chosen);
    const QString path = stripped + QStringLiteral(".csv");
    if (QFileInfo::exists(path)
        && !m_messages.askToDelete(stripped + QStringLiteral(".csv ") + m_g.texts.fExistRep, m_g.texts.sysInfo))
        return;
    tl::StoredFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_pati->csv()) < 0 || !file.commit())
        throw std::runtime_error(("Cannot write " + path).toStdString());
}

void TForm_Patient::titleClick(int column)
{
    const QString key = m_pati->columnKey(column);
    if (key.isEmpty())
        return;
    m_order = sortAfterTitleClick(m_order, key);
    m_currentRow->keepAcross([this] {
        runList(m_field, m_text);
        return true;
    });
}

void TForm_Patient::showEvent(QShowEvent *event)
{
    guard([this] { FormShow(); });
    QDialog::showEvent(event);
}

void TForm_Patient::done(int result)
{
    // Typing is never thrown away unasked: save it, discard it or go back.
    if (isVisible() && hasUnsavedEdits()) {
        const auto file = openLanguageFile(m_g);
        const QString question =
            file ? file->text(QStringLiteral("Form_Patient"), QStringLiteral("unsavedAsk")) : QString();
        switch (m_messages.show(question, m_g.texts.sysWarn, platform::IMessages::Icon::Question,
                                platform::IMessages::Buttons::YesNoCancelDefaultCancel)) {
        case platform::IMessages::Answer::Yes:
            // Yes was the answer to saving: no second question follows.
            guard([this] { savePanel(false); });
            // A refused save keeps the register open on the typing.
            if (hasUnsavedEdits())
                return;
            break;
        case platform::IMessages::Answer::No:
            break;
        default:
            return;
        }
    }
    if (m_onClosed)
        m_onClosed(currentIndexNo());
    QDialog::done(result);
}

void TForm_Patient::keyPressEvent(QKeyEvent *event)
{
    // Enter presses only the button that has the focus. In an edit field it
    // moves on to the next field, in the search text to the list, and on the
    // list it picks the patient in picker mode: it never reloads the list
    // over a patient being typed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        QWidget *focus = focusWidget();
        if (auto *button = qobject_cast<QPushButton *>(focus)) {
            button->click();
        } else if (focus == Edit_value) {
            DBGrid_pati->setFocus(Qt::TabFocusReason);
        } else if (focus == DBGrid_pati) {
            if (m_picker && DBGrid_pati->currentIndex().isValid())
                close();
        } else if (focus && findChild<QGroupBox *>(QStringLiteral("Panel_userEd"))->isAncestorOf(focus)) {
            focusNextChild();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm_Patient::eventFilter(QObject *watched, QEvent *event)
{
    // The keys that move past the rows read so far read what they reach:
    // Down and Page Down the next batch, End and Ctrl+End the rest.
    if (watched == DBGrid_pati && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int row = DBGrid_pati->currentIndex().row();
        const int rowHeight = qMax(1, DBGrid_pati->verticalHeader()->defaultSectionSize());
        const int page = DBGrid_pati->viewport()->height() / rowHeight + 1;
        if (key == Qt::Key_End)
            m_pati->fetchAll();
        else if (key == Qt::Key_Down || key == Qt::Key_PageDown)
            m_pati->fetchThrough(row + page);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tl::core
