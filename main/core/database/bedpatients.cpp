/*
 * Links beds to patients through the IndexNo, CaseID and Name columns of the beds' connection
 * table. The case ID and name are copies held beside the number, so the bed list needs no join;
 * patient() reads them from the patient table, and assign() stores what its caller passes. An
 * IndexNo below 1 means no patient, which is the state clearPatient() writes and patientOfBed()
 * recognises. Assigning and clearing only update rows, so a bed must already have one.
 */
#include "core/database/bedpatients.h"

#include "core/database/schema.h"

#include <QSqlQuery>

namespace tl::db {

// The order fixes positions 0 to 10 in list(); moving a column here without changing the reads
// there would put values in the wrong fields.
const QStringList &BedPatientRepository::gridColumns()
{
    static const QStringList columns{
        QStringLiteral("BedN"),      QStringLiteral("DevName"),  QStringLiteral("VerS"),
        QStringLiteral("VerH"),      QStringLiteral("Address0"), QStringLiteral("PortN"),
        QStringLiteral("ProductID"), QStringLiteral("SerialN"),  QStringLiteral("ConnectDesc"),
        QStringLiteral("CaseID"),    QStringLiteral("Name")};
    return columns;
}

QString BedPatientRepository::listStatement()
{
    // IndexNo and ConnectF follow the eleven grid columns, which is why list() finds them at
    // positions 11 and 12.
    return QStringLiteral("select %1,IndexNo,ConnectF from %2 order By BedN ASC")
        .arg(gridColumns().join(QLatin1Char(',')), quoted(table::BT));
}

// The statement runs as given, so a re-sorted one must keep the select list of listStatement() and
// change the ordering only.
QList<BedListRow> BedPatientRepository::list(const QString &statement)
{
    QList<BedListRow> out;
    QSqlQuery q = m_db.run(statement);
    while (q.next()) {
        BedListRow r;
        r.bedN = q.value(0).toInt();
        r.devName = q.value(1).toString();
        r.verS = q.value(2).toString();
        r.verH = q.value(3).toString();
        r.address = q.value(4).toString();
        r.portN = q.value(5).toInt();
        r.productId = q.value(6).toString();
        r.serialN = q.value(7).toString();
        r.connectDesc = q.value(8).toString();
        r.caseId = q.value(9).toString();
        r.name = q.value(10).toString();
        r.indexNo = q.value(11).toInt();
        r.connectF = q.value(12).toBool();
        out.append(r);
    }
    return out;
}

// Beds whose device is disconnected do not count, even if their rows still name the patient.
int BedPatientRepository::connectedBedHoldingPatient(int indexNo, int bed)
{
    return m_db
        .scalar(QStringLiteral("select BedN from %1 where IndexNo=:patient and BedN<>:bed and ConnectF "
                               "order by rowid limit 1")
                    .arg(quoted(table::BT)),
                {{QStringLiteral("patient"), indexNo}, {QStringLiteral("bed"), bed}})
        .toInt();
}

int BedPatientRepository::assign(int bed, int indexNo, const QString &caseId, const QString &name)
{
    QSqlQuery q = m_db.run(QStringLiteral("update %1 set IndexNo=:patient, CaseID=:caseId, Name=:name where BedN=:bed")
                               .arg(quoted(table::BT)),
                           {{QStringLiteral("patient"), indexNo},
                            {QStringLiteral("caseId"), caseId},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("bed"), bed}});
    // A result of 0 tells the caller that the bed has no row and nothing was stored.
    return qMax(0, q.numRowsAffected());
}

int BedPatientRepository::clearPatient(int bed)
{
    QSqlQuery q =
        m_db.run(QStringLiteral("update %1 set IndexNo=0, CaseID='', Name='' where BedN=:bed").arg(quoted(table::BT)),
                 {{QStringLiteral("bed"), bed}});
    return qMax(0, q.numRowsAffected());
}

QList<int> BedPatientRepository::bedsOfPatient(int indexNo)
{
    // Distinct keeps a bed with several rows from being listed twice.
    QSqlQuery q = m_db.run(
        QStringLiteral("select distinct BedN from %1 where IndexNo=:patient order by BedN").arg(quoted(table::BT)),
        {{QStringLiteral("patient"), indexNo}});
    QList<int> beds;
    while (q.next())
        beds.append(q.value(0).toInt());
    return beds;
}

std::optional<PatientIdentity> BedPatientRepository::patient(int indexNo)
{
    QSqlQuery q =
        m_db.run(QStringLiteral("select CaseID, Name from %1 where Indexno=:patient").arg(quoted(table::Patient)),
                 {{QStringLiteral("patient"), indexNo}});
    if (!q.next())
        return std::nullopt;
    return PatientIdentity{q.value(0).toString(), q.value(1).toString()};
}

BedPatient patientOfBed(Database &db, int bed)
{
    QSqlQuery q = db.run(QStringLiteral("select IndexNo, Name, CaseID from %1 where BedN=:bed order by rowid limit 1")
                             .arg(quoted(table::BT)),
                         {{QStringLiteral("bed"), bed}});
    BedPatient p;
    if (!q.next())
        return p;
    p.indexNo = q.value(0).isNull() ? 0 : q.value(0).toInt();
    p.name = q.value(1).toString();
    p.caseId = q.value(2).toString();
    // Resetting the whole struct also drops a name or case ID left in the row, so callers never
    // see patient text without a valid number.
    if (p.indexNo < 1)
        p = BedPatient{};
    return p;
}

} // namespace tl::db
