#pragma once

#include "core/database/database.h"
#include "review/reviewwindow/reviewrepository.h"
#include "tl/datetime.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace tl::sleepview {

// One row of the sleep file list (Snuffle_tmp).
struct SleepRow {
    int CureNo = 0;
    int IndexNo = 0;
    TDateTime StartTi = 0;
    TDateTime EndTi = 0;
    QString TFileName;
    bool Snuffle = false;
    int sNum = 0;
    int Intv = 0;
    QString IDs;
    bool SelectSnu = false;
    QString SelectDesc, SnuDesc;
};

// The selected files: how many, and the earliest start and latest end (both
// 0 without a selection).
struct SleepSelection {
    int SleepSelCount = 0;
    TDateTime SleepSelStart = 0;
    TDateTime SleepSelEnd = 0;
};

// The statements of the sleep page over Snuffle_tmp and Snuffle_Table. Every
// value is bound; failures throw db::DbError.
class SleepRepository
{
public:
    explicit SleepRepository(db::Database &db) : m_db(db) { }

    // Snuffle_tmp := the patient's rows of Snuffle_Table, none selected,
    // SnuDesc stYes on snore recordings. One transaction.
    void rebuildSleepList(int indexNo, const QString &stYes);
    int sleepFileCount();
    void setSnoreList(int indexNo, int count);

    static QString listStatement();
    static QString selectionStatement();
    QList<SleepRow> rows(const QString &statement);
    SleepSelection selection();

    // Marks or unmarks a file; false when the row is not there.
    bool setSelected(int indexNo, int cureNo, bool selected, const QString &stYes);

    // Deletes the sleep file (indexNo, cureNo): its files in the patient
    // folder and its rows of both tables. A missing file is skipped; a name
    // that is no plain file name deletes no file.
    review::DeleteResult deleteSleepFile(const QString &dataDir, int indexNo, int cureNo);

    // The file a time belongs to: the last one of the patient starting at or
    // before t, else the first; 0 for none.
    int cureNoAt(int indexNo, TDateTime t);

private:
    db::Database &m_db;
};

// The two grids of the sleep page: No., Start, End, selected, snore, seconds,
// device ID (the first three always at 0 to 2).
class SleepListModel : public QAbstractTableModel
{
public:
    enum Column { ColCureNo, ColStartTi, ColEndTi, ColSelectDesc, ColSnuDesc, ColsNum, ColIDs, ColumnCount };
    explicit SleepListModel(QString statement, QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_statement(std::move(statement))
    { }

    void setRows(QList<SleepRow> rows);
    const QList<SleepRow> &rows() const { return m_rows; }
    void setTitles(const QStringList &titles);
    void setDateFormat(const QString &formatDate) { m_formatDate = formatDate; }
    const QString &statement() const { return m_statement; }
    // Title click: the same routine for both grids.
    void sortByColumn(int column);
    static QString fieldName(int column);
    int rowOf(int cureNo) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<SleepRow> m_rows;
    QStringList m_titles;
    QString m_statement;
    review::SortState m_sort;
    QString m_formatDate = QStringLiteral("yyyy/MM/dd");
};

} // namespace tl::sleepview
