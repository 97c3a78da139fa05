#include "core/database/records.h"

#include "core/database/schema.h"

namespace tl::db {

QString recordTableName(RecordTable t)
{
    switch (t) {
    case RecordTable::CureInfo:
        return table::CureInfo;
    case RecordTable::Spo2Dot:
        return table::Spo2Dot;
    case RecordTable::TempDot:
        return table::TempDot;
    case RecordTable::Snuffle:
        return table::Snuffle;
    }
    return table::CureInfo;
}

int RecordRepository::maxCureNo(RecordTable t, int indexNo)
{
    return m_db
        .scalar(QStringLiteral("select Max(CureNo) from %1 where IndexNo=:tmpNo").arg(quoted(recordTableName(t))),
                {{QStringLiteral("tmpNo"), indexNo}})
        .toInt();
}

QList<int> RecordRepository::appendRecords(RecordTable t, int indexNo, const QList<RowValues> &rows)
{
    Transaction tx(m_db);
    int cureNo = maxCureNo(t, indexNo);
    QList<int> numbers;
    QList<RowValues> numbered;
    for (RowValues row : rows) {
        for (auto it = row.begin(); it != row.end();) {
            const bool key = it.key().compare(QLatin1String("CureNo"), Qt::CaseInsensitive) == 0 ||
                             it.key().compare(QLatin1String("IndexNo"), Qt::CaseInsensitive) == 0;
            it = key ? row.erase(it) : std::next(it);
        }
        row.insert(QStringLiteral("CureNo"), ++cureNo);
        row.insert(QStringLiteral("IndexNo"), indexNo);
        numbers.append(cureNo);
        numbered.append(row);
    }
    insertRows(m_db, recordTableName(t), numbered);
    tx.commit();
    return numbers;
}

} // namespace tl::db
