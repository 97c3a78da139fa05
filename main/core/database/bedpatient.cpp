/*
 * Looks up a bed's patient in its lowest-rowid row and turns a missing row, a null number or one
 * below 1 into the same default BedPatient.
 */
#include "core/database/bedpatient.h"

#include "core/database/schema.h"

#include <QSqlQuery>

namespace tl::db {

BedPatient patientOfBed(Database &db, int bed)
{
    QSqlQuery q = db.run(
        QStringLiteral("select IndexNo, Name from %1 where BedN=:bed order by rowid limit 1").arg(quoted(table::BT)),
        {{QStringLiteral("bed"), bed}});
    BedPatient p;
    if (!q.next())
        return p;
    p.indexNo = q.value(0).isNull() ? 0 : q.value(0).toInt();
    p.name = q.value(1).toString();
    if (p.indexNo < 1)
        p = BedPatient{};
    return p;
}

} // namespace tl::db
