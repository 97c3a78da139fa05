#pragma once

#include "core/database/database.h"
#include "review/reviewwindow/reviewrepository.h"

#include <QAbstractTableModel>
#include <QSqlQueryModel>

namespace tl::review {

// The patient grid over the database: a lazily fetching query model (the
// first screen of a long list shows at once, the rest is fetched while
// scrolling). Its statement and parameters are kept so that a title click
// re-sorts the same rows. Birthday shows in the date format.
class PatientListModel : public QSqlQueryModel, public db::Attachable
{
public:
    PatientListModel(db::Database &db, QObject *parent = nullptr);
    ~PatientListModel() override;

    // Runs the statement; throws db::DbError.
    void open(const QString &statement, const db::Params &params);
    void sortBy(const QString &field); // title click
    const QString &statement() const { return m_statement; }
    const db::Params &params() const { return m_params; }
    const SortState &sortState() const { return m_sort; }
    int columnOf(const QString &field) const;
    QVariant field(int row, const QString &name) const;
    void setDateFormat(const QString &formatDate) { m_formatDate = formatDate; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void close() override { clear(); }

private:
    db::Database &m_db;
    QString m_statement;
    db::Params m_params;
    SortState m_sort;
    QString m_formatDate = QStringLiteral("yyyy/MM/dd");
};

// The record grid over CureInfo_tmp (one patient's records, a few hundred at
// most): IndexNo, CureNo, Start, Finish, IDs.
class RecordListModel : public QAbstractTableModel
{
public:
    enum Column { ColIndexNo, ColCureNo, ColStart, ColFinish, ColIDs, ColumnCount };
    explicit RecordListModel(QObject *parent = nullptr) : QAbstractTableModel(parent) { }

    void setRows(QList<RecordRow> rows);
    const QList<RecordRow> &rows() const { return m_rows; }
    void setTitles(const QStringList &titles);
    void setDateFormat(const QString &formatDate) { m_formatDate = formatDate; }
    const QString &statement() const { return m_statement; }
    void setStatement(const QString &statement) { m_statement = statement; }
    SortState &sortState() { return m_sort; }
    static QString fieldName(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<RecordRow> m_rows;
    QStringList m_titles;
    QString m_statement = ReviewRepository::recordListStatement();
    SortState m_sort;
    QString m_formatDate = QStringLiteral("yyyy/MM/dd");
};

} // namespace tl::review
