#pragma once

#include "core/database/database.h"

#include <QString>

namespace tl::db {

// The patient a bed of the multi-bed monitor records for: IndexNo and Name
// of the bed's first BT_tmp row (by BedN). IndexNo 0 when the bed has no
// row or no patient.
struct BedPatient {
    int indexNo = 0;
    QString name;
    bool operator==(const BedPatient &) const = default;
};
BedPatient patientOfBed(Database &db, int bed);

} // namespace tl::db
