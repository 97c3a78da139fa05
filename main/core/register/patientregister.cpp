#include "core/register/patientregister.h"

#include "core/database/patients.h"
#include "core/database/schema.h"
#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "tl/datetime.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

namespace tl::core {
namespace {

QVariant realOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text.toDouble());
}

} // namespace

QString PatientRegister::searchStatement(SearchField field, const QString &text, db::Params &params)
{
    params.clear();
    if (text.isEmpty())
        return QStringLiteral("select * from Patient_Table order by Indexno ASC");
    params.insert(QStringLiteral("pattern"), likePattern(text));
    return field == SearchField::Name
               ? QStringLiteral("select * from Patient_Table where upper(Name) like :pattern escape '\\' "
                                "order by Indexno ASC")
               : QStringLiteral("select * from Patient_Table where upper(CaseID) like :pattern escape '\\' "
                                "order by Indexno ASC");
}

QList<QVariantMap> PatientRegister::rows(const QString &statement, const db::Params &params)
{
    QList<QVariantMap> out;
    QSqlQuery q = m_dm.absDB_main.run(statement, params);
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), q.value(i));
        out.append(row);
    }
    return out;
}

int PatientRegister::count(SearchField field, const QString &text)
{
    db::Params params;
    QString sql = searchStatement(field, text, params);
    sql.replace(QStringLiteral("select *"), QStringLiteral("select count(*)"));
    sql = sql.left(sql.indexOf(QLatin1String(" order by")));
    return m_dm.absDB_main.scalar(sql, params).toInt();
}

int PatientRegister::nextIndexNo()
{
    return db::PatientRepository(m_dm.absDB_main).nextIndexNo();
}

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
                                    {QStringLiteral("Weight_in"), realOrNull(r.weightLb)}});
    const QString folder = m_dm.globals().paths.dataDir + QLatin1Char('/') + QString::number(*indexNo);
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw std::runtime_error((QStringLiteral("Create") + folder + QStringLiteral("fail!")).toStdString());
    return SaveResult::Saved;
}

void PatientRegister::deletePatient(int indexNo)
{
    DeletePatientAndRecords(m_dm, indexNo);
}

void PatientRegister::startAfresh()
{
    {
        db::Transaction tx(m_dm.absDB_main);
        for (const db::TableDef &table : db::allTables()) {
            if (m_dm.absDB_main.tableExists(table.name))
                m_dm.absDB_main.exec(QStringLiteral("delete from ") + table.name);
        }
        tx.commit();
    }
    const QString dataDir = m_dm.globals().paths.dataDir;
    const QStringList folders = QDir(dataDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    for (const QString &name : folders) {
        if (number.match(name).hasMatch())
            DeleteFolderTree(m_dm.globals().paths.appDir, dataDir + QLatin1Char('/') + name);
    }
}

QVariantMap PatientRegister::recordCounts(int indexNo)
{
    const QString sql = QStringLiteral("select * from InfoAll_Table where indexno=:indexno");
    QList<QVariantMap> found = rows(sql, {{QStringLiteral("indexno"), indexNo}});
    if (found.isEmpty() && indexNo > 0) {
        RefreshPatientRecordCounts(m_dm, indexNo);
        found = rows(sql, {{QStringLiteral("indexno"), indexNo}});
    }
    return found.isEmpty() ? QVariantMap() : found.first();
}

} // namespace tl::core
