#pragma once

#include "core/database/datastore.h"

#include <QSize>
#include <QString>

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
    // failure shows creDatabase (caption MainTitle). Then the screen check
    // (displayRes), except when the file could not be opened at all.
    Result OpenOrCreateDatabase();
    // The same without any box, for starting again on a fresh file after
    // close(); the text of the failure is in lastError().
    Result openDatabase();
    QString fileName() const;

    // The screen check alone: true when the screen is at least 1280 x 768.
    static bool screenLargeEnough(QSize size) { return size.width() >= 1280 && size.height() >= 768; }

    AppGlobals &globals() { return m_g; }

private:
    AppGlobals &m_g;
    platform::IMessages &m_messages;
    const platform::IScreen &m_screen;
};

// The process-wide data module, set by the entry once it exists.
TDM &DM();
void setDM(TDM *dm);

} // namespace tl::core
