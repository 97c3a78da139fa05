/*
 * Feeds the review window's two grids, one straight from a query and one from rows held in memory.
 * The patient model runs a statement, keeps it with its parameters, and on a title click rewrites
 * the ORDER BY and runs it again with the same values. The record model runs no SQL: its owner
 * hands it finished rows and titles. Both keep dates as numbers and turn them into text only when
 * a view asks for display data.
 */
#include "review/reviewwindow/gridmodels.h"

#include "tl/dateformat.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tl::review {

PatientListModel::PatientListModel(db::Database &db, QObject *parent) : QSqlQueryModel(parent), m_db(db)
{
    // Paired with detach in the destructor, which still calls into the database, so the database
    // must outlive the model.
    m_db.attach(this);
}

PatientListModel::~PatientListModel() { m_db.detach(this); }

void PatientListModel::open(const QString &statement, const db::Params &params)
{
    QSqlQuery q(m_db.connection());
    if (!q.prepare(statement))
        db::throwQueryError(q, statement);
    db::bindParams(q, params);
    if (!q.exec())
        db::throwQueryError(q, statement);
    // Kept only once the statement has run: a failing prepare or exec leaves the earlier list and
    // its sort basis untouched.
    m_statement = statement;
    m_params = params;
    setQuery(std::move(q));
    if (lastError().isValid())
        throw db::DbError(lastError().text());
}

// sortStatement flips or resets m_sort, and open then stores the rewritten statement as the basis
// of the next click. Two clicks on Name give ascending, then descending. Before the first open
// there is nothing to sort.
void PatientListModel::sortBy(const QString &field)
{
    if (m_statement.isEmpty() || field.isEmpty())
        return;
    open(sortStatement(m_statement, field, m_sort), m_params);
}

int PatientListModel::columnOf(const QString &field) const { return record().indexOf(field); }

QVariant PatientListModel::field(int row, const QString &name) const
{
    const int c = columnOf(name);
    // rowCount covers only the rows fetched so far, so a row further down gives an invalid value
    // until the list has fetched it.
    if (c < 0 || row < 0 || row >= rowCount())
        return {};
    // The base class is asked directly, so Birthday comes back as the stored number and not as
    // formatted text.
    return QSqlQueryModel::data(index(row, c), Qt::DisplayRole);
}

QVariant PatientListModel::data(const QModelIndex &index, int role) const
{
    const QVariant v = QSqlQueryModel::data(index, role);
    // A NULL birthday stays empty; converted to a number it would become 0 and show as a date.
    if (role == Qt::DisplayRole && index.column() == columnOf(QStringLiteral("Birthday")) && !v.isNull())
        return formatDateTime(m_formatDate, v.toDouble());
    return v;
}

void RecordListModel::setRows(QList<RecordRow> rows)
{
    // The swap sits inside the reset because views drop their indexes there; row counts may differ
    // before and after.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RecordListModel::setTitles(const QStringList &titles)
{
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QString RecordListModel::fieldName(int column)
{
    // The order must follow enum Column, since the column number indexes this array directly.
    static const char *names[] = {"IndexNo", "CureNo", "Start", "Finish", "IDs"};
    return column >= 0 && column < ColumnCount ? QLatin1String(names[column]) : QString();
}

int RecordListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int RecordListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const RecordRow &r = m_rows[index.row()];
    const QString timeFormat = m_formatDate + QStringLiteral(" hh:mm:ss");
    switch (index.column()) {
    case ColIndexNo:
        return r.IndexNo;
    case ColCureNo:
        return r.CureNo;
    case ColStart:
        return formatDateTime(timeFormat, r.Start);
    case ColFinish:
        return formatDateTime(timeFormat, r.Finish);
    case ColIDs:
        return r.IDs;
    default:
        return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A missing or empty title falls back to the field name, so a short title list still leaves
    // each column labelled.
    if (section >= 0 && section < m_titles.size() && !m_titles[section].isEmpty())
        return m_titles[section];
    return fieldName(section);
}

} // namespace tl::review
