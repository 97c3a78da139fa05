/*
 * Numbers and stores patients' records, looks up whether a record or file name is already stored,
 * and keeps the ticks of the download list. The record table is chosen by an enum value that
 * recordTableName() turns into the name put into the statement, while the values are bound as
 * parameters. Changes of several rows run in one transaction, so they take effect together or not
 * at all.
 */
#include "core/database/records.h"

#include "core/database/schema.h"

#include <QSqlQuery>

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
    // The switch names every enumerator, so only a value outside the enum gets here.
    return table::CureInfo;
}

int RecordRepository::maxCureNo(RecordTable t, int indexNo)
{
    // Max over no rows is NULL, which toInt() turns into 0, so a patient's first record becomes
    // number 1.
    return m_db
        .scalar(QStringLiteral("select Max(CureNo) from %1 where IndexNo=:tmpNo").arg(quoted(recordTableName(t))),
                {{QStringLiteral("tmpNo"), indexNo}})
        .toInt();
}

QList<int> RecordRepository::appendRecords(RecordTable t, int indexNo, const QList<RowValues> &rows)
{
    // The largest number is read inside the transaction that inserts the rows. If it is 3, two
    // rows get 4 and 5.
    Transaction tx(m_db);
    int cureNo = maxCureNo(t, indexNo);
    QList<int> numbers;
    QList<RowValues> numbered;
    for (RowValues row : rows) {
        // Names are compared in any case, as a caller's "indexno" would otherwise stay beside the
        // "IndexNo" set below and name the column twice.
        for (auto it = row.begin(); it != row.end();) {
            const bool key = it.key().compare(QLatin1String("CureNo"), Qt::CaseInsensitive) == 0
                             || it.key().compare(QLatin1String("IndexNo"), Qt::CaseInsensitive) == 0;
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

namespace {

// Two stored times are the same when they are within half a millisecond.
constexpr double kSameTime = 0.5 / 86'400'000.0;

// Times count in days, hence the division by the milliseconds of a day. BETWEEN includes both ends
// of the window.
Params timeWindow(int indexNo, double t)
{
    return {{QStringLiteral("n"), indexNo},
            {QStringLiteral("lo"), t - kSameTime},
            {QStringLiteral("hi"), t + kSameTime}};
}

} // namespace

bool RecordRepository::hasContinuousRecordAt(int indexNo, double start)
{
    return m_db.scalar(QStringLiteral("select count(*) from %1 where IndexNo=:n and Start between :lo and :hi")
                           .arg(quoted(table::CureInfo)),
                       timeWindow(indexNo, start))
               .toInt()
           > 0;
}

bool RecordRepository::hasSleepRecordAt(int indexNo, double start, bool snore)
{
    Params p = timeWindow(indexNo, start);
    p.insert(QStringLiteral("s"), snore ? 1 : 0);
    return m_db.scalar(QStringLiteral("select count(*) from %1 where IndexNo=:n and StartTi between :lo and :hi "
                                      "and Snuffle=:s")
                           .arg(quoted(table::Snuffle)),
                       p)
               .toInt()
           > 0;
}

bool RecordRepository::hasReadingAt(RecordTable t, int indexNo, double end)
{
    return m_db.scalar(QStringLiteral("select count(*) from %1 where IndexNo=:n and EndTi between :lo and :hi")
                           .arg(quoted(recordTableName(t))),
                       timeWindow(indexNo, end))
               .toInt()
           > 0;
}

QSet<QString> RecordRepository::namedFiles(RecordTable t, int indexNo, const QStringList &fileNames)
{
    QSet<QString> named;
    if (fileNames.isEmpty())
        return named;
    // The patient's names are all read and compared here, case included, so the statement stays
    // the same however many files are asked about. A NULL name reads as an empty string.
    QSqlQuery q = m_db.run(QStringLiteral("select TFileName from %1 where IndexNo=:n").arg(quoted(recordTableName(t))),
                           {{QStringLiteral("n"), indexNo}});
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (fileNames.contains(name))
            named.insert(name);
    }
    return named;
}

QSet<QString> DownloadListRepository::selectedDeviceIds()
{
    QSet<QString> ids;
    QSqlQuery q = m_db.run(QStringLiteral("select IDs from %1 where sel_flag=1").arg(quoted(table::DownloadTmp)));
    while (q.next())
        ids.insert(q.value(0).toString().toUpper());
    // As a set in upper case, identifiers that differ only in case count as one device.
    return ids;
}

void DownloadListRepository::setSelected(const QStringList &ids, const QList<bool> &selected)
{
    Transaction transaction(m_db);
    // Identifiers are bound as given, not in upper case. If the second list is shorter, value(i)
    // gives false and the remaining devices are unticked.
    const QString sql = QStringLiteral("update %1 set sel_flag=:f where IDs=:id").arg(quoted(table::DownloadTmp));
    for (int i = 0; i < ids.size(); ++i)
        m_db.exec(sql, {{QStringLiteral("f"), selected.value(i)}, {QStringLiteral("id"), ids[i]}});
    transaction.commit();
}

void DownloadListRepository::clear() { m_db.exec(QStringLiteral("delete from %1").arg(quoted(table::DownloadTmp))); }

} // namespace tl::db
