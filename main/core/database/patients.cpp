/*
 * Numbers new patients, inserts them, checks for an existing CaseID and runs the register's search
 * over Patient_Table. Numbering takes the higher of the table's largest Indexno and a separately
 * stored mark, so addPatient reads, inserts and raises the mark inside one transaction. The list
 * and its count build their condition through searchWhere, so both select the same rows for the
 * same text.
 */
#include "core/database/patients.h"

#include "core/database/schema.h"

namespace tl::db {

int PatientRepository::highestIndexNoGiven()
{
    // Max over an empty table is null, which toInt turns into 0, so numbering starts at 1.
    const int inRows = m_db.scalar(QStringLiteral("select Max(Indexno) from Patient_Table")).toInt();
    // A file opened only for reading may predate the mark.
    if (!m_db.tableExists(table::PatientNo))
        return inRows;
    return qMax(inRows,
                m_db.scalar(QStringLiteral("select Max(LastIndexNo) from %1").arg(quoted(table::PatientNo))).toInt());
}

void PatientRepository::markIndexNoGiven(int indexNo)
{
    const QString mark = quoted(table::PatientNo);
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("insert into %1 (LastIndexNo) select :n where not exists (select 1 from %1)").arg(mark),
              {{QStringLiteral("n"), indexNo}});
    // Only a lower mark changes: with 9 stored, 7 leaves 9 and 12 makes it 12. After the insert
    // above this matches nothing.
    m_db.exec(QStringLiteral("update %1 set LastIndexNo=:n where LastIndexNo<:n").arg(mark),
              {{QStringLiteral("n"), indexNo}});
    tx.commit();
}

int PatientRepository::nextIndexNo(const NumberTaken &taken)
{
    int n = highestIndexNoGiven() + 1;
    // With 9 the highest given and 10 and 11 taken, this stops at 12. An empty function skips the
    // check.
    while (taken && taken(n))
        ++n;
    return n;
}

int PatientRepository::addPatient(const RowValues &values, const NumberTaken &taken)
{
    Transaction tx(m_db);
    const int indexNo = nextIndexNo(taken);
    RowValues row = values;
    // Keys differing only in case name the same column, so every spelling goes before the computed
    // number is inserted.
    for (auto it = row.begin(); it != row.end();)
        it = it.key().compare(QLatin1String("Indexno"), Qt::CaseInsensitive) == 0 ? row.erase(it) : std::next(it);
    row.insert(QStringLiteral("Indexno"), indexNo);
    insertRows(m_db, table::Patient, {row});
    markIndexNoGiven(indexNo);
    tx.commit();
    return indexNo;
}

bool PatientRepository::caseIdExists(const QString &caseId)
{
    return !m_db.scalar(QStringLiteral("select 1 from Patient_Table where CaseID=:id limit 1"),
                        {{QStringLiteral("id"), caseId}})
                .isNull();
}

QString PatientRepository::searchWhere(SearchField field, const QString &text, Params &params) const
{
    // No parameter is added here, matching a statement without :pat.
    if (text.isEmpty())
        return {};
    // LIKE folds A-Z only, as the register's search expects.
    params.insert(QStringLiteral("pat"), QLatin1Char('%') + text + QLatin1Char('%'));
    return field == SearchField::Name ? QStringLiteral(" where Name like :pat")
                                      : QStringLiteral(" where CaseID like :pat");
}

void PatientRepository::openSearch(DbQuery &query, SearchField field, const QString &text)
{
    Params params;
    const QString where = searchWhere(field, text, params);
    // "+Indexno" sorts the rows found instead of walking the whole Indexno
    // index and fetching every row by it: a search finds few rows.
    query.open(
        QStringLiteral("select * from Patient_Table") + where
            + (where.isEmpty() ? QStringLiteral(" order by Indexno ASC") : QStringLiteral(" order by +Indexno ASC")),
        params);
}

int PatientRepository::countSearch(SearchField field, const QString &text)
{
    Params params;
    const QString where = searchWhere(field, text, params);
    return m_db.scalar(QStringLiteral("select count(*) from Patient_Table") + where, params).toInt();
}

} // namespace tl::db
