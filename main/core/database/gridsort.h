#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tl::db {

// The title-click sort of a grid's statement. A click on a column sorts by
// it ascending; a second click on the same column sorts it descending, a
// third ascending again. Only a whole-word "ORDER BY" clause at the end of
// the statement is replaced (a column or a text holding "order" is left
// alone), and the key is one of the grid's own columns, never the caller's
// text: a column outside `columns` gives no statement.
struct GridSortResult {
    QString statement;
    QString key; // upper case, as it stands in the clause
    bool ascending = true;
};
std::optional<GridSortResult> sortByColumn(const QString &statement, const QString &column, const QStringList &columns);

// The statement's own ORDER BY clause at its end ("order by EndTi ASC"),
// found as whole words; empty when it has none.
QString orderByClause(const QString &statement);

// The statement with its ORDER BY clause (when it has one) replaced by
// " Order By <key> Asc" or " Desc". The key is the caller's own column list
// (";" or "," between columns), never outside text.
QString orderedBy(const QString &statement, const QString &key, bool ascending);

} // namespace tl::db
