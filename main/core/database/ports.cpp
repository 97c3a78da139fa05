/*
 * Rebuilds the list of ports just found, keeps a second table that gains ports from search to
 * search, and records there which ports answered. markConnected() only updates, so a port must
 * already have its row from fillPortTables() with addToConnectionTable set. clearConnections()
 * removes those rows too, so ports have to be added again before they can be marked.
 */
#include "core/database/ports.h"

#include "core/database/schema.h"

#include <QSqlQuery>

namespace tl::db {

QList<int> SerialPortRepository::fillPortTables(const QList<int> &portNumbers, bool addToConnectionTable)
{
    const QString com = quoted(table::Com);
    const QString connInfo = quoted(table::ConnInfo);
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("delete from ") + com);
    for (int i = 0; i < portNumbers.size(); ++i)
        m_db.exec(QStringLiteral("insert into %1 (ItemNo, ComNo) values (:item, :com)").arg(com),
                  {{QStringLiteral("item"), i + 1}, {QStringLiteral("com"), portNumbers[i]}});

    // Sorted by the database, not by the order given: {7, 3} is stored as items 1 and 2 in that
    // order but comes back as 3, 7.
    QList<int> sorted;
    {
        QSqlQuery q = m_db.run(QStringLiteral("select ComNo from %1 order by ComNo, rowid").arg(com));
        while (q.next())
            sorted.append(q.value(0).toInt());
    }

    // Ports that already have a row keep it with its connection data, and the grouping adds a port
    // listed twice only once.
    if (addToConnectionTable) {
        m_db.exec(QStringLiteral("insert into %2 (ComNo) select ComNo from %1 c where not exists "
                                 "(select 1 from %2 i where i.ComNo = c.ComNo) group by ComNo order by ComNo")
                      .arg(com, connInfo));
        // ItemNo is the port's place among every port seen since the start.
        QList<qint64> rows;
        {
            // The rowids are read to the end before the updates start, so no select is open on the
            // table being changed. With ports 3 and 7 present, adding 5 moves 7 from ItemNo 2 to
            // 3.
            QSqlQuery q = m_db.run(QStringLiteral("select rowid from %1 order by ComNo, rowid").arg(connInfo));
            while (q.next())
                rows.append(q.value(0).toLongLong());
        }
        for (int i = 0; i < rows.size(); ++i)
            m_db.exec(QStringLiteral("update %1 set ItemNo=:item where rowid=:rid").arg(connInfo),
                      {{QStringLiteral("item"), i + 1}, {QStringLiteral("rid"), rows[i]}});
    }
    tx.commit();
    return sorted;
}

void SerialPortRepository::clearConnections() { m_db.exec(QStringLiteral("delete from ") + quoted(table::ConnInfo)); }

void SerialPortRepository::markConnected(int port, TDateTime at, int recordCount, qint32 baud)
{
    const QString connInfo = quoted(table::ConnInfo);
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("update %1 set StartTi=:at, Connected=:on, nBaud=:baud where ComNo=:com").arg(connInfo),
              {{QStringLiteral("at"), at},
               {QStringLiteral("on"), true},
               {QStringLiteral("baud"), baud},
               {QStringLiteral("com"), port}});
    // A negative count means unknown and leaves the stored RecCount alone.
    if (recordCount >= 0)
        m_db.exec(QStringLiteral("update %1 set RecCount=:n where ComNo=:com").arg(connInfo),
                  {{QStringLiteral("n"), recordCount}, {QStringLiteral("com"), port}});
    tx.commit();
}

int SerialPortRepository::connectedCount()
{
    QSqlQuery q = m_db.run(QStringLiteral("select count(*) from %1 where Connected").arg(quoted(table::ConnInfo)));
    return q.next() ? q.value(0).toInt() : 0;
}

bool SerialPortRepository::isConnected(int port)
{
    QSqlQuery q =
        m_db.run(QStringLiteral("select 1 from %1 where ComNo=:com and Connected").arg(quoted(table::ConnInfo)),
                 {{QStringLiteral("com"), port}});
    // A port without a row gives false, just like one not marked.
    return q.next();
}

} // namespace tl::db
