#pragma once

// The download link of the main program: the serial port, the HID bridge,
// the download engine over them and the link search of the selection
// window, built once with the download window as the engine's observer.

#include "device/download/ui/enginelinksearch.h"
#include "device/select/porttest.h"

#include <memory>

namespace tl::platform {
class IByteStream;
class IScheduler;
class IHidBackend;
class SerialPortCatalogue;
class SerialStream;
class SystemSerialPortSource;
} // namespace tl::platform

namespace tl::core {
struct AppGlobals;
}

namespace tl::hid {
class HidBridge;
}

namespace tl::download {
class DownloadEngine;
class DownloadObserver;
} // namespace tl::download

namespace tl::db {
class Database;
}

namespace tl::app {

class DownloadLink
{
public:
    DownloadLink(core::AppGlobals &g, platform::IScheduler &scheduler, download::DownloadObserver &window);
    ~DownloadLink();

    download::DownloadEngine &engine() { return *m_engine; }
    platform::IByteStream &bridge();
    select::ILinkSearch &search() { return m_search; }
    // The selection window's port test over the same serial port.
    select::PortTestEnvironment portTestEnvironment(db::Database &db, platform::IScheduler &scheduler);

private:
    downloadui::EngineLinkSearch m_search;
    std::unique_ptr<platform::SystemSerialPortSource> m_source;
    std::unique_ptr<platform::SerialPortCatalogue> m_catalogue;
    std::unique_ptr<platform::SerialStream> m_port;
    std::unique_ptr<platform::IHidBackend> m_hidBackend;
    std::unique_ptr<hid::HidBridge> m_bridge;
    std::unique_ptr<download::DownloadEngine> m_engine;
};

} // namespace tl::app
