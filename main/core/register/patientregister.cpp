#include "core/register/patientregister.h"

#include "core/database/bedpatients.h"
#include "core/database/patients.h"
#include "core/database/schema.h"
#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "tl/datetime.h"

#include <tl/storedfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace tl::core {
namespace {

QVariant realOrNull(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text.toDouble()); }

} // namespace

db::PatientRows PatientRegister::rows(SearchField field, const QString &text, const PatientSortOrder &order)
{
    return db::PatientListRepository(m_dm.absDB_main).list(field, text, {order.column, order.descending});
}

db::PatientListRepository::Listing PatientRegister::listing(SearchField field, const QString &text,
                                                            const PatientSortOrder &order)
{
    return db::PatientListRepository(m_dm.absDB_main).listing(field, text, {order.column, order.descending});
}

db::PatientRows PatientRegister::rowsOf(const QList<qint64> &rowids)
{
    return db::PatientListRepository(m_dm.absDB_main).rowsOf(rowids);
}

int PatientRegister::count(SearchField field, const QString &text)
{
    return db::PatientListRepository(m_dm.absDB_main).count(field, text);
}

namespace {

// The highest number given, also beside the database: an older copy of the
// database put back (its own mark older too) gives no number out again.
QString numberMarkPath(const QString &dataDir) { return dataDir + QStringLiteral("/.highest-patient-number"); }

int numberMarkBeside(const QString &dataDir)
{
    QFile f(numberMarkPath(dataDir));
    if (!f.open(QIODevice::ReadOnly) || f.size() > 32)
        return 0;
    return qMax(0, f.readAll().trimmed().toInt());
}

void raiseNumberMarkBeside(const QString &dataDir, int indexNo)
{
    if (indexNo <= numberMarkBeside(dataDir))
        return;
    QString error;
    // The database keeps its own mark: a file that cannot be written only
    // loses the guard against an older copy of the database.
    if (!storeFile(numberMarkPath(dataDir), QByteArray::number(indexNo), &error))
        qWarning("patient number mark not written: %s", qPrintable(error));
}

} // namespace

db::PatientRepository::NumberTaken PatientRegister::folderTaken() const
{
    // A folder without its row holds the records of a patient whose row was
    // lost (a database lost or replaced): a new patient never takes it
    // over, nor a folder a deletion has not finished with.
    const QString dataDir = m_dm.globals().paths.dataDir;
    const int markBeside = numberMarkBeside(dataDir);
    return [dataDir, markBeside](int n) {
        return n <= markBeside || QFileInfo::exists(dataDir + QLatin1Char('/') + QString::number(n))
               || QFileInfo::exists(deletionMarkerPath(dataDir, n))
               || QFileInfo::exists(deletingFolderPath(dataDir, n));
    };
}

int PatientRegister::nextIndexNo() { return db::PatientRepository(m_dm.absDB_main).nextIndexNo(folderTaken()); }

void PatientRegister::writeFields(db::DbTable &t, const PatientRecord &r)
{
    t.setValue(QStringLiteral("CaseID"), r.caseId);
    t.setValue(QStringLiteral("Name"), r.name);
    t.setValue(QStringLiteral("SexIdx"), r.sexIdx);
    t.setValue(QStringLiteral("SexName"), r.sexName);
    t.setValue(QStringLiteral("Birthday"),
               r.birthday.isValid() ? QVariant(fromQDateTime(r.birthday.startOfDay())) : QVariant());
    t.setValue(QStringLiteral("Height"), realOrNull(r.heightCm));
    t.setValue(QStringLiteral("Weight"), realOrNull(r.weightKg));
    t.setValue(QStringLiteral("Telephone"), r.telephone);
    t.setValue(QStringLiteral("Address"), r.address);
    t.setValue(QStringLiteral("Erethism"), r.erethism);
    t.setValue(QStringLiteral("Diag"), r.diag);
    t.setValue(QStringLiteral("Height_in"), realOrNull(r.heightIn));
    t.setValue(QStringLiteral("Weight_in"), realOrNull(r.weightLb));
}

PatientRegister::SaveResult PatientRegister::saveExisting(int indexNo, const PatientRecord &record)
{
    db::DbTable &t = m_dm.tblPatient;
    t.close();
    t.setIndexName(QStringLiteral("idxIndexno"));
    t.open();
    SaveResult result = SaveResult::Vanished;
    if (t.findKey({indexNo})) {
        t.edit();
        writeFields(t, record);
        t.post();
        result = SaveResult::Saved;
    }
    t.close();
    t.setIndexName(QStringLiteral("idxMain"));
    return result;
}

PatientRegister::SaveResult PatientRegister::saveNew(const PatientRecord &r, int *indexNo)
{
    db::PatientRepository patients(m_dm.absDB_main);
    if (patients.caseIdExists(r.caseId))
        return SaveResult::IdExists;
    const QVariant birthday = r.birthday.isValid() ? QVariant(fromQDateTime(r.birthday.startOfDay())) : QVariant();
    // The number goes beside the database before the row takes it: a number
    // given is marked whether or not the row is then stored.
    const db::PatientRepository::NumberTaken taken = folderTaken();
    raiseNumberMarkBeside(m_dm.globals().paths.dataDir, patients.nextIndexNo(taken));
    *indexNo = patients.addPatient({{QStringLiteral("CaseID"), r.caseId},
                                    {QStringLiteral("Name"), r.name},
                                    {QStringLiteral("SexIdx"), r.sexIdx},
                                    {QStringLiteral("SexName"), r.sexName},
                                    {QStringLiteral("Birthday"), birthday},
                                    {QStringLiteral("Height"), realOrNull(r.heightCm)},
                                    {QStringLiteral("Weight"), realOrNull(r.weightKg)},
                                    {QStringLiteral("Telephone"), r.telephone},
                                    {QStringLiteral("Address"), r.address},
                                    {QStringLiteral("Erethism"), r.erethism},
                                    {QStringLiteral("Diag"), r.diag},
                                    {QStringLiteral("Height_in"), realOrNull(r.heightIn)},
                                    {QStringLiteral("Weight_in"), realOrNull(r.weightLb)}},
                                   taken);
    const QString folder = m_dm.globals().paths.dataDir + QLatin1Char('/') + QString::number(*indexNo);
    // The patient is stored now; a folder that cannot be made yet is made by
    // the first save of a record, which says so in the user's language.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        qWarning("patient folder %s not created yet", qPrintable(QDir::toNativeSeparators(folder)));
    return SaveResult::Saved;
}

PatientRegister::DeleteTies PatientRegister::deleteTies(int indexNo, const QString &name, const QString &caseId)
{
    DeleteTies ties;
    ties.beds = db::BedPatientRepository(m_dm.absDB_main).bedsOfPatient(indexNo);
    if (m_live.waitingFiles)
        ties.liveFiles = m_live.waitingFiles(indexNo, name, caseId);
    return ties;
}

void PatientRegister::deletePatient(int indexNo, const DeleteTies &ties)
{
    // Patients numbered before the mark beside the database was kept.
    raiseNumberMarkBeside(m_dm.globals().paths.dataDir, indexNo);
    // A delete that fails takes nothing along: the beds go on recording.
    DeletePatientAndRecords(m_dm, indexNo);
    // Deleted (the bed rows with it): no bed goes on recording for the
    // patient, nor keeps a journal of it. Nothing runs between the two, so
    // no second is recorded for a patient who is gone.
    if (m_live.releasePatient)
        m_live.releasePatient(indexNo);
    // With the rows gone: a kill before these go leaves files the next start
    // finds without their patient and leaves aside, never stores.
    for (const QString &path : ties.liveFiles)
        removeStoredFile(path);
}

void PatientRegister::startAfresh()
{
    db::PatientListRepository(m_dm.absDB_main).emptyAllTables();
    const QString dataDir = m_dm.globals().paths.dataDir;
    const QStringList folders = QDir(dataDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    for (const QString &name : folders) {
        // The folders found beside a new database hold records whose rows
        // were lost with the old file; they wait for its backup.
        if (m_dm.foldersWithoutDatabase().contains(name))
            continue;
        if (number.match(name).hasMatch())
            DeleteFolderTree(m_dm.globals().paths.appDir, dataDir + QLatin1Char('/') + name);
    }
}

bool PatientRegister::startAfreshWhenEmpty()
{
    if (count(SearchField::Name, {}) != 0 || (m_workingTablesInUse && m_workingTablesInUse()))
        return false;
    startAfresh();
    return true;
}

QVariantMap PatientRegister::recordCounts(int indexNo)
{
    db::PatientListRepository list(m_dm.absDB_main);
    QVariantMap found = list.countsRow(indexNo);
    if (found.isEmpty() && indexNo > 0) {
        RefreshPatientRecordCounts(m_dm, indexNo);
        found = list.countsRow(indexNo);
    }
    return found;
}

} // namespace tl::core
