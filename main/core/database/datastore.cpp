#include "core/database/datastore.h"

#include "core/database/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <unistd.h>

namespace tl::db {

namespace {

const QString kDatabaseFileName = QStringLiteral("spo2Info.abs");

} // namespace

DataStore::DataStore()
    : tblPatient(absDB_main, tableDef(table::Patient)), tblEventInfo(absDB_main, tableDef(table::EventInfo)),
      tblCureInfo(absDB_main, tableDef(table::CureInfo)), tbl_main3(absDB_main, tableDef(table::DataInfo)),
      Qry_Pati(absDB_main), Query1(absDB_main), Qry_tmp1(absDB_main), Qry_tmp2(absDB_main), Qry_tmp(absDB_main),
      tblInfoAll(absDB_main, tableDef(table::InfoAll)), tblCureInfoTmp(absDB_main, tableDef(table::CureInfoTmp)),
      tblSpo2Dot(absDB_main, tableDef(table::Spo2Dot)), tblSpo2DotTmp(absDB_main, tableDef(table::Spo2DotTmp)),
      tblTempDot(absDB_main, tableDef(table::TempDot)), tblTempDotTmp(absDB_main, tableDef(table::TempDotTmp)),
      tblDownloadTmp(absDB_main, tableDef(table::DownloadTmp)), tblBT(absDB_main, tableDef(table::BT)),
      tblLsBT(absDB_main, tableDef(table::LsBT)), tblSnuffle(absDB_main, tableDef(table::Snuffle)),
      tblSnuffleTmp(absDB_main, tableDef(table::SnuffleTmp)), tblRestoreTmp(absDB_main, tableDef(table::RestoreTmp)),
      tblSnuEvent(absDB_main, tableDef(table::SnuEvent)), tblSnoreEv(absDB_main, tableDef(table::SnoreEv)),
      tblCom(absDB_main, tableDef(table::Com)), tblConnInfo(absDB_main, tableDef(table::ConnInfo))
{ }

DataStore::~DataStore() { close(); }

QString DataStore::fileNameIn(const QString &dataDir) { return dataDir + QLatin1Char('/') + kDatabaseFileName; }

DataStore::ReadOnlyCause DataStore::causeOfCode(const QString &nativeCode)
{
    bool ok = false;
    const int code = nativeCode.toInt(&ok) & 0xff;
    if (!ok)
        return ReadOnlyCause::None;
    switch (code) {
    case 13: // SQLITE_FULL
        return ReadOnlyCause::DiskFull;
    case 8:  // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN: the journal or the log beside it
        return ReadOnlyCause::WriteProtected;
    case 10: // SQLITE_IOERR: a write or sync the system refused
        return ReadOnlyCause::WriteFailed;
    default:
        return ReadOnlyCause::None;
    }
}

namespace {

bool isDamageCode(const QString &nativeCode)
{
    bool ok = false;
    const int code = nativeCode.toInt(&ok) & 0xff;
    return ok && (code == 11 || code == 26); // SQLITE_CORRUPT, SQLITE_NOTADB
}

// The numbered folders of dataDir: patient folders by their name.
QStringList patientFoldersIn(const QString &dataDir)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    QStringList found;
    for (const QString &name : QDir(dataDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (number.match(name).hasMatch())
            found << name;
    return found;
}

// Whether this process may write the file and make files beside it (its
// journal): access() also answers for a read-only mount, even to root.
bool canWrite(const QString &file)
{
    return ::access(QFile::encodeName(file).constData(), W_OK) == 0
           && ::access(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), W_OK) == 0;
}

} // namespace

QString DataStore::quickCheck()
{
    try {
        QSqlQuery q = absDB_main.run(QStringLiteral("PRAGMA quick_check"));
        QStringList problems;
        while (q.next() && problems.size() < 20)
            problems << q.value(0).toString();
        q.finish();
        if (problems == QStringList{QStringLiteral("ok")})
            return {};
        return problems.isEmpty() ? QStringLiteral("quick_check gave no answer") : problems.join(QLatin1Char('\n'));
    } catch (const DbError &e) {
        return e.message();
    }
}

DataStore::Result DataStore::openIn(const QString &dataDir)
{
    close();
    m_lastError.clear();
    m_readOnlyCause = ReadOnlyCause::None;
    m_damaged = false;
    m_created = false;
    m_foldersWithoutDatabase.clear();
    if (!QDir().mkpath(dataDir)) {
        m_lastError = QStringLiteral("cannot create ") + dataDir;
        return Result::CannotCreate;
    }
    // The bring-up runs on the rollback journal: one that fails or cannot
    // write leaves the file byte for byte as it was.
    switch (absDB_main.open(fileNameIn(dataDir), Database::Journal::Rollback)) {
    case Database::OpenResult::Opened:
        break;
    case Database::OpenResult::NotDatabase:
        m_damaged = true;
        m_lastError = absDB_main.lastError();
        return Result::CannotOpen;
    case Database::OpenResult::Busy:
        m_lastError = absDB_main.lastError();
        return Result::CannotOpen;
    case Database::OpenResult::Failed:
        m_lastError = absDB_main.lastError();
        return Result::CannotCreate;
    }
    // A damaged file is never written: no bring-up, which could spread the
    // damage; it is read as it is when its tables are there.
    const QString damage = quickCheck();
    if (!damage.isEmpty()) {
        m_damaged = true;
        m_lastError = damage;
        try {
            if (!schemaIsCurrent(absDB_main))
                throw DbError(damage);
            absDB_main.exec(QStringLiteral("PRAGMA query_only = ON"));
            m_readOnlyCause = ReadOnlyCause::Damaged;
            resetIndexes();
            Qry_Pati.open(QStringLiteral("select * from patient_table"));
            return Result::Ready;
        } catch (const std::exception &) {
            m_readOnlyCause = ReadOnlyCause::None;
            close();
            return Result::CannotOpen;
        }
    }
    QString error;
    QString code;
    switch (bringUpSchema(absDB_main, bringUpHooks, &error, &code)) {
    case BringUpResult::Created:
        // A missing or empty file: the patient folders beside it belong to
        // the rows that were lost with the old one.
        m_created = true;
        m_foldersWithoutDatabase = patientFoldersIn(dataDir);
        break;
    case BringUpResult::Current:
    case BringUpResult::Upgraded:
        break;
    case BringUpResult::Failed:
        // A bring-up that cannot write (no space, a write-protected file)
        // must not keep the user from the records: a current database is
        // used as it is, for reading only.
        if (causeOfCode(code) != ReadOnlyCause::None && schemaIsCurrent(absDB_main)) {
            try {
                absDB_main.exec(QStringLiteral("PRAGMA query_only = ON"));
                m_readOnlyCause = causeOfCode(code);
                m_lastError = error;
                break;
            } catch (const DbError &) { }
        }
        m_lastError = error;
        m_damaged = isDamageCode(code);
        close();
        return m_damaged ? Result::CannotOpen : Result::CannotCreate;
    case BringUpResult::NewerRefused:
        m_lastError = error;
        close();
        return Result::CannotOpen;
    }
    // A bring-up with nothing to change writes nothing, so a file on a
    // write-protected medium (or one the system will not let us write)
    // opens without an error: it is found here, at start, not at the
    // first save.
    if (m_readOnlyCause == ReadOnlyCause::None && !canWrite(fileNameIn(dataDir))) {
        try {
            absDB_main.exec(QStringLiteral("PRAGMA query_only = ON"));
        } catch (const DbError &) { }
        m_readOnlyCause = ReadOnlyCause::WriteProtected;
        m_lastError = QStringLiteral("the file or its folder cannot be written");
    }
    // Then the program's own commits go to the write-ahead log, unless the
    // file is read only or cannot take it (it stays on the journal).
    if (m_readOnlyCause == ReadOnlyCause::None)
        absDB_main.useWriteAheadLog();
    try {
        resetIndexes();
        Qry_Pati.open(QStringLiteral("select * from patient_table"));
    } catch (const std::exception &e) {
        m_lastError = QString::fromStdString(e.what());
        close();
        return Result::CannotCreate;
    }
    return Result::Ready;
}

void DataStore::close() { absDB_main.close(); }

void DataStore::resetIndexes()
{
    for (DbTable *t :
         {&tblPatient,    &tblEventInfo,  &tblCureInfo,   &tbl_main3,      &tblInfoAll, &tblCureInfoTmp, &tblSpo2Dot,
          &tblSpo2DotTmp, &tblTempDot,    &tblTempDotTmp, &tblDownloadTmp, &tblBT,      &tblLsBT,        &tblSnuffle,
          &tblSnuffleTmp, &tblRestoreTmp, &tblSnuEvent,   &tblSnoreEv,     &tblCom,     &tblConnInfo}) {
        t->close();
        t->setIndexName(t->def().currentIndex);
    }
}

} // namespace tl::db
