#pragma once

#include "core/database/database.h"
#include "core/database/patientlist.h"
#include "core/database/patients.h"
#include "core/database/table.h"
#include "core/register/patiententry.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace tl::core {

class TDM;

// The register's work on the patient database: the list and its search,
// saves, deletions and the record counts of a patient.
class PatientRegister
{
public:
    explicit PatientRegister(TDM &dm) : m_dm(dm) { }

    using SearchField = db::PatientListRepository::SearchField;
    // Every patient, or those whose upper-cased field contains the
    // upper-cased text, in the given order (Indexno by default).
    db::PatientRows rows(SearchField field, const QString &text, const PatientSortOrder &order = {});
    int count(SearchField field, const QString &text);
    // The same list as rowids and Indexnos, its rows read by rowsOf() as
    // they are needed.
    db::PatientListRepository::Listing listing(SearchField field, const QString &text,
                                               const PatientSortOrder &order = {});
    db::PatientRows rowsOf(const QList<qint64> &rowids);
    // The next number never given (the database's mark and the one kept
    // beside it) whose patient folder is not there.
    int nextIndexNo();

    enum class SaveResult { Saved, IdExists, Vanished };
    SaveResult saveExisting(int indexNo, const PatientRecord &record);
    // Inserts with the next free Indexno (returned in *indexNo) and creates
    // the patient's data folder; a folder that cannot be made throws after
    // the row is saved.
    SaveResult saveNew(const PatientRecord &record, int *indexNo);

    // What else goes when a patient is deleted: the beds of the monitor
    // that record for the patient and the patient's live records waiting to
    // be stored (kept and journalled files). The user is asked about them.
    struct DeleteTies {
        QList<int> beds;
        QStringList liveFiles;
        bool any() const { return !beds.isEmpty() || !liveFiles.isEmpty(); }
    };
    DeleteTies deleteTies(int indexNo, const QString &name, const QString &caseId);
    // The live records' side, set by the program (the register knows no
    // live view): the files of a patient's waiting live records, and the
    // beds letting a deleted patient's records go.
    struct LiveHooks {
        std::function<QStringList(int indexNo, const QString &name, const QString &caseId)> waitingFiles;
        std::function<void(int indexNo)> releasePatient;
    };
    void setLiveHooks(LiveHooks hooks) { m_live = std::move(hooks); }

    // The patient's rows (the bed assignments with them, the number staying
    // given) and folder are deleted, then the beds let the patient go and
    // the waiting live records of `ties` are deleted. A delete that fails
    // (throws) leaves the beds recording.
    void deletePatient(int indexNo, const DeleteTies &ties = {});
    // After the last patient went: every table emptied in one transaction and
    // the patient folders removed, on the open connection; folders found
    // beside a new database at start stay.
    void startAfresh();
    // Whether a window that works on the working tables is open (the
    // download and the multi-bed monitor windows set this hook). While one
    // is, the database is not started afresh.
    void setWorkingTablesInUse(std::function<bool()> inUse) { m_workingTablesInUse = std::move(inUse); }
    // After a delete: starts afresh when no patient is left and no window
    // works on the working tables. True when it did.
    bool startAfreshWhenEmpty();

    // The patient's count row of InfoAll_Table, rebuilt when it is missing.
    QVariantMap recordCounts(int indexNo);

private:
    db::PatientRepository::NumberTaken folderTaken() const;
    void writeFields(db::DbTable &table, const PatientRecord &record);

    TDM &m_dm;
    std::function<bool()> m_workingTablesInUse;
    LiveHooks m_live;
};

} // namespace tl::core
