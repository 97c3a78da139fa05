/*
 * Builds one slot per bed (port, relay, session, link and panel) around a worker set and a
 * registry that all beds share, and carries start, prepare and stop between them. Link events
 * reach the relay through the session when there is a database and directly otherwise; the relay
 * does its own share and calls the frame entered in views. A start goes through the panel, whose
 * prepareBed callback leads back to PrepareBedFolder, where the link is set up. Start, prepare,
 * stop and the worker operations end in changed, which tells the window.
 */
#include "live/monitor/monitorbeds.h"

#include "core/settings/globals.h"
#include "live/bedworkers/bedfolders.h"

#include <tl/platform/messages.h>
#include <tl/datetime.h>
#include <tl/platform/serialports.h>
#include <tl/platform/serialstream.h>

namespace tl::live {

// The bed's own share of its link's events, then the frame's.
class MonitorBeds::Relay final : public BedObserver
{
public:
    Relay(MonitorBeds &beds, int bed) : m_beds(beds), m_bed(bed) { }

    void linkStateChanged(BedLinkState state) override
    {
        view([&](BedObserver &v) { v.linkStateChanged(state); });
    }
    void targetChanged(const QString &name, const QString &address) override
    {
        view([&](BedObserver &v) { v.targetChanged(name, address); });
    }
    void portOpened(int port, qint32 baud) override
    {
        view([&](BedObserver &v) { v.portOpened(port, baud); });
    }
    void adapterConnecting(const QString &address, const QString &name) override
    {
        view([&](BedObserver &v) { v.adapterConnecting(address, name); });
    }
    void identityChanged(const BedIdentity &identity) override
    {
        view([&](BedObserver &v) { v.identityChanged(identity); });
    }
    void familyProbe(bool off) override
    {
        view([&](BedObserver &v) { v.familyProbe(off); });
    }
    void streamingStarted() override
    {
        view([](BedObserver &v) { v.streamingStarted(); });
    }
    void connected(const BedConnection &connection) override
    {
        // The time-out is stopped and the label cleared before the frame hears of the connection,
        // so a frame that reads the panel sees the connected state. The window is told last.
        m_beds.panel(m_bed).stopConnectTimer();
        m_beds.panel(m_bed).label = BedPanelLabel::None;
        view([&](BedObserver &v) { v.connected(connection); });
        m_beds.changed(m_bed);
    }
    void deviceListChanged() override
    {
        // The bed's own frame comes first, then the refresh of the device lists; the refresh runs
        // even when the bed has no frame.
        view([](BedObserver &v) { v.deviceListChanged(); });
        if (m_beds.refreshDeviceLists)
            m_beds.refreshDeviceLists();
    }
    void noSignal(bool reconnecting) override
    {
        view([&](BedObserver &v) { v.noSignal(reconnecting); });
    }
    void streamFrame(const frames::DeviceFrame &frame) override
    {
        view([&](BedObserver &v) { v.streamFrame(frame); });
    }
    void stopped() override
    {
        view([](BedObserver &v) { v.stopped(); });
        if (m_beds.refreshDeviceLists)
            m_beds.refreshDeviceLists();
    }

private:
    // Looks the frame up at each event, so frames entered after construction are found. Without a
    // frame the event is dropped here. Beds count from 1 and entries from 0: bed 7 reads entry 6.
    void view(const std::function<void(BedObserver &)> &call)
    {
        if (BedObserver *v = m_beds.views[size_t(m_bed - 1)])
            call(*v);
    }
    MonitorBeds &m_beds;
    int m_bed;
};

// Takes env by move, so the body reads m_env. The callbacks made here capture this and look up
// slots and members when called, not now.
MonitorBeds::MonitorBeds(core::AppGlobals &g, MonitorBedsEnvironment env) : m_g(g), m_env(std::move(env))
{
    BedWorkerEnvironment we;
    we.paths = g.paths;
    we.processes = m_env.processes;
    we.peers = m_env.peers;
    we.messages = m_env.messages;
    we.scheduler = m_env.scheduler;
    we.db = m_env.db;
    we.texts = bedWorkerTexts(g);
    // The ports are listed anew at each call; without a listPorts function the answer is an empty
    // list.
    we.presentPorts = [this] {
        QList<int> numbers;
        if (m_env.listPorts) {
            for (const platform::SerialPortEntry &e : m_env.listPorts())
                numbers << e.number;
        }
        return numbers;
    };
    we.now = [] { return tl::now(); };
    we.stopBed = [this](int bed) { StopBed(bed); };
    // The member is tested at call time because the window assigns it only after this constructor
    // has run.
    we.refreshDeviceLists = [this] {
        if (refreshDeviceLists)
            refreshDeviceLists();
    };
    m_workers = std::make_unique<BedWorkers>(std::move(we));
    m_workers->changed = [this](int bed) { changed(bed); };

    for (int bed = 1; bed <= kBedCount; ++bed) {
        Slot &s = slot(bed);
        // The slot owns the stream through its interface, while the raw pointer keeps the serial
        // type that configurePort needs. It stays valid as long as the slot's port does. The
        // device path is empty until configurePort sets it.
        auto *port = new platform::SerialStream(QString());
        s.port.reset(port);
        s.relay = std::make_unique<Relay>(*this, bed);
        BedEnvironment be;
        be.bedNo = bed;
        be.appDir = g.paths.appDir;
        be.scheduler = m_env.scheduler;
        be.port = port;
        be.configurePort = [port](const QString &path, qint32 baud) {
            port->setDevicePath(path);
            platform::SerialSettings settings;
            settings.baud = baud;
            port->setSettings(settings);
        };
        be.listPorts = m_env.listPorts;
        be.tester = m_env.tester;
        be.registry = &m_registry;
        be.database = m_env.db;
        be.now = [] { return QDateTime::currentDateTime(); };
        be.connectedText = g.texts.stYes;
        be.mergeWorkerReports = [this] { m_workers->merge(); };
        // The bed's session keeps its alarms and record (the patient the
        // bed is assigned to) and hands every link event on to the relay.
        BedSessionEnvironment se;
        se.bedNo = bed;
        se.database = m_env.db;
        se.dataDir = g.paths.dataDir;
        se.scheduler = m_env.scheduler;
        se.wallNow = tl::now();
        se.modeNames = g.texts.ModeNames;
        // Read from the settings at each call, so changed limits take effect without building the
        // session again.
        se.settingsLimits = [this] { return AlarmLimits{m_g.para.spo2Low, m_g.para.prLow, m_g.para.prHigh}; };
        se.texts = m_env.liveTexts;
        s.session = std::make_unique<BedSession>(se);
        s.session->setBedView(s.relay.get());
        // Said inside the bed's receive path: only posted, never a box there.
        s.session->message = [this, bed](const QString &text) { m_notices.post(bed, text); };
        // The observer must be settled before be is moved into the link below. With a database the
        // session is attached and passes events on; without one the link reports straight to the
        // relay.
        if (m_env.db)
            s.session->attach(be);
        else
            be.observer = s.relay.get();
        s.link = std::make_unique<BedLink>(std::move(be));
        BedLink *link = s.link.get();
        // Set only now because the link is built after the session, from the environment the
        // session was attached to.
        s.session->setStreamingEnabled([link] { return link->vars().streamingEnabled; });

        BedPanelEnvironment pe;
        pe.paths = g.paths;
        pe.bed = bed;
        pe.messages = m_env.messages;
        pe.scheduler = m_env.scheduler;
        pe.db = m_env.db;
        pe.registry = &m_registry;
        pe.texts = bedPanelTexts(g);
        pe.stopBed = [this, bed] { StopBed(bed); };
        pe.prepareBed = [this, bed] { PrepareBedFolder(bed); };
        // The panel sees a bed as stopped exactly while the slot's started flag is false.
        pe.bedStopped = [this, bed] { return !slot(bed).started; };
        pe.searchCount = [this, bed] { return slot(bed).link->vars().searchCnt; };
        pe.mergeReports = [this] { m_workers->merge(); };
        pe.serialNumber = [this, bed] { return slot(bed).link->vars().identity.serialNumber; };
        pe.ticked = [this, bed] { changed(bed); };
        s.panel = std::make_unique<BedPanel>(std::move(pe));
    }
}

MonitorBeds::~MonitorBeds()
{
    // The links stop their timers before the panels and ports go.
    for (Slot &s : m_slots) {
        // The panel goes first because its callbacks read the link, and the link before the
        // session it may report to. Relay and port are left to the slot's own destruction, so both
        // outlive the link.
        s.panel.reset();
        s.link.reset();
        s.session.reset();
    }
}

void MonitorBeds::changed(int bed)
{
    if (bedChanged)
        bedChanged(bed);
}

void MonitorBeds::startBed(int bed, bool startTimers)
{
    Slot &s = slot(bed);
    // Both flags are set before the click, since the click can lead to PrepareBedFolder, which
    // reads startTimers, and to bedStopped, which reads started.
    s.startTimers = startTimers;
    s.started = true;
    s.panel->startClick();
    changed(bed);
}

void MonitorBeds::PrepareBedFolder(int bed)
{
    Slot &s = slot(bed);
    // The accepted names from the last preparation go in and the new list replaces them, also when
    // the preparation failed.
    const PreparedBedFolder prepared = prepareBedFolder(m_g.paths, bed, s.accepted);
    // Cleared on success, so the error always belongs to the latest attempt.
    s.prepareError = prepared.ok ? QString() : prepared.error;
    s.accepted = prepared.accepted;
    s.link->setAcceptedNames(s.accepted);
    // Names, target mode and scan list mode are handed over before prepare, so the link starts
    // from the panel's current choice.
    s.link->setMode(BedTargetMode(s.panel->targetMode));
    s.link->setScanListMode(s.panel->scanListMode);
    // Timers run only if they were asked for and the folder is ready. With startTimers true and a
    // failed folder the link gets prepare(false), no connect time-out starts, and the bed still
    // counts as started.
    s.link->prepare(s.startTimers && prepared.ok);
    if (s.startTimers && prepared.ok)
        s.panel->startConnectTimer();
    s.started = true;
    changed(bed);
}

void MonitorBeds::StopBed(int bed)
{
    Slot &s = slot(bed);
    // Stopped first, so the connect time-out cannot fire for a bed that is already down. The panel
    // and the worker set reach this method too, through their stopBed callbacks.
    s.panel->stopConnectTimer();
    s.link->StopBed();
    s.started = false;
    changed(bed);
}

void MonitorBeds::startWorker(int bed)
{
    // Only the worker is addressed here; the slot's started flag belongs to the bed's link and is
    // not set by this method.
    m_workers->startClick(bed);
    changed(bed);
}

void MonitorBeds::closeWorker(int bed)
{
    m_workers->closeClick(bed);
    changed(bed);
}

void MonitorBeds::StopBedWorker(int bed)
{
    m_workers->StopBedWorker(bed);
    changed(bed);
}

void MonitorBeds::patientDeleted(int indexNo)
{
    // Nothing here maps a patient to a bed, so every session is given the index.
    for (Slot &s : m_slots) {
        if (s.session)
            s.session->patientDeleted(indexNo);
    }
}

} // namespace tl::live
