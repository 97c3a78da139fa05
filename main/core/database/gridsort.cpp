#include "core/database/gridsort.h"

#include <QRegularExpression>

namespace tl::db {
namespace {

// The last "ORDER BY" standing as words of its own, with the clause after it.
const QRegularExpression &orderClause()
{
    static const QRegularExpression re(QStringLiteral(R"re(\border\s+by\s+([A-Za-z0-9_]+(?:\s*,\s*[A-Za-z0-9_]+)*))re"
                                                      R"re((?:\s+(asc|desc))?\s*$)re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

std::optional<GridSortResult> sortByColumn(const QString &statement, const QString &column, const QStringList &columns)
{
    QString key;
    for (const QString &c : columns)
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            key = c.toUpper();
    if (key.isEmpty())
        return std::nullopt;
    key.replace(QLatin1Char(';'), QLatin1Char(','));

    QString head = statement;
    bool ascending = true;
    const QRegularExpressionMatch m = orderClause().match(statement);
    if (m.hasMatch()) {
        head = statement.left(m.capturedStart());
        QString current = m.captured(1).toUpper();
        current.remove(QLatin1Char(' '));
        const bool wasDescending = m.captured(2).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
        if (current == key && !wasDescending)
            ascending = false;
    }
    while (head.endsWith(QLatin1Char(' ')))
        head.chop(1);
    GridSortResult r;
    r.key = key;
    r.ascending = ascending;
    r.statement =
        head + QStringLiteral(" Order By ") + key + (ascending ? QStringLiteral(" Asc") : QStringLiteral(" Desc"));
    return r;
}

} // namespace tl::db
