/*
 * Reads and writes the two working tables behind bed connections: which device each bed holds, and
 * which devices can be picked. Both repositories borrow a Database, build SQL around fixed table
 * and column names, and bind every value that varies. Values come back by column position, so each
 * select list and the code that reads it must change together. Beds, ports and addresses are not
 * treated as unique: single-row lookups settle on the lowest rowid, while most updates and deletes
 * touch each matching row. Methods that look first and then write in several statements wrap the
 * writing in a Transaction that has to be committed.
 */
#include "core/database/beddevices.h"

#include "core/database/schema.h"

#include <QSqlQuery>

namespace tl::db {
namespace {

// The order here is a contract: bedRowFrom reads these columns by index, and the insert in
// markConnected lists its placeholders in the same sequence. A new column has to be added in all
// of those places, in bedParams and in the update text.
const QString kBedColumns = QStringLiteral("BedN, DevName, Address0, PortN, SppF, ConnectF, ConnectDesc, ProductID, "
                                           "VerS, VerH, SerialN, UserID");

// The query must already stand on a row selected with kBedColumns. A null column turns into 0,
// false or an empty string, so the caller cannot tell null from those values.
BedDeviceRow bedRowFrom(const QSqlQuery &q)
{
    BedDeviceRow r;
    r.bedN = q.value(0).toInt();
    r.devName = q.value(1).toString();
    r.address = q.value(2).toString();
    r.portN = q.value(3).toInt();
    r.sppF = q.value(4).toBool();
    r.connectF = q.value(5).toBool();
    r.connectDesc = q.value(6).toString();
    r.productId = q.value(7).toString();
    r.verS = q.value(8).toString();
    r.verH = q.value(9).toString();
    r.serialN = q.value(10).toString();
    r.userId = q.value(11).toString();
    return r;
}

// One binding set serves both the update and the insert in markConnected, so both statements have
// to use these exact placeholder names.
Params bedParams(const BedDeviceRow &row)
{
    return {{QStringLiteral("bed"), row.bedN},         {QStringLiteral("name"), row.devName},
            {QStringLiteral("addr"), row.address},     {QStringLiteral("port"), row.portN},
            {QStringLiteral("spp"), row.sppF},         {QStringLiteral("conn"), row.connectF},
            {QStringLiteral("desc"), row.connectDesc}, {QStringLiteral("prod"), row.productId},
            {QStringLiteral("vers"), row.verS},        {QStringLiteral("verh"), row.verH},
            {QStringLiteral("sn"), row.serialN},       {QStringLiteral("uid"), row.userId}};
}

// Qt reports -1 when the number of changed rows cannot be determined; callers get 0 then, never a
// negative count.
int affected(QSqlQuery q) { return qMax(0, q.numRowsAffected()); }

} // namespace

// ---- BT_tmp ---------------------------------------------------------------------

QList<BedDeviceRow> BedDeviceRepository::rows()
{
    QList<BedDeviceRow> out;
    QSqlQuery q = m_db.run(QStringLiteral("select %1 from %2 order by rowid").arg(kBedColumns, quoted(table::BT)));
    while (q.next())
        out.append(bedRowFrom(q));
    return out;
}

std::optional<BedDeviceRow> BedDeviceRepository::rowOfBed(int bed)
{
    // Ordering by rowid makes the answer stable if a bed has more than one row: the row with the
    // lowest rowid wins.
    QSqlQuery q = m_db.run(
        QStringLiteral("select %1 from %2 where BedN=:bed order by rowid limit 1").arg(kBedColumns, quoted(table::BT)),
        {{QStringLiteral("bed"), bed}});
    if (!q.next())
        return std::nullopt;
    return bedRowFrom(q);
}

// Only rows with ConnectF set count, so a port left behind in a disconnected bed's row does not
// block it. With bed 2 connected on port 7, asking for bed 1 gives true and asking for bed 2 gives
// false.
bool BedDeviceRepository::portHeldByOtherBed(int port, int bed)
{
    // The query selects a constant, so a valid result means that some row matched, whatever its
    // columns hold.
    return m_db
        .scalar(QStringLiteral("select 1 from %1 where PortN=:port and BedN<>:bed and ConnectF").arg(quoted(table::BT)),
                {{QStringLiteral("port"), port}, {QStringLiteral("bed"), bed}})
        .isValid();
}

// The comparison is on the exact stored text, so an address must be passed in the same form,
// brackets included, as it was written to the table.
bool BedDeviceRepository::addressHeldByOtherBed(const QString &address, int bed)
{
    return m_db
        .scalar(
            QStringLiteral("select 1 from %1 where Address0=:addr and BedN<>:bed and ConnectF").arg(quoted(table::BT)),
            {{QStringLiteral("addr"), address}, {QStringLiteral("bed"), bed}})
        .isValid();
}

int BedDeviceRepository::connectedBedOnPort(int port)
{
    // With no matching row the scalar is an invalid QVariant, which toInt turns into 0. Bed number
    // 0 therefore cannot be told apart from "no bed".
    return m_db
        .scalar(QStringLiteral("select BedN from %1 where PortN=:port and ConnectF order by rowid limit 1")
                    .arg(quoted(table::BT)),
                {{QStringLiteral("port"), port}})
        .toInt();
}

// Neither statement names IndexNo, CaseID or Name, so a bed that reconnects keeps the patient
// assigned to it. Fields left at their defaults in the passed row do overwrite: a second
// connection without a productId empties the earlier one.
void BedDeviceRepository::markConnected(const BedDeviceRow &row)
{
    const QString bt = quoted(table::BT);
    // The existence check and the write that depends on it belong to one transaction, which ends
    // with the commit below.
    Transaction tx(m_db);
    const bool exists =
        m_db.scalar(QStringLiteral("select 1 from %1 where BedN=:bed").arg(bt), {{QStringLiteral("bed"), row.bedN}})
            .isValid();
    // The update goes by BedN, so if a bed has several rows they all take the same values.
    if (exists)
        m_db.exec(QStringLiteral("update %1 set DevName=:name, Address0=:addr, PortN=:port, SppF=:spp, ConnectF=:conn, "
                                 "ConnectDesc=:desc, ProductID=:prod, VerS=:vers, VerH=:verh, SerialN=:sn, UserID=:uid "
                                 "where BedN=:bed")
                      .arg(bt),
                  bedParams(row));
    else
        m_db.exec(QStringLiteral("insert into %1 (%2) values (:bed, :name, :addr, :port, :spp, :conn, :desc, :prod, "
                                 ":vers, :verh, :sn, :uid)")
                      .arg(bt, kBedColumns),
                  bedParams(row));
    tx.commit();
}

// Port, address and name stay in the row as the last known device. That is why the lookups by port
// or address also test ConnectF.
void BedDeviceRepository::disconnectBed(int bed)
{
    m_db.exec(QStringLiteral("update %1 set ConnectF=:off, ConnectDesc='' where BedN=:bed").arg(quoted(table::BT)),
              {{QStringLiteral("off"), false}, {QStringLiteral("bed"), bed}});
}

int BedDeviceRepository::setFieldOnPort(int port, DeviceField field, const QString &text)
{
    // A column name cannot be bound as a parameter, so it is picked from two fixed names; only the
    // text itself is bound, and a value such as U'7 needs no escaping.
    const QString column = field == DeviceField::SerialN ? QStringLiteral("SerialN") : QStringLiteral("UserID");
    return affected(
        m_db.run(QStringLiteral("update %1 set %2=:text where PortN=:port and ConnectF").arg(quoted(table::BT), column),
                 {{QStringLiteral("text"), text}, {QStringLiteral("port"), port}}));
}

// The result tells whether a bed holds the port, not whether anything was written: it is also true
// when each row already had the address. Such a row is skipped whole, so a differing name or SppF
// alone is not corrected.
bool BedDeviceRepository::correctPortDevice(int port, const QString &address, const QString &devName, bool sppF,
                                            bool firstOnly)
{
    const QString bt = quoted(table::BT);
    QList<std::pair<qint64, QString>> connected; // rowid, Address0
    {
        QSqlQuery q = m_db.run(
            QStringLiteral("select rowid, Address0 from %1 where PortN=:port and ConnectF order by rowid").arg(bt),
            {{QStringLiteral("port"), port}});
        // With firstOnly the loop stops once one row is held. If beds 2 and 6 are both connected
        // on port 9 and bed 2 has the lower rowid, only bed 2 is considered, even if its address
        // already matches.
        while (q.next() && !(firstOnly && !connected.isEmpty()))
            connected.append({q.value(0).toLongLong(), q.value(1).toString()});
    }
    if (connected.isEmpty())
        return false;
    Transaction tx(m_db);
    // Updating by rowid reaches exactly the rows collected above, even where several share a port.
    for (const auto &[rowid, rowAddress] : std::as_const(connected))
        if (rowAddress != address)
            m_db.exec(QStringLiteral("update %1 set Address0=:addr, DevName=:name, SppF=:spp where rowid=:rid").arg(bt),
                      {{QStringLiteral("addr"), address},
                       {QStringLiteral("name"), devName},
                       {QStringLiteral("spp"), sppF},
                       {QStringLiteral("rid"), rowid}});
    tx.commit();
    return true;
}

void BedDeviceRepository::clear() { m_db.exec(QStringLiteral("delete from ") + quoted(table::BT)); }

// ---- LsBT_tmp -------------------------------------------------------------------

QList<ListedDeviceRow> ListedDeviceRepository::rows()
{
    QList<ListedDeviceRow> out;
    QSqlQuery q = m_db.run(
        QStringLiteral("select DevName, Address0, EndTi, SppF, PortN from %1 order by rowid").arg(quoted(table::LsBT)));
    while (q.next()) {
        ListedDeviceRow r;
        r.devName = q.value(0).toString();
        r.address = q.value(1).toString();
        r.endTi = q.value(2).toDouble();
        // A null SppF leaves the optional unset, which keeps "not recorded" apart from a stored
        // false.
        if (!q.value(3).isNull())
            r.sppF = q.value(3).toBool();
        r.portN = q.value(4).toInt();
        out.append(r);
    }
    return out;
}

bool ListedDeviceRepository::hasAddress(const QString &address)
{
    return m_db
        .scalar(QStringLiteral("select 1 from %1 where Address0=:addr").arg(quoted(table::LsBT)),
                {{QStringLiteral("addr"), address}})
        .isValid();
}

void ListedDeviceRepository::insert(const ListedDeviceRow &row)
{
    // An unset sppF is bound as an empty QVariant and so stored as null, the counterpart of the
    // null check in rows().
    m_db.exec(QStringLiteral("insert into %1 (DevName, Address0, EndTi, SppF, PortN) "
                             "values (:name, :addr, :at, :spp, :port)")
                  .arg(quoted(table::LsBT)),
              {{QStringLiteral("name"), row.devName},
               {QStringLiteral("addr"), row.address},
               {QStringLiteral("at"), row.endTi},
               {QStringLiteral("spp"), row.sppF ? QVariant(*row.sppF) : QVariant()},
               {QStringLiteral("port"), row.portN}});
}

// An existing row keeps its rowid, and with it its place in rows(), as well as its SppF, which the
// update does not name. If several rows share the port, only the one with the lowest rowid
// changes.
void ListedDeviceRepository::upsertOnPort(int port, const QString &devName, const QString &address, TDateTime endTi)
{
    const QString ls = quoted(table::LsBT);
    Transaction tx(m_db);
    const QVariant rowid =
        m_db.scalar(QStringLiteral("select rowid from %1 where PortN=:port order by rowid limit 1").arg(ls),
                    {{QStringLiteral("port"), port}});
    if (rowid.isValid())
        m_db.exec(QStringLiteral("update %1 set DevName=:name, Address0=:addr, EndTi=:at where rowid=:rid").arg(ls),
                  {{QStringLiteral("name"), devName},
                   {QStringLiteral("addr"), address},
                   {QStringLiteral("at"), endTi},
                   {QStringLiteral("rid"), rowid}});
    else
        insert({devName, address, endTi, std::nullopt, port});
    tx.commit();
}

int ListedDeviceRepository::removeOnPort(int port)
{
    return affected(m_db.run(QStringLiteral("delete from %1 where PortN=:port").arg(quoted(table::LsBT)),
                             {{QStringLiteral("port"), port}}));
}

int ListedDeviceRepository::removeAddress(const QString &address)
{
    return affected(m_db.run(QStringLiteral("delete from %1 where Address0=:addr").arg(quoted(table::LsBT)),
                             {{QStringLiteral("addr"), address}}));
}

// Both address and name must match, so a device listed again under another name at the same
// address stays.
int ListedDeviceRepository::removeDevice(const QString &address, const QString &devName)
{
    return affected(
        m_db.run(QStringLiteral("delete from %1 where Address0=:addr and DevName=:name").arg(quoted(table::LsBT)),
                 {{QStringLiteral("addr"), address}, {QStringLiteral("name"), devName}}));
}

// An empty list of present ports removes every row. With rows on ports 7, 3, 0 and 12 and {3, 7}
// present, 0 and 12 go and the result is 2.
int ListedDeviceRepository::removeAbsentPorts(const QList<int> &presentPorts)
{
    const QString ls = quoted(table::LsBT);
    QList<qint64> gone;
    {
        // As in correctPortDevice, the reading query is gone before the first delete runs.
        QSqlQuery q = m_db.run(QStringLiteral("select rowid, PortN from %1").arg(ls));
        while (q.next()) {
            const int port = q.value(1).toInt();
            // A null port reads as 0 and is removed too. Ports of 0 or less go even if the
            // caller's list contains them.
            if (port <= 0 || !presentPorts.contains(port))
                gone.append(q.value(0).toLongLong());
        }
    }
    // With nothing to remove, no transaction is started.
    if (gone.isEmpty())
        return 0;
    Transaction tx(m_db);
    for (qint64 rowid : std::as_const(gone))
        m_db.exec(QStringLiteral("delete from %1 where rowid=:rid").arg(ls), {{QStringLiteral("rid"), rowid}});
    tx.commit();
    return int(gone.size());
}

int ListedDeviceRepository::clear() { return affected(m_db.run(QStringLiteral("delete from ") + quoted(table::LsBT))); }

} // namespace tl::db
