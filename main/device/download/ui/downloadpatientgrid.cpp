/*
 * Lists the rows of patient_table in a read-only query model and translates between grid rows and
 * Indexno values. Column numbers are positions in kPatientColumns, which the statement, the hidden
 * columns and the lookups all rely on. open() runs the query and selects the first row; sortBy()
 * goes through it and then finds the earlier patient by Indexno, since row numbers change with the
 * order.
 */
#include "device/download/ui/downloadpatientgrid.h"

#include <tl/dateformat.h>

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QStringList>
#include <QStyledItemDelegate>

namespace tl::downloadui {

namespace {

// The grid's columns in their order, then the row's number.
const char *const kPatientColumns[] = {"CaseID", "Name",      "SexIdx", "SexName",   "Birthday",
                                       "Height", "Height_in", "Weight", "Weight_in", "Indexno"};
// These must follow any change to kPatientColumns, as must the plain numbers in open().
constexpr int kIndexNo = 9;
constexpr int kName = 1;
constexpr int kBirthday = 4;

QString patientStatement(int orderColumn)
{
    QStringList columns;
    for (const char *c : kPatientColumns)
        columns << QLatin1String(c);
    // A column outside the list falls back to Indexno: 4 sorts by Birthday, while -1 or 10 sorts
    // by Indexno. The order clause can thus hold only a name from the list.
    const int order = orderColumn >= 0 && orderColumn < int(std::size(kPatientColumns)) ? orderColumn : kIndexNo;
    return QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from patient_table order By ")
           + QLatin1String(kPatientColumns[order]) + QStringLiteral(" ASC");
}

// The Birthday column in the date format of the settings.
class DateDelegate final : public QStyledItemDelegate
{
public:
    DateDelegate(const QString &format, QObject *parent) : QStyledItemDelegate(parent), m_format(format) { }
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        bool ok = false;
        const double day = value.toDouble(&ok);
        // A value that isn't a number is shown as it is; a number of zero or less gives an empty
        // cell.
        if (!ok)
            return QStyledItemDelegate::displayText(value, locale);
        return day <= 0 ? QString() : formatDateTime(m_format, day);
    }

private:
    QString m_format;
};

} // namespace

DownloadPatientGrid::DownloadPatientGrid(QWidget *parent)
    : QTableView(parent), m_patients(new QSqlQueryModel(this)), m_order(kIndexNo)
{
    setObjectName(QStringLiteral("DBGrid_Pati"));
    setModel(m_patients);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    setTabKeyNavigation(false);
}

void DownloadPatientGrid::open(const QSqlDatabase &connection, const QString &dateFormat, bool inches)
{
    m_patients->setQuery(patientStatement(m_order), connection);
    QAbstractItemDelegate *old = itemDelegateForColumn(kBirthday);
    setItemDelegateForColumn(kBirthday, new DateDelegate(dateFormat, m_patients));
    // The view doesn't delete a delegate it is told to replace, so this does, once the new one is
    // in place. On the first call old is null and nothing happens.
    delete old;
    setColumnHidden(2, true);
    // One column of each pair shows: with inches set, 6 and 8 appear and 5 and 7 are hidden.
    setColumnHidden(5, inches);
    setColumnHidden(7, inches);
    setColumnHidden(6, !inches);
    setColumnHidden(8, !inches);
    // Hidden only from view; currentPatient() still reads it from the model.
    setColumnHidden(kIndexNo, true);
    if (m_patients->rowCount() > 0)
        selectRow(0);
}

void DownloadPatientGrid::sortBy(int column, const QSqlDatabase &connection, const QString &dateFormat, bool inches)
{
    // Must be read before open(), which selects the first row. If the patient is no longer listed,
    // that first row stays chosen.
    const int current = currentPatient();
    m_order = column;
    open(connection, dateFormat, inches);
    chooseIndexNo(current);
}

// With no rows it returns 0 and leaves name untouched; with rows but no current cell it takes the
// first row.
int DownloadPatientGrid::currentPatient(QString *name) const
{
    if (m_patients->rowCount() == 0)
        return 0;
    int row = currentIndex().row();
    if (row < 0)
        row = 0;
    if (name)
        *name = m_patients->index(row, kName).data().toString();
    return m_patients->index(row, kIndexNo).data().toInt();
}

int DownloadPatientGrid::patientCount() const { return m_patients->rowCount(); }

void DownloadPatientGrid::choose(int row)
{
    selectRow(row);
    setCurrentIndex(m_patients->index(row, 0));
}

void DownloadPatientGrid::chooseIndexNo(int indexNo)
{
    for (int r = 0; r < m_patients->rowCount(); ++r)
        if (m_patients->index(r, kIndexNo).data().toInt() == indexNo)
            choose(r);
}

QString DownloadPatientGrid::nameTitle() const { return m_patients->headerData(kName, Qt::Horizontal).toString(); }

} // namespace tl::downloadui
