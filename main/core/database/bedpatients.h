#pragma once

#include "core/database/database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::db {

// One BT_tmp row as the bed list shows it: the grid's columns, then the
// patient number and whether a device is connected on the bed.
struct BedListRow {
    int bedN = 0;
    QString devName;
    QString verS;
    QString verH;
    QString address; // Address0
    int portN = 0;
    QString productId;
    QString serialN;
    QString connectDesc;
    QString caseId;
    QString name;
    int indexNo = 0;
    bool connectF = false;
};

struct PatientIdentity {
    QString caseId;
    QString name;
};

// The patient a bed of the multi-bed monitor records for: IndexNo, Name and
// CaseID of the bed's first BT_tmp row (by BedN). IndexNo 0 when the bed has no
// row or no patient.
struct BedPatient {
    int indexNo = 0;
    QString name;
    QString caseId;
    bool operator==(const BedPatient &) const = default;
};
BedPatient patientOfBed(Database &db, int bed);

// The patients of the beds in BT_tmp: the bed list, assignment and removal.
class BedPatientRepository
{
public:
    explicit BedPatientRepository(Database &db) : m_db(db) { }

    // The bed list's columns in grid order; the title-click sort takes its
    // key from this list only.
    static const QStringList &gridColumns();
    // The list's statement before any title click (BedN ascending).
    static QString listStatement();
    // The rows of a list statement (listStatement(), possibly re-sorted).
    QList<BedListRow> list(const QString &statement);

    // The first other bed (in row order) holding the patient while a device
    // is connected on it; 0 when none does.
    int connectedBedHoldingPatient(int indexNo, int bed);
    // Every row of the bed takes the patient; returns how many rows did.
    int assign(int bed, int indexNo, const QString &caseId, const QString &name);
    // Every row of the bed loses its patient; returns how many rows did.
    int clearPatient(int bed);

    // The beds (ascending) whose rows hold the patient.
    QList<int> bedsOfPatient(int indexNo);

    // CaseID and name of a register patient.
    std::optional<PatientIdentity> patient(int indexNo);

private:
    Database &m_db;
};

} // namespace tl::db
