/*
 * Joins the parts of the multi-device worker over one MultiWorkerState and turns panel changes
 * into Qt signals for the window. Bluetooth events come in here and go on to the part that waits
 * for them: the cycle, the chain, the closer or the dial-up link. start() brings files and shared
 * state to a known beginning before the cycle and the close check run; exit() marks the state as
 * closing and stops the timers before it closes the slots. The closer reports back through a
 * callback that asks the cycle for a new discovery.
 */
#include "tl/workers/multiworkercore.h"

#include "tl/platform/scheduler.h"
#include "tl/workers/workerlife.h"

namespace tl::workers {

using namespace tl::workerfiles;
using platform::BtError;

// The closer's callback uses m_discovery, which is built after the closer, so it must not run
// before construction is over. Members are built in the order the class declares them, shared
// state first.
MultiWorkerCore::MultiWorkerCore(QString workerFolder, MultiWorkerEnvironment env, SivrelleTexts texts)
    : m_shared(std::move(workerFolder), std::move(env), std::move(texts)),
      m_closer(m_shared, [this] { rediscoverAfterClose(); }), m_chain(m_shared, m_closer),
      m_discovery(m_shared, m_chain), m_client(m_shared)
{
    m_shared.panel.setListener([this](WorkerPanel::Change change) { announce(change); });
    m_pairedCheckTimer = m_shared.env.scheduler.createTimer([this] { pairedCheckTick(); });
    m_pairedCheckTimer->setInterval(kPairedCheckDelayMs);
    m_pairedCheckTimer->setSingleShot(true);
    // Comes last, when the parts that events are handed to exist; the destructor takes the pointer
    // back before those parts go.
    m_shared.env.bluetooth.setEvents(this);
}

MultiWorkerCore::~MultiWorkerCore() { m_shared.env.bluetooth.setEvents(nullptr); }

void MultiWorkerCore::announce(WorkerPanel::Change change)
{
    const WorkerPanel &panel = m_shared.panel;
    switch (change) {
    case WorkerPanel::Change::Status: {
        // A copy: a listener may set the next status while this one is heard.
        const QString text = panel.status();
        emit statusChanged(text);
        return;
    }
    case WorkerPanel::Change::Memo:
        emit memoChanged();
        return;
    case WorkerPanel::Change::Tray:
        emit trayChanged(int(panel.tray()));
        return;
    case WorkerPanel::Change::Fields:
        emit fieldsChanged();
        return;
    case WorkerPanel::Change::Controls:
        emit controlsChanged();
        return;
    case WorkerPanel::Change::SelectedRow:
        emit selectedRowChanged(panel.selectedRow());
        return;
    }
}

// ---- start and exit ----------------------------------------------------------------

void MultiWorkerCore::start()
{
    m_shared.largePort = false;
    m_chain.reset();
    m_shared.panel.forgetMemo();
    m_shared.files.remove(kOpenDev);
    m_shared.forgetOpenSlotsWritten();
    m_closer.reset();
    m_shared.panel.setPin(builtInPin(m_shared.files.folder()));
    // A run that was killed left its pairings: this run's exit removes them.
    m_shared.pairedByUs.load();
    m_shared.readConfig();
    m_shared.portSlots = PortSlots();
    m_shared.clearRequest();
    m_shared.panel.setTray(WorkerPanel::Tray::Normal);
    m_shared.discovering = false;
    m_discovery.start();
    // True means run: it sets EndFlag to 0, so a pause left in BTStop.ini does not hold this run
    // back.
    setDiscoveryPause(true);
    m_closer.watchCloseRequests();
    m_shared.panel.showFields();
}

void MultiWorkerCore::exit()
{
    if (m_shared.closing)
        return;
    // Set before the slots close: rediscoverAfterClose() and pairedCheckTick() look at it and do
    // nothing, and a second exit() returns at once.
    m_shared.closing = true;
    m_discovery.stopTimers();
    m_closer.stopTimers();
    m_chain.stopTimers();
    m_pairedCheckTimer->stop();
    m_closer.closeAll();
    m_client.disconnect();
    // A pairing still running would leave the device paired behind us.
    m_chain.recordPendingPairings();
    // Only the pairings this run made go: the user's own devices stay paired.
    m_shared.pairedByUs.unpairAll(m_shared.env.bluetooth);
    // Must follow closeAll(), so that the file shows seven empty slots and not links that are
    // gone.
    m_shared.writeOpenSlots();
    m_shared.releaseSelRequest();
}

void MultiWorkerCore::rediscoverAfterClose()
{
    if (!m_shared.closing)
        m_discovery.discover();
}

// ---- events --------------------------------------------------------------------------

void MultiWorkerCore::portClosing(const QString &address, int comNumber)
{
    Q_UNUSED(comNumber);
    m_closer.portClosing(address);
}

void MultiWorkerCore::clientConnected(const QString &address, BtError error)
{
    Q_UNUSED(address);
    m_client.connected(error);
}

void MultiWorkerCore::clientReceived(const QString &address, int bytes)
{
    Q_UNUSED(address);
    m_client.received(bytes);
}

void MultiWorkerCore::clientDisconnected(const QString &address)
{
    Q_UNUSED(address);
    m_client.disconnected();
}

// ---- the other controls --------------------------------------------------------------

void MultiWorkerCore::unpairSelected()
{
    WorkerPanel &panel = m_shared.panel;
    // The list is disabled for the length of this step and enabled again at the end, also with no
    // radio or no selected row.
    panel.setControls([](WorkerControls &c) { c.list = false; });
    if (!m_shared.hasRadio()) {
        panel.setStatus(m_shared.texts.failRadio);
    } else if (panel.selectedRow() >= 0) {
        // A copy, so the address does not hang on the row while the closer works and the row is
        // changed.
        const QString address = panel.selected().address;
        m_closer.unpairEverywhere(address);
        panel.devices().setCom(panel.selectedRow(), QString());
        m_pairedCheckTimer->start();
        panel.setStatus(m_shared.texts.btnUnpair);
    }
    m_shared.writeOpenSlots();
    panel.setControls([](WorkerControls &c) { c.list = true; });
}

void MultiWorkerCore::authenticate()
{
    m_shared.testOpen = false;
    m_shared.panel.setStatus(m_shared.texts.authenticator);
}

void MultiWorkerCore::copySelected()
{
    WorkerPanel &panel = m_shared.panel;
    if (panel.selectedRow() < 0) {
        panel.setStatus(m_shared.texts.selectDeviceCopy);
        return;
    }
    const DeviceListRow &row = panel.selected();
    panel.setRequestFields(row.address, row.name);
}

void MultiWorkerCore::checkPairedLater() { m_pairedCheckTimer->start(); }

// Reads the row selected when the timer fires, which need not be the one selected when it was
// started. A failed query puts the error text where yes or no would stand.
void MultiWorkerCore::pairedCheckTick()
{
    WorkerPanel &panel = m_shared.panel;
    if (m_shared.closing || panel.selectedRow() < 0)
        return;
    bool paired = false;
    const BtError error = m_shared.env.bluetooth.devicePaired(panel.selected().address, &paired);
    panel.devices().setPaired(panel.selectedRow(), error != BtError::None ? MultiWorkerState::errorText(error)
                                                   : paired               ? m_shared.texts.yes
                                                                          : m_shared.texts.no);
}

} // namespace tl::workers

#include "moc_multiworkercore.cpp"
