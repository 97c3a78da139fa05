#pragma once

// The sleep event list without a window: the apnea and hypopnea rows the last
// sleep analysis stored, their one column table (shared by the grid, the
// title-click sort and the CSV export), and the export itself.

#include "core/database/database.h"
#include "review/reviewwindow/reviewrepository.h"
#include "tl/datetime.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <span>

namespace tl::platform {
class IFileDialogs;
class IMessages;
} // namespace tl::platform

namespace tl::snuevent {

// How a column shows and exports its field.
enum class ColumnKind {
    Plain,    // the stored value as text; null is empty
    DateTime, // FormatDate + " hh:mm:ss"
    Time,     // a time of day "hh:mm:ss"
};

struct SnuEventColumn {
    const char *field; // the SnuEvent_Table field: also the only sort keys there are
    ColumnKind kind;
    int baseWidth; // at the design width of the export button
};
inline constexpr int kSnuEventColumnCount = 11;
std::span<const SnuEventColumn> snuEventColumns();
// The column's index for a field name (case ignored); -1 when none.
int snuEventColumnOf(const QString &field);

// "select * from SnuEvent_Table order by ItemNo".
QString snuEventListStatement();
// The statement after a title click on `field`: the old statement upper-cased
// and cut before its ORDER clause, then " Order By <FIELD> Asc" or " Desc"
// (a second click on the same column reverses the order). Empty for a field
// that is no column of the list, so nothing else ever reaches the SQL text.
QString snuEventSortStatement(const QString &statement, const QString &field, review::SortState &state);

// Reads the rows of a list statement, one value per column in column order.
class SnuEventRepository
{
public:
    explicit SnuEventRepository(db::Database &db) : m_db(db) { }
    // Throws db::DbError.
    QList<QVariantList> rows(const QString &statement);

private:
    db::Database &m_db;
};

// The event grid: rows in the order of the current statement.
class SnuEventListModel : public QAbstractTableModel
{
public:
    explicit SnuEventListModel(db::Database &db, QObject *parent = nullptr);

    // Runs the list statement (ordered by ItemNo); throws db::DbError.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Title click: re-reads the rows sorted by the column. Nothing when the
    // list is closed. Throws db::DbError.
    void sortByColumn(int column);
    const QString &statement() const { return m_statement; }

    void setDateFormat(const QString &FormatDate);
    void setTitles(const QStringList &titles);
    // The event's start; 0 outside the list.
    MsTime startAt(int row) const;
    // The cell as the grid shows it.
    QString text(int row, int column) const;
    // The cell as the export writes it: a date-time or time above 0 as a
    // blank and its text, else nothing; other fields as shown.
    QString exportText(int row, int column) const;
    // The export: "# " and every title followed by ",", a blank line, then
    // every row's values each followed by ","; CR LF line ends.
    QByteArray csv() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void load(const QString &statement);

    SnuEventRepository m_repository;
    QList<QVariantList> m_rows;
    QStringList m_titles;
    QString m_statement;
    review::SortState m_sort;
    QString m_formatDate = QStringLiteral("yyyy/MM/dd");
    bool m_open = false;
};

struct SnuEventExportTexts {
    QString sysInfo, sysWarn, fExistRep;
    QString writeFail; // a file that cannot be written; its name follows
};

// The list's export button. Asks for a name ("*.csv"; the dialog proposes
// the last name chosen, kept in `lastName` without its ".csv"), asks before
// replacing an existing file, and writes the file under a temporary name
// first. False when nothing was written.
bool exportSnuEvents(const SnuEventListModel &model, const SnuEventExportTexts &texts, platform::IFileDialogs &dialogs,
                     platform::IMessages &messages, QString &lastName);

// The window's top edge: the main window's height minus its own and 20
// pixels more, never above the screen's top.
int snuEventWindowTop(int mainWindowHeight, int ownHeight);

} // namespace tl::snuevent
