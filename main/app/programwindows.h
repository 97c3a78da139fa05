#pragma once

#include "core/settings/globals.h"

#include <QWidget>

#include <memory>

namespace tl::platform {
class IMessages;
class IPeers;
class IScreen;
} // namespace tl::platform

namespace tl::core {
class TDM;
}

namespace tl::app {

// What the program's windows are created with.
struct ProgramServices {
    core::AppGlobals &globals;
    platform::IPeers &peers;
    platform::IMessages &messages;
    const platform::IScreen &screen;
};

// Every window of the main program, created once at start-up in the fixed
// order (main window first, then the Bluetooth connection window, then the
// data module, then the others) and alive until the program ends.
class ProgramWindows
{
public:
    explicit ProgramWindows(ProgramServices services);
    ~ProgramWindows();

    // Creates the windows in their order. An error escapes to the caller,
    // which ends the program.
    void create();

    // The application's main window: closing it ends the program. Null while
    // no main window is built.
    QWidget *mainWindow() const;

    // False when the data module could not open or create the database: the
    // program ends once the message loop runs (its boxes have been shown).
    bool databaseReady() const { return m_databaseReady; }
    core::TDM *dataModule() const { return m_dm.get(); }

private:
    ProgramServices m_services;
    std::unique_ptr<core::TDM> m_dm;
    bool m_databaseReady = false;
};

} // namespace tl::app
