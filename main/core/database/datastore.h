#pragma once

#include "core/database/bringup.h"
#include "core/database/database.h"
#include "core/database/query.h"
#include "core/database/table.h"

#include <QString>
#include <QStringList>

namespace tl::db {

// The storage primitives of the data module: the connection to the patient
// database, the table objects and queries every window uses, and the
// opening with the schema bring-up. No globals, no message boxes: the data
// module (TDM) adds those.
class DataStore
{
public:
    enum class Result {
        Ready,
        CannotOpen,   // the file exists but is held by another process, is damaged (see
                      // damaged()) or was written by a newer version; it is left untouched
        CannotCreate, // the folder, the file or a schema step failed; the file is as it was
    };

    DataStore();
    ~DataStore();
    DataStore(const DataStore &) = delete;
    DataStore &operator=(const DataStore &) = delete;

    // Opens or creates dataDir/spo2Info.abs (the folder is made when
    // missing) and brings its schema up to date; the text of a failure is in
    // lastError().
    Result openIn(const QString &dataDir);
    // Closes every table object and query, then the connection.
    void close();
    bool isOpen() const { return absDB_main.isOpen(); }

    // Why an existing database was opened for reading only: the bring-up
    // could not write (a full disk, a write-protected file or folder). The
    // kept tables are current and readable; the working tables keep what
    // they held, and any write fails with db::DbError. Nothing is changed.
    // Damaged: the file failed PRAGMA quick_check at open; it is used for
    // reading only, with no bring-up and no clean-up, until the user
    // restores a backup.
    enum class ReadOnlyCause { None, DiskFull, WriteProtected, WriteFailed, Damaged };
    ReadOnlyCause readOnlyCause() const { return m_readOnlyCause; }
    const QString &lastError() const { return m_lastError; }
    // The file is damaged: refused (CannotOpen) or open for reading only.
    bool damaged() const { return m_damaged; }
    // The database file was made by this open (it was missing or empty).
    bool createdThisStart() const { return m_created; }
    // Numbered patient folders found beside a database made by this open:
    // records whose rows were lost with the old file. They are never given
    // to a new patient and never tidied away.
    const QStringList &foldersWithoutDatabase() const { return m_foldersWithoutDatabase; }

    static QString fileNameIn(const QString &dataDir);
    // The cause of a write failure by SQLite's result code (primary or extended).
    static ReadOnlyCause causeOfCode(const QString &nativeCode);

    // Declared first: destroyed last, after every object below has closed.
    Database absDB_main;

    DbTable tblPatient;   // Patient_Table, idxMain
    DbTable tblEventInfo; // EventInfo_Table
    DbTable tblCureInfo;  // CureInfo_Table, idxMain
    DbTable tbl_main3;    // DataInfo_Table
    DbQuery Qry_Pati;     // the patient list, "select * from patient_table" after start
    DbQuery Query1;
    DbQuery Qry_tmp1;
    DbQuery Qry_tmp2;
    DbQuery Qry_tmp; // single statements: Qry_tmp.execSql(sql, params)

    // The global table objects, each on its start index.
    DbTable tblInfoAll;
    DbTable tblCureInfoTmp;
    DbTable tblSpo2Dot;
    DbTable tblSpo2DotTmp;
    DbTable tblTempDot;
    DbTable tblTempDotTmp;
    DbTable tblDownloadTmp;
    DbTable tblBT;
    DbTable tblLsBT;
    DbTable tblSnuffle;
    DbTable tblSnuffleTmp;
    DbTable tblRestoreTmp;
    DbTable tblSnuEvent;
    DbTable tblSnoreEv;
    DbTable tblCom;
    DbTable tblConnInfo;

    // Test seam for the bring-up.
    BringUpHooks bringUpHooks;

private:
    void resetIndexes();
    // Empty when PRAGMA quick_check finds the file whole, else what it found.
    QString quickCheck();

    QString m_lastError;
    ReadOnlyCause m_readOnlyCause = ReadOnlyCause::None;
    bool m_damaged = false;
    bool m_created = false;
    QStringList m_foldersWithoutDatabase;
};

} // namespace tl::db
