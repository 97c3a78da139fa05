#pragma once

#include "core/database/bringup.h"
#include "core/database/database.h"
#include "core/database/query.h"
#include "core/database/table.h"

#include <QSize>
#include <QString>

namespace tl::platform {
class IMessages;
class IScreen;
} // namespace tl::platform

namespace tl::core {

struct AppGlobals;

// The data module `DM`: the connection to "<DataDir>/spo2Info.abs", the
// table objects and queries every window uses, and the bring-up of the
// schema at start.
//
// How the entry uses it (third object created, after the main window and the
// Bluetooth window):
//
//   TDM dm(g, messages, screen);              // MessageBoxes, PrimaryScreen of tl_platform_ui
//   if (dm.DataModuleCreate() != TDM::Result::Ready)
//       QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
//
// so the program ends once the message loop runs; the boxes have been shown.
// At shutdown call close(). Only the user-interface thread touches it.
class TDM
{
public:
    enum class Result {
        Ready,
        CannotOpen,   // the file exists but is held by another process, is no database or
                      // was written by a newer version; it is left untouched
        CannotCreate, // the folder, the file or a schema step failed; the file is as it was
    };

    // screen: read once per OpenOrCreateDatabase for the displayRes check.
    TDM(AppGlobals &g, platform::IMessages &messages, const platform::IScreen &screen);
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // The creation handler: OpenOrCreateDatabase, then ReadParaSettings.
    Result DataModuleCreate();
    // Opens or creates the database and brings its schema up to date; on
    // failure shows creDatabase (caption MainTitle). Then the screen check
    // (displayRes), except when the file could not be opened at all.
    Result OpenOrCreateDatabase();
    // The same without any box, for starting again on a fresh file after
    // close(); the text of the failure is in lastError().
    Result openDatabase();
    // Closes every table object and query, then the connection.
    void close();
    bool isOpen() const { return absDB_main.isOpen(); }
    QString fileName() const;
    const QString &lastError() const { return m_lastError; }

    // The screen check alone: true when the screen is at least 1280 x 768.
    static bool screenLargeEnough(QSize size) { return size.width() >= 1280 && size.height() >= 768; }

    // Declared first: destroyed last, after every object below has closed.
    db::Database absDB_main;

    db::DbTable tblPatient;   // Patient_Table, idxMain
    db::DbTable tblEventInfo; // EventInfo_Table
    db::DbTable tblCureInfo;  // CureInfo_Table, idxMain
    db::DbTable tbl_main3;    // DataInfo_Table
    db::DbQuery Qry_Pati;     // the patient list, "select * from patient_table" after start
    db::DbQuery Query1;
    db::DbQuery Qry_tmp1;
    db::DbQuery Qry_tmp2;
    db::DbQuery Qry_tmp; // single statements: Qry_tmp.execSql(sql, params)

    // The global table objects, each on its start index.
    db::DbTable tblInfoAll;
    db::DbTable tblCureInfoTmp;
    db::DbTable tblSpo2Dot;
    db::DbTable tblSpo2DotTmp;
    db::DbTable tblTempDot;
    db::DbTable tblTempDotTmp;
    db::DbTable tblDownloadTmp;
    db::DbTable tblBT;
    db::DbTable tblLsBT;
    db::DbTable tblSnuffle;
    db::DbTable tblSnuffleTmp;
    db::DbTable tblRestoreTmp;
    db::DbTable tblSnuEvent;
    db::DbTable tblSnoreEv;
    db::DbTable tblCom;
    db::DbTable tblConnInfo;

    // Test seam for the bring-up.
    db::BringUpHooks bringUpHooks;

    AppGlobals &globals() { return m_g; }

private:
    void resetIndexes();

    AppGlobals &m_g;
    platform::IMessages &m_messages;
    const platform::IScreen &m_screen;
    QString m_lastError;
};

// The process-wide data module, set by the entry once it exists.
TDM &DM();
void setDM(TDM *dm);

} // namespace tl::core
