#pragma once

// The download link of the main program: the serial port, the HID bridge,
// the download engine over them and the link search of the selection
// window, built once with the download window as the engine's observer.
// Its ports are the system's and those the suite's programs publish (the
// Bluetooth server's links).

#include "device/download/ui/enginelinksearch.h"
#include "device/select/porttest.h"

#include <functional>
#include <memory>

namespace tl::platform {
class IByteStream;
class IScheduler;
class IHidBackend;
class SerialPortCatalogue;
class SerialStream;
class ISerialPortSource;
class PublishedPortSource;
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
    // systemPorts: the ports beside the published ones; the system's when null.
    DownloadLink(core::AppGlobals &g, platform::IScheduler &scheduler, download::DownloadObserver &window,
                 const platform::ISerialPortSource *systemPorts = nullptr);
    ~DownloadLink();

    // Whether the selection window asks for wireless reception now (shown,
    // wireless ticked): the search then probes the Bluetooth port dev.ini
    // names for the wireless oximeter.
    void setWirelessReception(std::function<bool()> on) { m_wirelessReception = std::move(on); }

    download::DownloadEngine &engine() { return *m_engine; }
    platform::IByteStream &bridge();
    select::ILinkSearch &search() { return m_search; }
    // The selection window's port test over the same serial port.
    select::PortTestEnvironment portTestEnvironment(db::Database &db, platform::IScheduler &scheduler);

private:
    downloadui::EngineLinkSearch m_search;
    std::unique_ptr<platform::ISerialPortSource> m_system;
    std::unique_ptr<platform::PublishedPortSource> m_source;
    std::function<bool()> m_wirelessReception;
    std::unique_ptr<platform::SerialPortCatalogue> m_catalogue;
    std::unique_ptr<platform::SerialStream> m_port;
    std::unique_ptr<platform::IHidBackend> m_hidBackend;
    std::unique_ptr<hid::HidBridge> m_bridge;
    std::unique_ptr<download::DownloadEngine> m_engine;
};

} // namespace tl::app
