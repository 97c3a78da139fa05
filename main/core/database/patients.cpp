#include "core/database/patients.h"

#include "core/database/schema.h"

namespace tl::db {

int PatientRepository::nextIndexNo(const NumberTaken &taken)
{
    int n = m_db.scalar(QStringLiteral("select Max(Indexno) from Patient_Table")).toInt() + 1;
    while (taken && taken(n))
        ++n;
    return n;
}

int PatientRepository::addPatient(const RowValues &values, const NumberTaken &taken)
{
    Transaction tx(m_db);
    const int indexNo = nextIndexNo(taken);
    RowValues row = values;
    for (auto it = row.begin(); it != row.end();)
        it = it.key().compare(QLatin1String("Indexno"), Qt::CaseInsensitive) == 0 ? row.erase(it) : std::next(it);
    row.insert(QStringLiteral("Indexno"), indexNo);
    insertRows(m_db, table::Patient, {row});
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
