#include "core/database/gridsort.h"

#include <QRegularExpression>

namespace tl::db {
namespace {

// The last "ORDER BY" standing as words of its own, with the clause after it
// up to the end of the statement. Columns may be quoted as [Name] or "Name".
const QRegularExpression &orderClause()
{
    static const QRegularExpression re(
        QStringLiteral(
            R"re(\border\s+by\s+((?:[A-Za-z0-9_]+|\[[^\]\[]+\]|"[^"]+")(?:\s*,\s*(?:[A-Za-z0-9_]+|\[[^\]\[]+\]|"[^"]+"))*))re"
            R"re((?:\s+(asc|desc))?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString headBeforeClause(const QString &statement, const QRegularExpressionMatch &m)
{
    QString head = m.hasMatch() ? statement.left(m.capturedStart()) : statement;
    // Trailing blanks of the cut would pile up, one more with every click.
    while (head.endsWith(QLatin1Char(' ')))
        head.chop(1);
    return head;
}

// The clause's columns as a key: upper case, without quotes or blanks.
QString keyOf(const QString &columns)
{
    QString key = columns.toUpper();
    key.remove(QLatin1Char(' '));
    key.remove(QLatin1Char('['));
    key.remove(QLatin1Char(']'));
    key.remove(QLatin1Char('"'));
    return key;
}

} // namespace

QString orderByClause(const QString &statement)
{
    const QRegularExpressionMatch m = orderClause().match(statement);
    return m.hasMatch() ? m.captured(0).trimmed() : QString();
}

QString orderedBy(const QString &statement, const QString &key, bool ascending)
{
    QString k = key.toUpper();
    k.replace(QLatin1Char(';'), QLatin1Char(','));
    return headBeforeClause(statement, orderClause().match(statement)) + QStringLiteral(" Order By ") + k
           + (ascending ? QStringLiteral(" Asc") : QStringLiteral(" Desc"));
}

std::optional<GridSortResult> sortByColumn(const QString &statement, const QString &column, const QStringList &columns)
{
    QString key;
    for (const QString &c : columns)
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            key = c.toUpper();
    if (key.isEmpty())
        return std::nullopt;
    key.replace(QLatin1Char(';'), QLatin1Char(','));

    bool ascending = true;
    const QRegularExpressionMatch m = orderClause().match(statement);
    if (m.hasMatch()) {
        const bool wasDescending = m.captured(2).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
        if (keyOf(m.captured(1)) == key && !wasDescending)
            ascending = false;
    }
    GridSortResult r;
    r.key = key;
    r.ascending = ascending;
    r.statement = orderedBy(statement, key, ascending);
    return r;
}

} // namespace tl::db
