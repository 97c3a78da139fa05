/*
 * Backs the bed list with a grid model, and with free functions that check, store and describe the
 * binding of a patient to a bed. The model holds a statement and the rows last read with it; a
 * title click replaces the statement and reads again, so the order comes from the query and not
 * from sorting m_rows. assignPatient and removePatient write to the database without touching the
 * model, so the grid shows their effect after the next refresh. assignMessage turns the outcome of
 * a save into text.
 */
#include "live/bedassign/bedassignment.h"

#include "core/database/gridsort.h"

namespace tl::live {

using db::BedPatientRepository;

// No rows are read here: the model is empty until the first refresh or successful sort.
BedListModel::BedListModel(db::Database &db, QObject *parent)
    : QAbstractTableModel(parent), m_db(db), m_statement(BedPatientRepository::listStatement()),
      m_titles(BedPatientRepository::gridColumns())
{ }

void BedListModel::refresh()
{
    // The reset makes attached views drop their indexes, and with them the current row; rowOfBed
    // finds a bed again afterwards.
    beginResetModel();
    m_rows = BedPatientRepository(m_db).list(m_statement);
    endResetModel();
}

void BedListModel::resetOrder() { m_statement = BedPatientRepository::listStatement(); }

bool BedListModel::sortByColumn(int column)
{
    const QStringList &columns = BedPatientRepository::gridColumns();
    if (column < 0 || column >= columns.size())
        return false;
    // The current statement goes in because it carries the present order, which a second click on
    // the column has to turn. On failure statement and rows stay as they were.
    const auto sorted = db::sortByColumn(m_statement, columns.at(column), columns);
    if (!sorted)
        return false;
    m_statement = sorted->statement;
    refresh();
    return true;
}

int BedListModel::rowOfBed(int bed) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].bedN == bed)
            return i;
    return -1;
}

int BedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int BedListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_titles.size()); }

QVariant BedListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const db::BedListRow &r = m_rows.at(index.row());
    // The case numbers must follow the order of gridColumns(), which titles and sorting go by; a
    // column without a case shows empty cells.
    switch (index.column()) {
    case 0:
        return r.bedN;
    case 1:
        return r.devName;
    case 2:
        return r.verS;
    case 3:
        return r.verH;
    case 4:
        return r.address;
    case 5:
        return r.portN;
    case 6:
        return r.productId;
    case 7:
        return r.serialN;
    case 8:
        return r.connectDesc;
    case 9:
        return r.caseId;
    case 10:
        return r.name;
    default:
        return {};
    }
}

QVariant BedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool BedListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size()
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Only the shown title changes. sortByColumn takes its names from gridColumns(), so a
    // translated title still sorts.
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

AssignOutcome assignPatient(db::Database &db, int bed, const QString &indexNoText, const QString &caseId,
                            const QString &name)
{
    bool ok = false;
    // Text that overflows an int also counts as 0, and like -1 it stops at the check below, before
    // the database is touched.
    int patient = indexNoText.trimmed().toInt(&ok);
    if (!ok)
        patient = 0;
    AssignOutcome out;
    if (bed <= 0 || patient <= 0)
        return out;
    BedPatientRepository beds(db);
    // Opened before the lookup, so that check and write form one unit; a refusal leaves before
    // anything is written.
    db::Transaction tr(db);
    if (const int other = beds.connectedBedHoldingPatient(patient, bed)) {
        out.kind = AssignOutcome::Kind::Refused;
        out.otherBed = other;
        return out;
    }
    out.rows = beds.assign(bed, patient, caseId, name);
    tr.commit();
    out.kind = AssignOutcome::Kind::Stored;
    return out;
}

int removePatient(db::Database &db, int bed) { return BedPatientRepository(db).clearPatient(bed); }

QString assignMessage(const AssignOutcome &outcome, const QString &userInUsed, const QString &userSelOk,
                      const QString &bedCaption)
{
    switch (outcome.kind) {
    case AssignOutcome::Kind::Refused:
        return userInUsed + QStringLiteral(" ( ") + bedCaption + QLatin1Char(' ') + QString::number(outcome.otherBed)
               + QStringLiteral(" ) !");
    case AssignOutcome::Kind::Stored:
        if (outcome.rows == 1)
            return userSelOk;
        if (outcome.rows > 1)
            return userSelOk + QStringLiteral(" (") + QString::number(outcome.rows) + QLatin1Char(')');
        // With 0 rows the bed was not found, so the save stays silent instead of reporting
        // success.
        return {};
    case AssignOutcome::Kind::Nothing:
        break;
    }
    return {};
}

const QStringList &displayCountItems()
{
    static const QStringList items{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8")};
    return items;
}

std::optional<int> displayCountOf(const QString &text)
{
    // Compared as text, so "06" is refused although it would parse; after a match toInt cannot
    // fail.
    if (!displayCountItems().contains(text.trimmed()))
        return std::nullopt;
    return text.trimmed().toInt();
}

ChosenPatient chosenPatient(db::Database &db, int selPatientIndexNo)
{
    ChosenPatient c;
    c.indexNoText = QString::number(selPatientIndexNo);
    if (selPatientIndexNo < 1)
        return c;
    if (const auto p = BedPatientRepository(db).patient(selPatientIndexNo)) {
        c.caseId = p->caseId;
        c.name = p->name;
    } else {
        // With 0 in place of the missing patient's number, a following assignPatient stores
        // nothing.
        c.indexNoText = QStringLiteral("0");
    }
    return c;
}

} // namespace tl::live
