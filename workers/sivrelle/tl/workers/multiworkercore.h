#pragma once

#include "tl/platform/bluetooth.h"
#include "tl/workerfiles.h"
#include "tl/workers/clientlink.h"
#include "tl/workers/connectchain.h"
#include "tl/workers/devicelistmodel.h"
#include "tl/workers/discoverycycle.h"
#include "tl/workers/multiworkerstate.h"
#include "tl/workers/portslots.h"
#include "tl/workers/sivrelletexts.h"
#include "tl/workers/slotcloser.h"
#include "tl/workers/workerconfig.h"
#include "tl/workers/workerpanel.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace tl::platform {
class ITimer;
} // namespace tl::platform

namespace tl::workers {

// The multi-device worker: every 5 s (unless BTStop.ini pauses it) it
// discovers the devices in range and lists the accepted ones in
// BTScanDev.ini; then it serves the connect request of BTAddrSel.ini or,
// without one, connects every listed device in turn, each into one of seven
// port slots. It reports the slots in BTOpenDev.ini and closes the slots
// BTCloseDev.ini names. All on the owner's thread, driven by its timers.
//
// This class wires the parts (the discovery cycle, the connect chain, the
// slot closer and the dial-up link, over the state they share), runs the
// start and exit steps, hands the Bluetooth service's events to the part
// that awaits them and takes the window's buttons.
class MultiWorkerCore final : public QObject, private platform::IBluetoothEvents
{
    Q_OBJECT
public:
    static constexpr int kPairedCheckDelayMs = 500;

    MultiWorkerCore(QString workerFolder, MultiWorkerEnvironment env, SivrelleTexts texts = {});
    ~MultiWorkerCore() override;

    // The start-up steps: BTOpenDev.ini goes, the configuration is read,
    // discovery runs (BTStop.ini EndFlag = 0) and slots are watched.
    void start();
    // The exit steps, run once: every slot closed, only the pairings this
    // run made removed, seven empty slots written and the answer withdrawn.
    void exit();
    bool exited() const { return m_shared.closing; }

    // ---- the window's controls ------------------------------------------------
    void startDiscovery() { setDiscoveryPause(true); }           // "Start"
    void stopDiscovery() { setDiscoveryPause(false); }           // "Stop"
    void discover() { m_discovery.discover(); }                  // "Discover"
    void unpairSelected();                                       // "Unpair"
    void pairSelected() { m_chain.pairSelected(); }              // "Pair"
    void openPortOfSelected() { m_chain.openSelected(); }        // "Port"
    void authenticate();                                         // "Authenticate"
    void clearMemo() { m_shared.panel.clearMemo(); }             // "Clear Memo"
    void pairOpen() { m_chain.connectSelected(); }               // "PairOpen"
    void pairOpenAll() { m_discovery.connectAll(); }             // "PairOpen All"
    void setAllDevice(bool on) { m_discovery.setAllDevice(on); } // "All Device"
    void connectPort() { m_chain.connectFields(); }              // "ConnectPort" (edAddr, edName)
    void copySelected();                                         // "Address ->"
    void enableCloseCheck() { m_closer.watchCloseRequests(); }   // "TmrClose"
    void checkPairedLater();                                     // "Paired ?"
    void connectClient() { m_client.connectSelected(); }         // "Connect" (Dial-up Networking)
    void disconnectClient() { m_client.disconnect(); }           // "Disconnect"
    void setSelectedRow(int row) { m_shared.panel.setSelectedRow(row); }
    void setPin(const QString &pin) { m_shared.panel.setPin(pin); }
    void setRequestFields(const QString &address, const QString &name)
    {
        m_shared.panel.setRequestFields(address, name);
    }

    // ---- what the window shows ------------------------------------------------
    DeviceListModel &devices() { return m_shared.panel.devices(); }
    int selectedRow() const { return m_shared.panel.selectedRow(); }
    const QStringList &memo() const { return m_shared.panel.memo(); }
    const QString &status() const { return m_shared.panel.status(); }
    const QString &searchCount() const { return m_shared.panel.searchCount(); }
    const QString &pin() const { return m_shared.panel.pin(); }
    int currentSlot() const { return m_shared.panel.currentSlot(); }
    const QString &addressField() const { return m_shared.panel.addressField(); }
    const QString &nameField() const { return m_shared.panel.nameField(); }
    const WorkerControls &controls() const { return m_shared.panel.controls(); }
    bool allDevice() const { return m_shared.panel.allDevice(); }

    // ---- state, for the program and its checks ----------------------------
    const PortSlots &portSlots() const { return m_shared.portSlots; }
    const WorkerConfig &config() const { return m_shared.config; }
    const QList<workerfiles::ScannedDevice> &acceptedList() const { return m_discovery.acceptedList(); }
    bool discovering() const { return m_shared.discovering; }
    bool requestPending() const { return m_shared.requestPending; }
    bool largePort() const { return m_shared.largePort; }
    const QString &folder() const { return m_shared.files.folder(); }

    // Files and steps named by the rest of the worker.
    void writeOpenSlots() { m_shared.writeOpenSlots(); }
    void releaseSelRequest() { m_shared.releaseSelRequest(); }
    void setDiscoveryPause(bool run) { m_shared.setDiscoveryPause(run); }
    bool isDiscoveryPaused() { return m_shared.isDiscoveryPaused(); }
    void unpairByAddress(const QString &address) { m_closer.unpairByAddress(address); }
    void setDeviceRowState(const QString &address, bool paired, int com)
    {
        m_shared.setDeviceRowState(address, paired, com);
    }
    // slot 1..7 names the slot, anything else takes the first free one; row
    // -1 finds the list row by address.
    void connectDevice(const QString &address, const QString &name, int slot, int row)
    {
        m_chain.connectDevice(address, name, slot, row);
    }

signals:
    void statusChanged(const QString &text);
    void memoChanged();
    void trayChanged(int image);
    // edPort, edAddr, edName, edPIN, lblSearchCnt
    void fieldsChanged();
    void controlsChanged();
    void selectedRowChanged(int row);

private:
    // IBluetoothEvents
    void discoveryStarted() override { m_discovery.discoveryStarted(); }
    void discoveryComplete(platform::BtError error, const QStringList &addresses) override
    {
        m_discovery.discoveryComplete(error, addresses);
    }
    void pairingFinished(const QString &address, platform::BtError error) override
    {
        m_chain.pairingFinished(address, error);
    }
    void portOpened(const QString &address, int comNumber, platform::BtError error) override
    {
        m_chain.portOpened(address, comNumber, error);
    }
    void portClosing(const QString &address, int comNumber) override;
    void clientConnected(const QString &address, platform::BtError error) override;
    void clientReceived(const QString &address, int bytes) override;
    void clientDisconnected(const QString &address) override;

    void announce(WorkerPanel::Change change);
    void rediscoverAfterClose();
    void pairedCheckTick();

    MultiWorkerState m_shared;
    SlotCloser m_closer;
    ConnectChain m_chain;
    DiscoveryCycle m_discovery;
    ClientLink m_client;
    std::unique_ptr<platform::ITimer> m_pairedCheckTimer; // re-reads the selected row's paired state
};

} // namespace tl::workers
