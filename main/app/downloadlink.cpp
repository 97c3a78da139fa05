/*
 * Wires one serial stream and one HID bridge into a download engine, and lends the same stream to
 * the selection window's port test. The constructor works from the bottom up: port source,
 * catalogue, stream and HID backend first, then the bridge, then the engine over them. The link
 * search is the engine's observer and holds the download window; it gets its engine last. The
 * environments carry raw pointers and callbacks into this object, so their users must not outlive
 * it.
 */
#include "downloadlink.h"

#include "core/settings/globals.h"
#include "device/download/downloadengine.h"
#include "device/download/downloadtexts.h"
#include "device/hid/hidbridge.h"

#include <tl/platform/hidapibackend.h>
#include "core/routines/serialports.h"

#include <tl/platform/publishedports.h>
#include <tl/platform/serialports.h>
#include <tl/platform/serialstream.h>

#include <algorithm>

namespace tl::app {

DownloadLink::DownloadLink(core::AppGlobals &g, platform::IScheduler &scheduler, download::DownloadObserver &window,
                           const platform::ISerialPortSource *systemPorts)
    : m_search(&window), m_system(systemPorts ? nullptr : std::make_unique<platform::SystemSerialPortSource>()),
      m_source(std::make_unique<platform::PublishedPortSource>(QString(), systemPorts ? systemPorts : m_system.get())),
      m_catalogue(std::make_unique<platform::SerialPortCatalogue>(g.paths.tempDir() + QStringLiteral("/comports.txt"),
                                                                  *m_source)),
      m_port(std::make_unique<platform::SerialStream>(QString())),
      m_hidBackend(std::make_unique<platform::HidapiBackend>())
{
    hid::HidBridgeEnvironment bridgeEnv;
    bridgeEnv.scheduler = &scheduler;
    bridgeEnv.backend = m_hidBackend.get();
    bridgeEnv.tempDir = g.paths.tempDir();
    m_bridge = std::make_unique<hid::HidBridge>(bridgeEnv);

    download::DownloadEnvironment env;
    env.scheduler = &scheduler;
    env.port = m_port.get();
    env.bridge = m_bridge.get();
    env.configurePort = [this](const QString &path, qint32 baud) {
        m_port->setDevicePath(path);
        platform::SerialSettings settings;
        settings.baud = baud;
        m_port->setSettings(settings);
    };
    env.listPorts = [this] { return m_catalogue->presentPorts(); };
    // The reception callback is asked at the time of the call, so it may be set after
    // construction. While it is unset or answers false, the port number is 0.
    env.devIniPort = [this, paths = g.paths] {
        return m_wirelessReception && m_wirelessReception() ? core::ReadDevIniCom(paths) : 0;
    };
    env.awaitPorts = [this] { return m_wirelessReception && m_wirelessReception(); };
    env.now = [] { return tl::now(); };
    env.observer = &m_search;
    env.texts = download::downloadTexts(g);
    m_engine = std::make_unique<download::DownloadEngine>(env);
    m_search.setEngine(m_engine.get());
}

DownloadLink::~DownloadLink()
{
    // The engine holds a plain pointer to the bridge, so it is stopped while the bridge is still
    // open.
    m_engine->stop();
    m_bridge->close();
}

platform::IByteStream &DownloadLink::bridge() { return *m_bridge; }

select::PortTestEnvironment DownloadLink::portTestEnvironment(db::Database &db, platform::IScheduler &scheduler)
{
    select::PortTestEnvironment env;
    env.scheduler = &scheduler;
    env.db = &db;
    env.port = m_port.get();
    // The port test knows ports by number, so the number is looked up among the ports present now
    // to get its device path. This points the engine's own stream at that port.
    env.configurePort = [this](int number, qint32 baud) {
        for (const platform::SerialPortEntry &entry : m_catalogue->presentPorts())
            if (entry.number == number)
                m_port->setDevicePath(entry.devicePath);
        platform::SerialSettings settings;
        settings.baud = baud;
        m_port->setSettings(settings);
    };
    env.listPorts = [this] {
        QList<int> numbers;
        for (const platform::SerialPortEntry &entry : m_catalogue->presentPorts())
            numbers << entry.number;
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    env.now = [] { return tl::now(); };
    return env;
}

} // namespace tl::app
