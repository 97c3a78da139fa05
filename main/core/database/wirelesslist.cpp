/*
 * Reads and changes the rows of the LsBT table through parameterised SQL. All row queries go
 * through read, which appends its condition and a fixed order, and the writes address a row by the
 * SQLite rowid that read and insert hand out. Unknown SppF and PortN values travel as empty
 * optionals in one direction and as nulls in the other, so they stay distinct from false and 0.
 */
#include "core/database/wirelesslist.h"

#include "core/database/schema.h"

#include <QSqlQuery>

namespace tl::db {
namespace {

QString tableName() { return quoted(table::LsBT); }

// An empty optional becomes a null of the column's type, which keeps "no port" apart from port 0.
QVariant nullable(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(QMetaType::fromType<int>()); }
QVariant nullable(const std::optional<bool> &v) { return v ? QVariant(*v) : QVariant(QMetaType::fromType<bool>()); }

} // namespace

// The condition is pasted into the statement as it stands, so it must begin with a space and take
// its values through params.
QList<WirelessListRow> WirelessListRepository::read(const QString &where, const Params &params)
{
    QList<WirelessListRow> rows;
    // The column order here fixes the indexes 0 to 6 used below; change both together.
    QSqlQuery q = m_db.run(QStringLiteral("select rowid, DevName, Address0, EndTi, SppF, PortN, Sel_flag from ")
                               + tableName() + where + QStringLiteral(" order by PortN, rowid"),
                           params);
    while (q.next()) {
        WirelessListRow r;
        r.rowId = q.value(0).toLongLong();
        r.devName = q.value(1).toString();
        r.address = q.value(2).toString();
        r.endTi = q.value(3).toDouble();
        // A null would convert to false, so it is tested first and leaves the optional empty.
        if (!q.value(4).isNull())
            r.sppF = q.value(4).toBool();
        if (!q.value(5).isNull())
            r.portN = q.value(5).toInt();
        r.selFlag = q.value(6).toBool();
        rows.append(r);
    }
    return rows;
}

QList<WirelessListRow> WirelessListRepository::rowsByPort() { return read(QString()); }

// Rows without a port never match, since SQL equality is not true for null.
QList<WirelessListRow> WirelessListRepository::rowsOnPort(int port)
{
    return read(QStringLiteral(" where PortN = :port"), {{QStringLiteral("port"), port}});
}

// Both must match: a known address under a new name counts as a different device.
bool WirelessListRepository::hasDevice(const QString &address, const QString &devName)
{
    return m_db.scalar(QStringLiteral("select count(*) from ") + tableName()
                           + QStringLiteral(" where Address0 = :address and DevName = :name"),
                       {{QStringLiteral("address"), address}, {QStringLiteral("name"), devName}})
               .toInt()
           > 0;
}

bool WirelessListRepository::hasAddress(const QString &address)
{
    return m_db.scalar(QStringLiteral("select count(*) from ") + tableName()
                           + QStringLiteral(" where Address0 = :address"),
                       {{QStringLiteral("address"), address}})
               .toInt()
           > 0;
}

QList<WirelessListRow> WirelessListRepository::selectedRows() { return read(QStringLiteral(" where Sel_flag = 1")); }

// Ignores row.rowId and leaves the caller's row unchanged. The returned id must be kept if the row
// is to be updated or removed later.
qint64 WirelessListRepository::insert(const WirelessListRow &row)
{
    QSqlQuery q = m_db.run(QStringLiteral("insert into ") + tableName()
                               + QStringLiteral(" (DevName, Address0, EndTi, SppF, PortN, Sel_flag) "
                                                "values (:name, :address, :endTi, :spp, :port, :sel)"),
                           {{QStringLiteral("name"), row.devName},
                            {QStringLiteral("address"), row.address},
                            {QStringLiteral("endTi"), row.endTi},
                            {QStringLiteral("spp"), nullable(row.sppF)},
                            {QStringLiteral("port"), nullable(row.portN)},
                            {QStringLiteral("sel"), row.selFlag}});
    return q.lastInsertId().toLongLong();
}

// Start from a row that was read, because fields left at their defaults overwrite the stored
// values. A rowId that matches no row changes nothing and is not reported.
void WirelessListRepository::update(const WirelessListRow &row)
{
    m_db.exec(QStringLiteral("update ") + tableName()
                  + QStringLiteral(" set DevName = :name, Address0 = :address, EndTi = :endTi, SppF = :spp, "
                                   "PortN = :port, Sel_flag = :sel where rowid = :rid"),
              {{QStringLiteral("name"), row.devName},
               {QStringLiteral("address"), row.address},
               {QStringLiteral("endTi"), row.endTi},
               {QStringLiteral("spp"), nullable(row.sppF)},
               {QStringLiteral("port"), nullable(row.portN)},
               {QStringLiteral("sel"), row.selFlag},
               {QStringLiteral("rid"), row.rowId}});
}

void WirelessListRepository::remove(qint64 rowId)
{
    m_db.exec(QStringLiteral("delete from ") + tableName() + QStringLiteral(" where rowid = :rid"),
              {{QStringLiteral("rid"), rowId}});
}

// Touches the one row only, so several rows can be selected at once.
void WirelessListRepository::setSelected(qint64 rowId, bool selected)
{
    m_db.exec(QStringLiteral("update ") + tableName() + QStringLiteral(" set Sel_flag = :sel where rowid = :rid"),
              {{QStringLiteral("sel"), selected}, {QStringLiteral("rid"), rowId}});
}

int WirelessListRepository::removeClassicDevices()
{
    // A null or blank address counts as none, so plain ports stay. For example, a row with address
    // "(" and a null SppF goes, while one with SppF 1 stays whatever its address.
    const QString where = QStringLiteral(" where (SppF is null or SppF = 0) and trim(coalesce(Address0, '')) <> ''");
    // Counted before the delete, while the rows can still be found.
    const int n = m_db.scalar(QStringLiteral("select count(*) from ") + tableName() + where).toInt();
    m_db.exec(QStringLiteral("delete from ") + tableName() + where);
    return n;
}

// Takes plain ports and selected rows as well, unlike removeClassicDevices.
void WirelessListRepository::clear() { m_db.exec(QStringLiteral("delete from ") + tableName()); }

} // namespace tl::db
