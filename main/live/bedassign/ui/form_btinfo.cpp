#include "live/bedassign/ui/form_btinfo.h"

#include "core/grids/ui/currentrow.h"
#include "core/settings/globals.h"
#include "core/texts/bedinfotexts.h"
#include "core/texts/ui/widgettextsink.h"
#include "live/bedassign/bedassignment.h"

#include <tl/platform/desktop.h>
#include <tl/platform/handlerguard.h>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::live {
namespace {

// What a window's frame (its borders and the room a desktop leaves at the
// screen's edges) takes of the screen's width.
constexpr int kFrameAllowance = 16;

} // namespace

TForm_BtInfo::TForm_BtInfo(core::AppGlobals &g, db::Database &db, platform::IMessages &messages, QWidget *parent)
    : QDialog(parent), m_g(g), m_db(db), m_messages(messages)
{
    setObjectName(QStringLiteral("Form_BtInfo"));
    setWindowTitle(QStringLiteral("床位信息"));
    resize(1000, 460);

    m_model = new BedListModel(db, this);
    DBGrid_BT = new QTableView(this);
    DBGrid_BT->setObjectName(QStringLiteral("DBGrid_BT"));
    DBGrid_BT->setModel(m_model);
    DBGrid_BT->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_BT->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_BT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_BT->setTabKeyNavigation(false);
    DBGrid_BT->verticalHeader()->hide();
    // Columns keep their places: a dragged title does not move its column.
    DBGrid_BT->horizontalHeader()->setSectionsMovable(false);
    // Every column is meant to show (the patient's are the last): the last
    // one takes what the grid has left.
    DBGrid_BT->horizontalHeader()->setStretchLastSection(true);
    DBGrid_BT->horizontalHeader()->setSectionsClickable(true);
    DBGrid_BT->viewport()->installEventFilter(this);
    // The wheel and a title click's re-sort move the current bed as the list
    // shows a bed everywhere else.
    m_currentRow = new grids::CurrentRow(DBGrid_BT, {.makeCurrent = [this](int row) { showRow(row); },
                                                     .currentKey = [this] { return currentBed(); },
                                                     .rowOf = [this](int bed) { return m_model->rowOfBed(bed); }});

    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    const auto field = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        return e;
    };

    GBox_userInfo = new QGroupBox(QStringLiteral("用户信息"), this);
    GBox_userInfo->setObjectName(QStringLiteral("GBox_userInfo"));
    lblBed = label("lblBed", QStringLiteral("床位"));
    lblBedV = label("lblBedV", QString());
    lblID = label("lblID", QStringLiteral("病历号"));
    edtID = field("edtID");
    lblName = label("lblName", QStringLiteral("姓名"));
    edtName = field("edtName");
    lblIndexno = label("lblIndexno", QStringLiteral("0"));
    lblIndexno->hide();
    SBtn_User = button("SBtn_User", QStringLiteral("..."));
    SBtn_User->setToolTip(QStringLiteral("Select a User"));
    // Its width is the reference the grid's column widths scale with.
    SBtn_User->setFixedWidth(core::kBtInfoReferenceDesignWidth);
    SBtnSave = button("SBtnSave", QStringLiteral("保存"));
    SBtnDel = button("SBtnDel", QStringLiteral("删除"));
    lblDispay = label("lblDispay", QStringLiteral("显示"));
    cboDisplay = new QComboBox(this);
    cboDisplay->setObjectName(QStringLiteral("cboDisplay"));
    cboDisplay->addItems(displayCountItems());
    lblDispay->setBuddy(cboDisplay);
    SBtn_refresh = button("SBtn_refresh", QStringLiteral("刷新"));
    SBtn_exit = button("SBtn_exit", QStringLiteral("退出"));

    auto *info = new QGridLayout(GBox_userInfo);
    info->addWidget(lblBed, 0, 0);
    info->addWidget(lblBedV, 0, 1);
    info->addWidget(lblID, 1, 0);
    info->addWidget(edtID, 1, 1);
    info->addWidget(lblName, 2, 0);
    info->addWidget(edtName, 2, 1);
    info->addWidget(SBtn_User, 2, 2);
    info->addWidget(lblIndexno, 3, 0);
    auto *infoButtons = new QHBoxLayout;
    infoButtons->addWidget(SBtnSave);
    infoButtons->addWidget(SBtnDel);
    info->addLayout(infoButtons, 4, 0, 1, 3);
    info->setColumnStretch(1, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(GBox_userInfo);
    auto *display = new QHBoxLayout;
    display->addWidget(lblDispay);
    display->addWidget(cboDisplay, 1);
    side->addLayout(display);
    side->addStretch(1);
    side->addWidget(SBtn_refresh);
    side->addWidget(SBtn_exit);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(DBGrid_BT, 1);
    layout->addLayout(side);

    setTabOrder(DBGrid_BT, SBtn_User);
    setTabOrder(SBtn_User, SBtnSave);
    setTabOrder(SBtnSave, SBtnDel);
    setTabOrder(SBtnDel, cboDisplay);
    setTabOrder(cboDisplay, SBtn_refresh);
    setTabOrder(SBtn_refresh, SBtn_exit);
    // The patient fields are read-only: Tab passes over them.
    edtID->setFocusPolicy(Qt::NoFocus);
    edtName->setFocusPolicy(Qt::NoFocus);

    connect(SBtnSave, &QPushButton::clicked, this, [this] { SBtnSaveClick(); });
    connect(SBtnDel, &QPushButton::clicked, this, [this] { SBtnDelClick(); });
    connect(SBtn_User, &QPushButton::clicked, this, [this] { SBtn_UserClick(); });
    connect(SBtn_refresh, &QPushButton::clicked, this, [this] { RefreshBedGrid(); });
    connect(SBtn_exit, &QPushButton::clicked, this, &QDialog::reject);
    // Only the user's choice counts: setting the box at show changes nothing.
    connect(cboDisplay, &QComboBox::activated, this, [this](int index) { cboDisplayChange(index); });
    connect(DBGrid_BT->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { titleClicked(column); });
    connect(DBGrid_BT->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { currentRowChanged(); });
}

TForm_BtInfo::~TForm_BtInfo() = default;

int TForm_BtInfo::showForBed(int bed, int bedsShown)
{
    standOnBed(bed, bedsShown);
    return exec();
}

void TForm_BtInfo::standOnBed(int bed, int bedsShown)
{
    m_selectedBed = bed;
    m_bedsShown = bedsShown;
}

void TForm_BtInfo::applyTexts()
{
    core::WidgetTextSink sink(this);
    core::LoadBtInfoTexts(m_g, sink, SBtn_User->width() > 0 ? SBtn_User->width() : core::kBtInfoReferenceDesignWidth);
    // No title is cut: a column is at least as wide as its title.
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGrid_BT->setColumnWidth(
            c, std::max(DBGrid_BT->columnWidth(c), DBGrid_BT->horizontalHeader()->sectionSizeHint(c)));
}

void TForm_BtInfo::showEvent(QShowEvent *event)
{
    edtID->clear();
    edtName->clear();
    applyTexts();
    const int item = displayCountItems().indexOf(QString::number(m_bedsShown));
    cboDisplay->setCurrentIndex(item);
    m_model->resetOrder();
    RefreshBedGrid();
    widenToColumns();
    m_bedTableChanged = false;
    const int row = m_model->rowOfBed(m_selectedBed);
    if (row >= 0)
        showRow(row);
    DBGrid_BT->setFocus();
    QDialog::showEvent(event);
}

void TForm_BtInfo::widenToColumns()
{
    // The window opens wide enough for every column of the grid beside the
    // patient panel: the patient's columns are the last, and what the list is
    // for.
    QHeaderView *header = DBGrid_BT->horizontalHeader();
    int grid = 2 * DBGrid_BT->frameWidth() + DBGrid_BT->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        int column = std::max(header->sectionSize(c), header->sectionSizeHint(c));
        for (int r = 0; r < m_model->rowCount(); ++r)
            column = std::max(column, DBGrid_BT->sizeHintForIndex(m_model->index(r, c)).width());
        grid += column;
    }
    // The grid takes what the patient panel leaves: the window grows by what
    // the grid lacks at its present width, up to the screen's width less the
    // window's frame. Where the columns need more (long titles, a laptop's
    // screen) they keep their widths and the grid scrolls to them.
    layout()->activate();
    const int lacking = grid - DBGrid_BT->width();
    int wanted = width() + std::max(0, lacking);
    if (m_screen && m_screen->size().width() > 0)
        wanted = std::min(wanted, m_screen->size().width() - kFrameAllowance);
    wanted = std::max(wanted, minimumSizeHint().width());
    if (wanted != width())
        resize(wanted, height());
    layout()->activate();
    // The last column fills what is left only while every column fits.
    DBGrid_BT->horizontalHeader()->setStretchLastSection(grid <= DBGrid_BT->width());
}

void TForm_BtInfo::RefreshBedGrid()
{
    const int row = DBGrid_BT->currentIndex().row();
    try {
        m_model->refresh();
    } catch (const std::exception &) {
        // As at show: the list keeps what it could read.
    }
    // No cell is cut either: a column widens to its longest value (an
    // address, a serial number); the grid scrolls when they pass its width.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int width = DBGrid_BT->columnWidth(c);
        DBGrid_BT->resizeColumnToContents(c);
        DBGrid_BT->setColumnWidth(c, std::max(width, DBGrid_BT->columnWidth(c)));
    }
    showRow(row >= 0 && row < m_model->rowCount() ? row : 0);
    if (showBedPatients)
        showBedPatients();
}

void TForm_BtInfo::showRow(int row)
{
    if (row >= 0 && row < m_model->rowCount()) {
        DBGrid_BT->setCurrentIndex(m_model->index(row, 0));
        DBGrid_BT->selectRow(row);
    }
    currentRowChanged();
}

int TForm_BtInfo::currentBed() const
{
    const int row = DBGrid_BT->currentIndex().row();
    return row >= 0 && row < m_model->beds().size() ? m_model->beds().at(row).bedN : 0;
}

void TForm_BtInfo::currentRowChanged()
{
    const int row = DBGrid_BT->currentIndex().row();
    if (m_model->beds().isEmpty() || row < 0 || row >= m_model->beds().size()) {
        lblBedV->clear();
        return;
    }
    const db::BedListRow &r = m_model->beds().at(row);
    lblBedV->setText(QString::number(r.bedN));
    lblIndexno->setText(QString::number(r.indexNo));
    edtID->setText(r.caseId);
    edtName->setText(r.name);
}

void TForm_BtInfo::patientRegisterClosed(int selPatientIndexNo)
{
    try {
        const ChosenPatient chosen = chosenPatient(m_db, selPatientIndexNo);
        edtID->setText(chosen.caseId);
        edtName->setText(chosen.name);
        lblIndexno->setText(chosen.indexNoText);
    } catch (const std::exception &) {
        edtID->clear();
        edtName->clear();
        lblIndexno->setText(QStringLiteral("0"));
    }
}

void TForm_BtInfo::SBtn_UserClick()
{
    RefreshBedGrid();
    const int row = DBGrid_BT->currentIndex().row();
    m_g.SelPatientIndexNo = row >= 0 && row < m_model->beds().size() ? m_model->beds().at(row).indexNo : 0;
    if (showPatientRegister)
        showPatientRegister();
}

void TForm_BtInfo::SBtnSaveClick()
{
    const int bed = m_model->beds().isEmpty() ? 0 : currentBed();
    AssignOutcome outcome;
    const bool ran = platform::runGuarded(m_messages, m_g.texts.sysWarn, [&] {
        outcome = assignPatient(m_db, bed, lblIndexno->text(), edtID->text(), edtName->text());
    });
    if (!ran)
        return;
    const QString message = assignMessage(outcome, m_g.texts.userInUsed, m_g.texts.userSelOk, lblBed->text());
    if (!message.isEmpty())
        m_messages.information(message, m_g.texts.sysInfo);
    if (outcome.kind == AssignOutcome::Kind::Refused)
        return;
    RefreshBedGrid();
}

void TForm_BtInfo::SBtnDelClick()
{
    if (m_model->beds().isEmpty())
        return;
    const int bed = currentBed();
    if (!m_messages.askToDelete(m_g.texts.userRemove, m_g.texts.sysWarn))
        return;
    platform::runGuarded(m_messages, m_g.texts.sysWarn, [&] { removePatient(m_db, bed); });
    RefreshBedGrid();
}

void TForm_BtInfo::cboDisplayChange(int index)
{
    const auto count = displayCountOf(cboDisplay->itemText(index));
    if (!count)
        return;
    m_bedsShown = *count;
    if (displayCountChanged)
        displayCountChanged(*count);
}

void TForm_BtInfo::titleClicked(int column)
{
    m_currentRow->keepAcross([this, column] {
        try {
            return m_model->sortByColumn(column);
        } catch (const std::exception &) {
            return false;
        }
    });
}

bool TForm_BtInfo::eventFilter(QObject *watched, QEvent *event)
{
    // A bed frame changed the table since the last look: a click on a cell
    // shows it.
    if (watched == DBGrid_BT->viewport() && event->type() == QEvent::MouseButtonRelease && m_bedTableChanged
        && DBGrid_BT->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).isValid()) {
        m_bedTableChanged = false;
        RefreshBedGrid();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tl::live
