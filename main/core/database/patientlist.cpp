#include "core/database/patientlist.h"

#include "core/database/schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tl::db {
namespace {

QString upperAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return out;
}

QString searchWhere(PatientListRepository::SearchField field, const QString &text, Params &params)
{
    if (text.isEmpty())
        return {};
    params.insert(QStringLiteral("pattern"), likePattern(text));
    const QString column =
        field == PatientListRepository::SearchField::Name ? QStringLiteral("Name") : QStringLiteral("CaseID");
    return QStringLiteral(" where upper(") + column + QStringLiteral(") like :pattern escape '\\'");
}

QList<QVariantMap> allRows(QSqlQuery q)
{
    QList<QVariantMap> out;
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), q.value(i));
        out.append(row);
    }
    return out;
}

} // namespace

QString likePattern(const QString &text)
{
    QString escaped;
    for (QChar c : upperAscii(text)) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

const QStringList &PatientListRepository::sortableColumns()
{
    static const QStringList columns{
        QStringLiteral("CASEID"),   QStringLiteral("NAME"),      QStringLiteral("SEXNAME"),
        QStringLiteral("BIRTHDAY"), QStringLiteral("HEIGHT"),    QStringLiteral("HEIGHT_IN"),
        QStringLiteral("WEIGHT"),   QStringLiteral("WEIGHT_IN"), QStringLiteral("TELEPHONE"),
        QStringLiteral("ADDRESS"),  QStringLiteral("ERETHISM"),  QStringLiteral("DIAG"),
        QStringLiteral("INDEXNO"),
    };
    return columns;
}

QList<QVariantMap> PatientListRepository::list(SearchField field, const QString &text, const Order &order)
{
    Params params;
    const QString where = searchWhere(field, text, params);
    QString column = order.column.toUpper();
    if (!sortableColumns().contains(column))
        column = QStringLiteral("INDEXNO");
    // The column comes from our own list above, never from the caller's text.
    const QString sql = QStringLiteral("select * from ") + table::Patient + where + QStringLiteral(" order by ")
                        + column + (order.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    return allRows(m_db.run(sql, params));
}

int PatientListRepository::count(SearchField field, const QString &text)
{
    Params params;
    const QString where = searchWhere(field, text, params);
    return m_db.scalar(QStringLiteral("select count(*) from ") + table::Patient + where, params).toInt();
}

QVariantMap PatientListRepository::countsRow(int indexNo)
{
    const QList<QVariantMap> found =
        allRows(m_db.run(QStringLiteral("select * from ") + table::InfoAll + QStringLiteral(" where IndexNo=:indexNo"),
                         {{QStringLiteral("indexNo"), indexNo}}));
    return found.isEmpty() ? QVariantMap() : found.first();
}

QVariant PatientListRepository::firstSexName(int sexIdx)
{
    return m_db.scalar(QStringLiteral("select SexName from ") + table::Patient
                           + QStringLiteral(" where SexIdx=:sexIdx order by SexIdx, rowid limit 1"),
                       {{QStringLiteral("sexIdx"), sexIdx}});
}

void PatientListRepository::setSexName(int sexIdx, const QString &sexName)
{
    m_db.exec(QStringLiteral("update ") + table::Patient + QStringLiteral(" set SexName=:sexName where SexIdx=:sexIdx"),
              {{QStringLiteral("sexName"), sexName}, {QStringLiteral("sexIdx"), sexIdx}});
}

void PatientListRepository::emptyAllTables()
{
    Transaction tx(m_db);
    for (const TableDef &t : allTables()) {
        if (m_db.tableExists(t.name))
            m_db.exec(QStringLiteral("delete from ") + quoted(t.name));
    }
    tx.commit();
}

} // namespace tl::db
