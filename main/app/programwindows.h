#pragma once

#include "core/settings/globals.h"

#include <QWidget>

#include <memory>

namespace tl::platform {
class IMessages;
class IPeers;
} // namespace tl::platform

namespace tl::app {

// What the program's windows are created with.
struct ProgramServices {
    core::AppGlobals &globals;
    platform::IPeers &peers;
    platform::IMessages &messages;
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

private:
    ProgramServices m_services;
};

} // namespace tl::app
