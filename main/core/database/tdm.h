#pragma once

#include "core/database/datastore.h"

#include <QSize>
#include <QString>

#include <functional>

namespace tl::platform {
class IMessages;
class IScreen;
} // namespace tl::platform

namespace tl::core {

struct AppGlobals;

// The data module `DM`: the storage of DataStore (the connection to
// "<DataDir>/spo2Info.abs", the table objects and queries every window uses,
// the bring-up of the schema at start) with the program's globals and the
// message boxes of a failed start.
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
class TDM : public db::DataStore
{
public:
    // screen: read once per OpenOrCreateDatabase for the displayRes check.
    TDM(AppGlobals &g, platform::IMessages &messages, const platform::IScreen &screen);
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // The creation handler: OpenOrCreateDatabase, then ReadParaSettings.
    Result DataModuleCreate();
    // Opens or creates the database and brings its schema up to date; on
    // failure shows creDatabase, or dbDamagedRefused for a damaged file
    // (caption MainTitle, SQLite's words in the details). A database opened
    // for reading only says why (dbDamaged, dbReadOnly); one opened for
    // writing says when patient folders stand beside a new file
    // (dbLostFolders) and when the disk is nearly full (diskLowStart). Then
    // the screen check (displayRes), except when the file could not be
    // opened at all.
    Result OpenOrCreateDatabase();
    // The same without any box, for starting again on a fresh file after
    // close(); the text of the failure is in lastError().
    Result openDatabase();
    QString fileName() const;

    // The screen check alone: true when the screen is at least 1280 x 768.
    static bool screenLargeEnough(QSize size) { return size.width() >= 1280 && size.height() >= 768; }

    AppGlobals &globals() { return m_g; }

    // Below this much free space on the data folder's disk the start says
    // the disk is nearly full: a night's sleep file alone is some 25 MB.
    static constexpr qint64 kLowDiskBytes = 100LL * 1024 * 1024;
    // Free bytes on the disk of a folder, -1 when unknown (test seam).
    std::function<qint64(const QString &folder)> freeBytes;

private:
    // The boxes of a start that opened the database for writing: patient
    // folders beside a new database, a nearly full disk.
    void warnAtStart();

    AppGlobals &m_g;
    platform::IMessages &m_messages;
    const platform::IScreen &m_screen;
};

// The process-wide data module, set by the entry once it exists.
TDM &DM();
void setDM(TDM *dm);

} // namespace tl::core
