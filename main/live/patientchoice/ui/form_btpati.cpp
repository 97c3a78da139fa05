/*
 * Lets the user pick a patient from a sortable grid, then start a live receive or open the patient
 * register. PatientChoiceList owns the rows and the table model reads them by reference, so each
 * change of the list is followed by a model reset. Both kinds of change, re-read and sort, run
 * inside keepAcross of the CurrentRow helper, which gets the patient's Indexno and not a row
 * number to go by. Results leave through the globals, which are set before one of the show
 * callbacks opens the next window.
 */
#include "live/patientchoice/ui/form_btpati.h"

#include "core/grids/ui/currentrow.h"
#include "core/settings/globals.h"
#include "core/texts/ui/widgettextsink.h"
#include "core/texts/wirelesstexts.h"

#include <tl/dateformat.h>

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::live {

// The patients as the grid shows them: the grid's columns, the birthday in
// the date format of the settings.
class PatientChoiceModel final : public QAbstractTableModel
{
public:
    // Keeps a reference to the list, which must therefore be alive whenever a view asks for data.
    // The titles start as the field names until setHeaderData replaces them.
    PatientChoiceModel(const PatientChoiceList &list, QObject *parent) : QAbstractTableModel(parent), m_list(list)
    {
        for (const QString &c : PatientChoiceList::gridColumns())
            m_titles << c;
    }

    // Call it once the list holds its new rows. A reset makes the view forget its current index,
    // which is why the callers wrap it in keepAcross.
    void reset(const QString &dateFormat)
    {
        beginResetModel();
        m_dateFormat = dateFormat;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A table's cells have no children, so a valid parent gets 0 rows.
        return parent.isValid() ? 0 : int(m_list.rows().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_titles.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Cells are looked up by field name, so the order of columns in the SQL statement does not
        // matter here, and row fields outside gridColumns(), such as Indexno, stay out of the
        // grid.
        const QString key = PatientChoiceList::gridColumns().at(index.column());
        const QVariant v = m_list.rows().at(index.row()).value(key);
        // The birthday is read as a number. Text that is not a number, zero and negative values
        // give an empty cell instead of a date.
        if (key == QLatin1String("Birthday")) {
            bool ok = false;
            const double day = v.toDouble(&ok);
            return ok && day > 0 ? formatDateTime(m_dateFormat, day) : QString();
        }
        return v.isNull() ? QVariant(QString()) : v;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
            return m_titles.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Takes DisplayRole as well as EditRole, Qt's default for this call, so a title can be set
    // with either. Other roles, vertical headers and sections out of range are refused.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size()
            || (role != Qt::EditRole && role != Qt::DisplayRole))
            return false;
        m_titles[section] = value.toString();
        emit headerDataChanged(orientation, section, section);
        return true;
    }

private:
    const PatientChoiceList &m_list;
    QStringList m_titles;
    QString m_dateFormat = QStringLiteral("yyyy-MM-dd");
};

TForm_BTPati::TForm_BTPati(core::AppGlobals &g, db::Database &db, QWidget *parent) : QDialog(parent), m_g(g), m_list(db)
{
    setObjectName(QStringLiteral("Form_BTPati"));
    setWindowTitle(QStringLiteral("选择病人"));
    resize(900, 480);

    m_model = new PatientChoiceModel(m_list, this);
    DBGrid_Pati = new QTableView(this);
    DBGrid_Pati->setObjectName(QStringLiteral("DBGrid_Pati"));
    DBGrid_Pati->setModel(m_model);
    DBGrid_Pati->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_Pati->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_Pati->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid instead of walking through its cells, so the tab order set below can
    // reach the buttons.
    DBGrid_Pati->setTabKeyNavigation(false);
    DBGrid_Pati->verticalHeader()->hide();
    // Columns keep their places: a dragged title does not move its column.
    DBGrid_Pati->horizontalHeader()->setSectionsMovable(false);
    DBGrid_Pati->horizontalHeader()->setSectionsClickable(true);
    // Mouse presses on cells go to the viewport and not to the table view itself, so the filter
    // has to sit there.
    DBGrid_Pati->viewport()->installEventFilter(this);
    // The wheel, a title click's re-sort and a re-read move the current
    // patient as the window shows a patient everywhere else.
    m_currentRow =
        new grids::CurrentRow(DBGrid_Pati, {.makeCurrent = [this](int row) { showRow(row); },
                                            .currentKey = [this] { return currentIndexNo(); },
                                            .rowOf = [this](int indexNo) { return m_list.rowOfIndexNo(indexNo); }});

    // Said on a first start, when the list is empty: where a patient comes from.
    lblNoPatient = new QLabel(QStringLiteral("还没有病人。"), this);
    lblNoPatient->setObjectName(QStringLiteral("lblNoPatient"));
    lblNoPatient->setWordWrap(true);
    lblNoPatient->hide();

    // Stays hidden, yet currentRowChanged() keeps it at the current patient's CaseID.
    lblCaseID = new QLabel(this);
    lblCaseID->setObjectName(QStringLiteral("lblCaseID"));
    lblCaseID->hide();

    BitBtn_file = new QPushButton(QStringLiteral("新建档案"), this);
    BitBtn_file->setObjectName(QStringLiteral("BitBtn_file"));
    BitBtn_file->setMinimumWidth(130);
    BitBtn_Rec = new QPushButton(QStringLiteral("无线接收"), this);
    BitBtn_Rec->setObjectName(QStringLiteral("BitBtn_Rec"));
    BitBtn_Rec->setDefault(true);
    BitBtn_quit = new QPushButton(QStringLiteral("关闭返回"), this);
    BitBtn_quit->setObjectName(QStringLiteral("BitBtn_quit"));
    // A push button in a dialog is auto-default and would take Enter while it has the focus. With
    // that off, Enter goes to the dialog's default button, which RefreshPatientGrid() chooses.
    BitBtn_quit->setAutoDefault(false);
    BitBtn_file->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn_file);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_Rec);
    buttons->addWidget(BitBtn_quit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid_Pati, 1);
    layout->addWidget(lblNoPatient);
    layout->addWidget(lblCaseID);
    layout->addLayout(buttons);

    setTabOrder(DBGrid_Pati, BitBtn_Rec);
    setTabOrder(BitBtn_Rec, BitBtn_file);
    setTabOrder(BitBtn_file, BitBtn_quit);

    connect(BitBtn_Rec, &QPushButton::clicked, this, [this] { BitBtn_RecClick(); });
    connect(BitBtn_file, &QPushButton::clicked, this, [this] { BitBtn_fileClick(); });
    connect(BitBtn_quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid_Pati->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { titleClicked(column); });
    // The flag was set by the first press of the pair: Qt delivers the second as
    // MouseButtonDblClick, which eventFilter() does not look at.
    connect(DBGrid_Pati, &QTableView::doubleClicked, this, [this] {
        if (m_cellClicked)
            BitBtn_fileClick();
    });
    // The selection model belongs to the model set above. Another setModel() call would bring a
    // new one, and this connection would have to be made again.
    connect(DBGrid_Pati->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { currentRowChanged(); });
}

TForm_BTPati::~TForm_BTPati() = default;

void TForm_BTPati::applyTexts()
{
    core::WidgetTextSink sink(this);
    core::LoadBTPatiTexts(m_g, sink,
                          BitBtn_file->width() > 0 ? BitBtn_file->width() : core::kBtPatiReferenceDesignWidth);
    // No title is cut: a column is at least as wide as its title.
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGrid_Pati->setColumnWidth(
            c, std::max(DBGrid_Pati->columnWidth(c), DBGrid_Pati->horizontalHeader()->sectionSizeHint(c)));
}

void TForm_BTPati::RefreshPatientGrid()
{
    m_currentRow->keepAcross([this] {
        // The list is read before the model is reset, because the reset makes the view ask for
        // rows at once.
        m_list.refresh();
        m_model->reset(m_g.para.FormatDate);
        // Set again on each refresh, so a changed unit setting takes effect here: with paraunit
        // true, columns 5 and 7 hide and 6 and 8 show.
        for (int c = 0; c < m_model->columnCount(); ++c)
            DBGrid_Pati->setColumnHidden(c, !PatientChoiceList::columnShown(c, m_g.para.paraunit));
        // Without a patient the register is the way on: the hint says so, and
        // Enter opens the register instead of the receive that cannot run.
        const bool empty = m_list.rows().isEmpty();
        BitBtn_Rec->setEnabled(!empty);
        lblNoPatient->setVisible(empty);
        (empty ? BitBtn_file : BitBtn_Rec)->setDefault(true);
        return true;
    });
}

void TForm_BTPati::showRow(int row)
{
    // A row outside the grid, such as the -1 for an unknown Indexno, moves nothing but still
    // brings the label up to date.
    if (row < 0 || row >= m_model->rowCount()) {
        currentRowChanged();
        return;
    }
    DBGrid_Pati->setCurrentIndex(m_model->index(row, 0));
    DBGrid_Pati->selectRow(row);
    // Setting an index in the same row emits no currentRowChanged signal, so the label is updated
    // directly as well.
    currentRowChanged();
}

// An Indexno that is not in the list leaves the current row where it is.
void TForm_BTPati::locate(int indexNo)
{
    const int row = m_list.rowOfIndexNo(indexNo);
    if (row >= 0)
        showRow(row);
}

// Gives 0 when no row is current, as in an empty grid or right after a model reset.
int TForm_BTPati::currentIndexNo() const
{
    const int row = DBGrid_Pati->currentIndex().row();
    if (row < 0 || row >= m_list.rows().size())
        return 0;
    return m_list.rows().at(row).value(QStringLiteral("Indexno")).toInt();
}

void TForm_BTPati::currentRowChanged()
{
    const int row = DBGrid_Pati->currentIndex().row();
    lblCaseID->setText(row >= 0 && row < m_list.rows().size()
                           ? m_list.rows().at(row).value(QStringLiteral("CaseID")).toString()
                           : QString());
}

void TForm_BTPati::showEvent(QShowEvent *event)
{
    applyTexts();
    // Must come before the search below, which runs over the freshly read rows. With Indexno 3, 7
    // and 5 the row of 7 becomes current, whatever the sort; an empty list yields -1 and just
    // clears the label.
    RefreshPatientGrid();
    // The newest patient (the highest Indexno) is the current one.
    showRow(m_list.rowOfIndexNo([this] {
        int highest = 0;
        for (const QVariantMap &r : m_list.rows())
            highest = std::max(highest, r.value(QStringLiteral("Indexno")).toInt());
        return highest;
    }()));
    // A press from an earlier showing must not count towards a double click in this one.
    m_cellClicked = false;
    if (m_list.rows().isEmpty())
        BitBtn_file->setFocus();
    else
        DBGrid_Pati->setFocus();
    QDialog::showEvent(event);
}

void TForm_BTPati::closeEvent(QCloseEvent *event)
{
    m_g.SelPatientIndexNo = 0;
    QDialog::closeEvent(event);
}

// Both accept() and reject() end here, so the patient selected for the register is cleared
// whichever of them closes the dialog.
void TForm_BTPati::done(int result)
{
    m_g.SelPatientIndexNo = 0;
    QDialog::done(result);
}

void TForm_BTPati::titleClicked(int column)
{
    // Title presses go to the header and bypass the viewport's filter, so the flag of an earlier
    // cell press is cleared here.
    m_cellClicked = false;
    m_currentRow->keepAcross([this, column] {
        // False reports that nothing changed; the model is then not reset and the view keeps its
        // current index.
        if (!m_list.sortByColumn(column))
            return false;
        m_model->reset(m_g.para.FormatDate);
        return true;
    });
}

void TForm_BTPati::BitBtn_RecClick()
{
    const int row = DBGrid_Pati->currentIndex().row();
    // Without a current row there is nobody to receive for: the globals stay untouched and the
    // dialog stays open.
    if (m_list.rows().isEmpty() || row < 0 || row >= m_list.rows().size())
        return;
    const ReceiveChoice choice = chooseReceive(m_list.rows().at(row), m_g.paths.app(QStringLiteral("/dev.ini")));
    // The globals are filled before the display is opened, so its callback already finds the
    // patient, the device and the emptied record. An unset callback is skipped, and the dialog is
    // accepted all the same.
    applyReceiveChoice(m_g, choice);
    const auto &show = choice.view == ReceiveView::SimpleDisplay ? showSimpleDisplay : showLiveWindow;
    if (show)
        show();
    accept();
}

void TForm_BTPati::BitBtn_fileClick()
{
    // Set before the callback runs, so the register can open on this patient; it is 0 when no row
    // is current.
    m_g.SelPatientIndexNo = currentIndexNo();
    if (showPatientRegister)
        showPatientRegister();
}

bool TForm_BTPati::eventFilter(QObject *watched, QEvent *event)
{
    // The event's position is in viewport coordinates, as indexAt() expects. The filter only notes
    // whether a cell was hit and passes the event on, so selection works as usual.
    if (watched == DBGrid_Pati->viewport() && event->type() == QEvent::MouseButtonPress)
        m_cellClicked = DBGrid_Pati->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).isValid();
    return QDialog::eventFilter(watched, event);
}

} // namespace tl::live
