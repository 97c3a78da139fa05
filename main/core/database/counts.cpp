/*
 * Keeps a stored count per patient of the rows in four record tables, and removes a patient across
 * the tables. One list pairs each count column with its record table, and the same count query
 * built from it fills a row, checks it against the real rows and recounts a single column. Whole
 * rows are replaced by delete and insert, single columns are updated in place. Each writing
 * routine wraps its statements in a Transaction, a savepoint when the caller already has one open,
 * so a DbError halfway undoes that routine's changes.
 */
#include "core/database/counts.h"

#include "core/database/patients.h"

#include "core/database/schema.h"

#include <QSqlQuery>

namespace tl::db {

namespace {

struct CountColumn {
    const char *column;
    const QString &table;
};

// Every column and the table it counts, in the order of the count queries.
const CountColumn kCounts[] = {
    {"Spo2List", table::CureInfo},
    {"Spo2Dot", table::Spo2Dot},
    {"TempDot", table::TempDot},
    {"SnoreList", table::Snuffle},
};

// `key` is pasted in as SQL text, so it must be a column reference such as p.Indexno or a
// placeholder such as :indno, never a value.
QString countQuery(const CountColumn &c, const QString &key)
{
    return QStringLiteral("select count(*) from %1 where IndexNo=%2").arg(quoted(c.table), key);
}

// `from` must start with a space and supply a source named p with an Indexno column. The column
// list is written out here, so it has to follow the order of kCounts.
QString insertCountsSql(const QString &from)
{
    QStringList counts;
    for (const CountColumn &c : kCounts)
        counts.append(QLatin1Char('(') + countQuery(c, QStringLiteral("p.Indexno")) + QLatin1Char(')'));
    return QStringLiteral("insert into %1 (IndexNo, Spo2List, Spo2Dot, TempDot, SnoreList) select p.Indexno, ")
               .arg(quoted(table::InfoAll))
           + counts.join(QStringLiteral(", ")) + from;
}

} // namespace

void RecordCountRepository::rebuildAll()
{
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("delete from ") + quoted(table::InfoAll));
    // One row per patient row, in the table's order; each count is an index
    // range of the record table.
    m_db.exec(insertCountsSql(QStringLiteral(" from %1 p order by p.rowid").arg(quoted(table::Patient))));
    tx.commit();
}

QList<int> RecordCountRepository::patientsWithStaleCounts()
{
    QStringList differs;
    for (const CountColumn &c : kCounts) {
        const QString counted = QLatin1Char('(') + countQuery(c, QStringLiteral("i.IndexNo")) + QLatin1Char(')');
        // A null count falls back to the real one and so equals it: with 7 rows, a stored 5 is
        // stale (5 <> 7), a null is not (7 <> 7).
        differs.append(QStringLiteral("ifnull(i.%1, %2) <> %2").arg(quoted(QLatin1String(c.column)), counted));
    }
    QSqlQuery q = m_db.run(QStringLiteral("select distinct i.IndexNo from %1 i where ").arg(quoted(table::InfoAll))
                           + differs.join(QStringLiteral(" or ")));
    QList<int> stale;
    while (q.next())
        stale << q.value(0).toInt();
    q.finish();
    return stale;
}

void RecordCountRepository::refresh(int indexNo)
{
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("delete from %1 where indexNo=:ind_no").arg(quoted(table::InfoAll)),
              {{QStringLiteral("ind_no"), indexNo}});
    // The one-row subselect stands in for the patient table, so the row is made even for a number
    // with no patient row.
    m_db.exec(insertCountsSql(QStringLiteral(" from (select :indno as Indexno) p")),
              {{QStringLiteral("indno"), indexNo}});
    tx.commit();
}

void RecordCountRepository::updateColumn(int indexNo, const QString &column)
{
    Transaction tx(m_db);
    const Params key{{QStringLiteral("indno"), indexNo}};
    const QString infoAll = quoted(table::InfoAll);
    if (m_db.scalar(QStringLiteral("select count(*) from %1 where IndexNo=:indno").arg(infoAll), key).toInt() == 0)
        m_db.exec(QStringLiteral("insert into %1 (IndexNo) values (:indno)").arg(infoAll), key);
    for (const CountColumn &c : kCounts) {
        if (column.compare(QLatin1String(c.column), Qt::CaseInsensitive) != 0)
            continue;
        const int count = m_db.scalar(countQuery(c, QStringLiteral(":indno")), key).toInt();
        // The column name comes from kCounts, so the caller's text never enters the statement.
        m_db.exec(
            QStringLiteral("update %1 set %2=:cnt where IndexNo=:indno").arg(infoAll, quoted(QLatin1String(c.column))),
            {{QStringLiteral("cnt"), count}, {QStringLiteral("indno"), indexNo}});
        break;
    }
    tx.commit();
}

void RecordCountRepository::addToColumn(int indexNo, const QString &column, int added)
{
    for (const CountColumn &c : kCounts) {
        if (column.compare(QLatin1String(c.column), Qt::CaseInsensitive) != 0)
            continue;
        Transaction tx(m_db);
        const Params key{{QStringLiteral("indno"), indexNo}};
        const QString infoAll = quoted(table::InfoAll);
        if (m_db.scalar(QStringLiteral("select count(*) from %1 where IndexNo=:indno").arg(infoAll), key).toInt()
            == 0) {
            // The recount already includes the rows just appended, so `added` is not applied: 40
            // rows plus 3 new ones count as 43, and adding again would give 46.
            updateColumn(indexNo, column);
        } else {
            m_db.exec(QStringLiteral("update %1 set %2=coalesce(%2, 0)+:added where IndexNo=:indno")
                          .arg(infoAll, quoted(QLatin1String(c.column))),
                      {{QStringLiteral("added"), added}, {QStringLiteral("indno"), indexNo}});
        }
        tx.commit();
        return;
    }
}

bool RecordCountRepository::patientHasRows(int indexNo)
{
    // Stops at the first table with a row; a leftover count row alone does not make the answer
    // true.
    for (const QString *t : {&table::Patient, &table::CureInfo, &table::Spo2Dot, &table::TempDot, &table::Snuffle}) {
        if (m_db.scalar(QStringLiteral("select count(*) from %1 where IndexNo=:n").arg(quoted(*t)),
                        {{QStringLiteral("n"), indexNo}})
                .toInt()
            > 0)
            return true;
    }
    return false;
}

void RecordCountRepository::deletePatient(int indexNo)
{
    // One transaction spans all the tables, so a failing statement leaves no patient half deleted.
    Transaction tx(m_db);
    // The number stays given: a later patient never takes it over.
    PatientRepository(m_db).markIndexNoGiven(indexNo);
    for (const QString *t : {&table::CureInfo, &table::Spo2Dot, &table::TempDot, &table::Snuffle, &table::InfoAll,
                             &table::LiveStored, &table::Patient})
        m_db.exec(QStringLiteral("delete from %1 where IndexNo=:In_no").arg(quoted(*t)),
                  {{QStringLiteral("In_no"), indexNo}});
    // No bed records for the patient any longer.
    m_db.exec(QStringLiteral("update %1 set IndexNo=0, CaseID='', Name='' where IndexNo=:In_no").arg(quoted(table::BT)),
              {{QStringLiteral("In_no"), indexNo}});
    tx.commit();
}

} // namespace tl::db
