/*
 * Runs the repeating search for devices and hands the result to the connect chain. cycleTick
 * starts a discovery, discoveryComplete stores and filters the addresses, and after a delay
 * serveRequest either connects the one device named in the selection file or has walkTick step
 * through the list. The shared discovering flag spans all of this, so a new cycle waits until an
 * early end, the chain's finishAttempt or the watchdog clears it. Walk and chain meet in the
 * panel's controls: pairOpen off holds the next step back, pairOpenAll off marks work in progress.
 */
#include "tl/workers/discoverycycle.h"

#include "tl/platform/scheduler.h"
#include "tl/workers/connectchain.h"

namespace tl::workers {

using namespace tl::workerfiles;
using platform::BtError;

DiscoveryCycle::DiscoveryCycle(MultiWorkerState &shared, ConnectChain &chain) : m_shared(shared), m_chain(chain)
{
    auto &s = m_shared.env.scheduler;
    const auto make = [&s](int ms, bool single, std::function<void()> tick) {
        auto timer = s.createTimer(std::move(tick));
        timer->setInterval(ms);
        timer->setSingleShot(single);
        return timer;
    };
    // Only the request timer fires once per start; the other three repeat until stopped.
    m_cycleTimer = make(kCycleMs, false, [this] { cycleTick(); });
    m_watchdogTimer = make(kWatchdogTickMs, false, [this] { watchdogTick(); });
    m_requestTimer = make(kRequestDelayMs, true, [this] { serveRequest(); });
    m_walkTimer = make(kWalkStepMs, false, [this] { walkTick(); });
}

DiscoveryCycle::~DiscoveryCycle() = default;

void DiscoveryCycle::start() { m_cycleTimer->start(); }

void DiscoveryCycle::stopTimers()
{
    for (auto *timer : {m_cycleTimer.get(), m_walkTimer.get(), m_requestTimer.get(), m_watchdogTimer.get()})
        timer->stop();
}

bool DiscoveryCycle::accepted(const QString &name) const
{
    for (const QString &entry : m_shared.config.acceptedNames) {
        // A name fits if it equals an entry or if its part before the first colon does, once
        // trimmed. The entry "ABC" accepts "ABC" and "ABC : 12", but not "ABC 12".
        if (name == entry
            || (name.contains(QLatin1Char(':')) && name.section(QLatin1Char(':'), 0, 0).trimmed() == entry))
            return true;
    }
    return false;
}

// ---- discovery ---------------------------------------------------------------------

void DiscoveryCycle::cycleTick()
{
    const bool paused = m_shared.isDiscoveryPaused();
    if (m_shared.closing)
        return;
    const PortSlot &last = m_shared.portSlots.at(PortSlots::kCount);
    // A tick that finds the last slot in use, a pause, a running cycle or a busy chain is simply
    // skipped; the next one checks again.
    if ((m_shared.panel.currentSlot() == PortSlots::kCount && last.com > 0) || paused || m_shared.discovering
        || m_chain.busy())
        return;
    m_shared.clearRequest();
    // Set before discover(), whose early ends clear it again when no discovery could be started.
    m_shared.discovering = true;
    m_shared.panel.setControls([](WorkerControls &c) { c.pairOpenAll = false; });
    m_watchdogTicks = 0;
    m_shared.panel.setSearchCount(QStringLiteral("0s"));
    m_watchdogTimer->start();
    discover();
}

void DiscoveryCycle::watchdogTick()
{
    ++m_watchdogTicks;
    // Whole seconds, by integer division: a tick of 2000 ms would show "6s" at the third tick.
    m_shared.panel.setSearchCount(QString::number(m_watchdogTicks * (kWatchdogTickMs / 1000)) + QLatin1Char('s'));
    // Acts on the first tick past the limit. Clearing discovering lets cycleTick start afresh when
    // an answer never came; the count restarts because this timer keeps running.
    if (m_watchdogTicks > kWatchdogTicksLimit) {
        m_watchdogTicks = 0;
        // The service refuses a new discovery while a hung one still runs.
        if (m_shared.discovering)
            m_shared.env.bluetooth.stopDiscovery();
        m_shared.discovering = false;
        m_shared.panel.addMemo(QStringLiteral("false"));
    }
}

void DiscoveryCycle::discover()
{
    if (m_shared.closing)
        return;
    WorkerPanel &panel = m_shared.panel;
    m_shared.readConfig();
    // A request still waiting from the previous discovery must not be served while the list is
    // being rebuilt.
    m_requestTimer->stop();
    panel.addMemo(QStringLiteral("Discover bluetooth ... ") + m_shared.time());
    m_shared.writeOpenSlots();
    const platform::BtStackStatus stack = m_shared.env.bluetooth.stackStatus();
    if (!stack.present || !stack.apiLoaded) {
        panel.setStatus(m_shared.texts.noBluetoothApi);
        panel.setTray(WorkerPanel::Tray::NoBluetooth);
        m_shared.discovering = false;
        return;
    }
    // Without a radio the discovery is not even asked for. In both cases the flag is released, so
    // a later cycle tick tries again.
    if (!m_shared.hasRadio() || m_shared.env.bluetooth.startDiscovery(kDiscoveryMs) != BtError::None)
        m_shared.discovering = false;
    panel.setTray(WorkerPanel::Tray::Normal);
}

void DiscoveryCycle::discoveryStarted()
{
    // Empties only the visible list; lastList keeps the previous addresses until the new result
    // arrives.
    m_shared.panel.devices().setRows({});
    m_shared.panel.setSelectedRow(-1);
    m_shared.panel.setStatus(m_shared.texts.discoveryStarted);
}

void DiscoveryCycle::discoveryComplete(BtError error, const QStringList &addresses)
{
    if (m_shared.closing)
        return;
    WorkerPanel &panel = m_shared.panel;
    panel.setStatus(m_shared.texts.discoveryComplete);
    if (error != BtError::None) {
        panel.setStatus(m_shared.texts.discoveryError);
        // The old addresses stay in lastList, but setAllDevice won't build a list from them after
        // a failed discovery.
        m_hasList = false;
        m_shared.discovering = false;
        return;
    }
    m_hasList = true;
    m_shared.lastList = addresses;
    m_accepted.clear();
    // Finding nothing is a valid result: m_hasList stays true and the scan file is rewritten with
    // no devices.
    if (addresses.isEmpty()) {
        panel.setStatus(m_shared.texts.nothingFound);
        writeWorkerScanList(m_shared.files.path(kScanDev), {}, ScanList::Scan);
        m_shared.discovering = false;
        return;
    }
    // The cap counts accepted devices only, so unreadable or foreign names do not use it up.
    for (int i = 0; i < addresses.size() && m_accepted.size() < kAcceptedCap; ++i) {
        QString name;
        if (m_shared.env.bluetooth.deviceName(addresses[i], &name) != BtError::None)
            continue;
        if (accepted(name))
            m_accepted.append(ScannedDevice{name, addresses[i]});
    }
    // One durable replacement: no key of an earlier, longer list survives.
    writeWorkerScanList(m_shared.files.path(kScanDev), m_accepted, ScanList::Scan);
    fillList();
    // discovering stays set during this delay, so no new cycle can slip in before serveRequest.
    if (!m_shared.isDiscoveryPaused() && !m_shared.closing)
        m_requestTimer->start();
}

// Rebuilds the rows from lastList, asking the service again for each name and pairing. Normally a
// device needs a readable, accepted name and must not be among the skipped addresses, compared
// without regard to case. With allDevice on, all three tests are passed over and an unreadable
// name shows as its error text.
void DiscoveryCycle::fillList()
{
    platform::IBluetooth &bluetooth = m_shared.env.bluetooth;
    const SivrelleTexts &texts = m_shared.texts;
    QList<DeviceListRow> rows;
    for (const QString &address : std::as_const(m_shared.lastList)) {
        QString name;
        const BtError nameError = bluetooth.deviceName(address, &name);
        if (!m_shared.panel.allDevice()
            && (nameError != BtError::None || !accepted(name)
                || m_shared.config.skippedAddresses.contains(address, Qt::CaseInsensitive)))
            continue;
        DeviceListRow row;
        row.address = address;
        row.name = nameError == BtError::None ? name : MultiWorkerState::errorText(nameError);
        bool paired = false;
        const BtError pairedError = bluetooth.devicePaired(address, &paired);
        row.paired = pairedError != BtError::None ? MultiWorkerState::errorText(pairedError)
                     : paired                     ? texts.yes
                                                  : texts.no;
        if (const int n = m_shared.portSlots.openWith(address))
            row.com = QString::number(m_shared.portSlots.at(n).com);
        rows.append(row);
    }
    m_shared.panel.devices().setRows(std::move(rows));
    m_shared.panel.clearSelection();
}

void DiscoveryCycle::setAllDevice(bool on)
{
    WorkerPanel &panel = m_shared.panel;
    // The choice is kept even when the list can't be refilled below, so the next fillList follows
    // it. No new discovery is started here.
    panel.setAllDevice(on);
    if (!m_hasList) {
        panel.setStatus(m_shared.texts.discoveryErrorTryAgain);
        return;
    }
    if (m_shared.lastList.isEmpty()) {
        panel.setStatus(m_shared.texts.nothingFoundList);
        return;
    }
    if (!m_shared.hasRadio()) {
        panel.setStatus(m_shared.texts.radioError);
        return;
    }
    fillList();
}

// ---- serving the request and the walk over the list ------------------------------------

void DiscoveryCycle::serveRequest()
{
    if (m_shared.closing)
        return;
    WorkerPanel &panel = m_shared.panel;
    // No selection file means no particular device is asked for, so the whole list is walked.
    if (!m_shared.files.exists(kAddrSel)) {
        m_shared.requestPending = false;
        panel.setControls([](WorkerControls &c) { c.pairOpenAll = false; });
        connectAll();
        return;
    }
    const AddrSelection sel = readAddrSelection(m_shared.files.path(kAddrSel));
    // This selection asks for no connect; the cycle ends here and the flag is released.
    if (sel.linkState) {
        m_shared.requestPending = false;
        m_shared.discovering = false;
        return;
    }
    m_shared.requestAddress = sel.address.trimmed();
    m_shared.requestName = sel.device;
    m_shared.requestPending = true;
    m_shared.testOpen = true;
    panel.setRequestFields(sel.address, sel.device);
    panel.setControls([](WorkerControls &c) { c.pairOpenAll = false; });
    const auto enableAll = [&panel] { panel.setControls([](WorkerControls &c) { c.pairOpenAll = true; }); };
    // connectDevice would return without running its callback, which would leave pairOpenAll off,
    // so the button is given back here.
    if (m_chain.busy()) {
        enableAll();
        return;
    }
    // enableAll runs when the attempt's own steps end, on refusal as well as on success, and
    // possibly before the port is open.
    m_chain.connectDevice(sel.address, sel.device, sel.selPort, -1, enableAll);
}

void DiscoveryCycle::connectAll()
{
    WorkerPanel &panel = m_shared.panel;
    if (panel.devices().rowCount() == 0) {
        panel.setStatus(m_shared.texts.noDevice);
        m_shared.discovering = false;
        // Nothing to walk: the button comes back at once.
        panel.setControls([](WorkerControls &c) { c.pairOpenAll = true; });
        return;
    }
    // A row that is already selected becomes the starting point; the rows above it are not
    // visited.
    if (panel.selectedRow() < 0)
        panel.setSelectedRow(0);
    panel.setControls([](WorkerControls &c) { c.pairOpenAll = false; });
    // The first device is taken one timer step later, by walkTick.
    m_walkTimer->start();
}

void DiscoveryCycle::walkTick()
{
    if (m_shared.closing)
        return;
    WorkerPanel &panel = m_shared.panel;
    // A discovery that starts meanwhile empties the list and so ends the walk.
    if (panel.devices().rowCount() == 0) {
        m_walkTimer->stop();
        panel.setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
        return;
    }
    // Off from connectDevice until finishAttempt, so the wait covers pairing, the opening delay
    // and the port's answer.
    if (!panel.controls().pairOpen)
        return; // a connect is under way
    m_chain.connectSelected();
    const int selected = panel.selectedRow();
    // Moves on at once, while the device just taken may still be connecting. With three rows, the
    // steps take rows 0, 1 and 2, and the timer stops with the last. It also stops once the last
    // slot is current.
    if (panel.currentSlot() != PortSlots::kCount && selected >= 0 && selected < panel.devices().rowCount() - 1)
        panel.setSelectedRow(selected + 1);
    else
        m_walkTimer->stop();
}

} // namespace tl::workers
