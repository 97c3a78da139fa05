#pragma once

#include "tl/platform/bluetooth.h"
#include "tl/workerfiles.h"
#include "tl/workers/devicelistmodel.h"
#include "tl/workers/portslots.h"
#include "tl/workers/sivrelletexts.h"
#include "tl/workers/workerconfig.h"
#include "tl/workers/workerlife.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tl::platform {
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::workers {

struct MultiWorkerEnvironment {
    platform::IScheduler &scheduler;
    platform::IBluetooth &bluetooth;
    // Test-opens the port of a COM number at 115,200 baud and closes it;
    // true when it is usable (held open by another program counts).
    std::function<bool(int com)> testOpen;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// Which of the window's controls may be used now.
struct WorkerControls {
    bool pairOpen = true;
    bool pairOpenAll = true;
    bool connectPort = true;
    bool port = true;
    bool list = true;
    bool operator==(const WorkerControls &) const = default;
};

// The multi-device worker: every 5 s (unless BTStop.ini pauses it) it
// discovers the devices in range and lists the accepted ones in
// BTScanDev.ini; then it serves the connect request of BTAddrSel.ini or,
// without one, connects every listed device in turn, each into one of seven
// port slots. It reports the slots in BTOpenDev.ini and closes the slots
// BTCloseDev.ini names. All on the owner's thread, driven by its timers.
class MultiWorkerCore final : public QObject, private platform::IBluetoothEvents
{
    Q_OBJECT
public:
    enum class Tray { Normal = 0, NoBluetooth = 2 };
    static constexpr int kDiscoveryCycleMs = 5000;
    static constexpr int kSearchTickMs = 5000;
    static constexpr int kSearchTicksLimit = 30; // past it (155 s) the flag goes
    static constexpr int kSelDelayMs = 100;
    static constexpr int kConnectTickMs = 1000;
    static constexpr int kOpenDelayMs = 1000;
    static constexpr int kCloseCheckMs = 3000;
    static constexpr int kDiscoverAfterCloseMs = 1000;
    static constexpr int kPairedCheckMs = 500;
    static constexpr int kDiscoveryMs = 8000;
    static constexpr int kAcceptedCap = 101;
    static constexpr int kMemoLines = 100;
    static constexpr int kLargePort = 60;
    static constexpr int kClientTimeoutMs = 20000;
    static constexpr char kDialUpUuid[] = "00001103-0000-1000-8000-00805f9b34fb";

    MultiWorkerCore(QString workerFolder, MultiWorkerEnvironment env, SivrelleTexts texts = {});
    ~MultiWorkerCore() override;

    // The start-up steps: BTOpenDev.ini goes, the configuration is read,
    // discovery runs (BTStop.ini EndFlag = 0) and slots are watched.
    void start();
    // The exit steps, run once: every slot closed, only the pairings this
    // run made removed, seven empty slots written and the answer withdrawn.
    void exit();
    bool exited() const { return m_closing; }

    // ---- the window's controls ------------------------------------------------
    void startDiscovery() { setDiscoveryPause(true); } // "Start"
    void stopDiscovery() { setDiscoveryPause(false); } // "Stop"
    void discover();                                   // "Discover"
    void unpairSelected();                             // "Unpair"
    void pairSelected();                               // "Pair"
    void openPortOfSelected();                         // "Port"
    void authenticate();                               // "Authenticate"
    void clearMemo();                                  // "Clear Memo"
    void pairOpen();                                   // "PairOpen"
    void pairOpenAll();                                // "PairOpen All"
    void setAllDevice(bool on);                        // "All Device"
    void connectPort();                                // "ConnectPort" (edAddr, edName)
    void copySelected();                               // "Address ->"
    void enableCloseCheck();                           // "TmrClose"
    void checkPairedLater();                           // "Paired ?"
    void connectClient();                              // "Connect" (Dial-up Networking)
    void disconnectClient();                           // "Disconnect"
    void setSelectedRow(int row);
    void setPin(const QString &pin) { m_pin = pin; }
    void setRequestFields(const QString &address, const QString &name);

    // ---- what the window shows ------------------------------------------------
    DeviceListModel &devices() { return m_devices; }
    int selectedRow() const { return m_selectedRow; }
    const QStringList &memo() const { return m_memo; }
    const QString &status() const { return m_status; }
    const QString &searchCount() const { return m_searchCount; }
    const QString &pin() const { return m_pin; }
    int currentSlot() const { return m_current; }
    const QString &addressField() const { return m_edAddr; }
    const QString &nameField() const { return m_edName; }
    const WorkerControls &controls() const { return m_controls; }
    bool allDevice() const { return m_allDevice; }

    // ---- state, for the program and its checks ----------------------------
    const PortSlots &portSlots() const { return m_slots; }
    const WorkerConfig &config() const { return m_config; }
    const QList<workerfiles::ScannedDevice> &acceptedList() const { return m_accepted; }
    bool discovering() const { return m_discovering; }
    bool requestPending() const { return m_requestPending; }
    bool largePort() const { return m_largePort; }
    const QString &folder() const { return m_files.folder(); }

    // Files and steps named by the rest of the worker.
    void writeOpenSlots();
    void releaseSelRequest();
    void setDiscoveryPause(bool run);
    bool isDiscoveryPaused();
    void unpairByAddress(const QString &address);
    void setDeviceRowState(const QString &address, bool paired, int com);
    // slot 1..7 names the slot, anything else takes the first free one; row
    // -1 finds the list row by address.
    void connectDevice(const QString &address, const QString &name, int slot, int row);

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
    void discoveryStarted() override;
    void discoveryComplete(platform::BtError error, const QStringList &addresses) override;
    void pairingFinished(const QString &address, platform::BtError error) override;
    void portOpened(const QString &address, int comNumber, platform::BtError error) override;
    void portClosing(const QString &address, int comNumber) override;
    void clientConnected(const QString &address, platform::BtError error) override;
    void clientReceived(const QString &address, int bytes) override;
    void clientDisconnected(const QString &address) override;

    void setStatus(const QString &text);
    void addMemo(const QString &line);
    void setTray(Tray tray);
    void setControls(const std::function<void(WorkerControls &)> &change);
    void setCurrentSlot(int slot);
    QString time() const;
    QString errorText(platform::BtError error) const;
    bool hasRadio();
    void readConfig();
    bool accepted(const QString &name) const;
    void fillList();

    void discoveryTick();
    void searchTick();
    void serveRequest();
    void connectTick();
    void openTick();
    void closePortTick();
    void pairedCheckTick();

    // connectDevice as a chain: the pairing answers later.
    void connectAfterPairing(platform::BtError error);
    void connectPrepared(const QString &name);
    void connectFailed();
    void endConnect();
    void finishConnectAttempt();
    void closeSlotPort(int slot);
    void freeSlot(int slot);
    void unpairIfOurs(const QString &address);

    workerfiles::BtMessageFiles m_files;
    MultiWorkerEnvironment m_env;
    SivrelleTexts m_texts;
    WorkerConfig m_config;
    DeviceListModel m_devices;
    PortSlots m_slots;

    std::unique_ptr<platform::ITimer> m_timer1;       // discovery cycle
    std::unique_ptr<platform::ITimer> m_timerSearch;  // discovery watchdog
    std::unique_ptr<platform::ITimer> m_timerSel;     // serves BTAddrSel.ini
    std::unique_ptr<platform::ITimer> m_timerConnect; // "PairOpen All" walk
    std::unique_ptr<platform::ITimer> m_timer2;       // opens the current slot
    std::unique_ptr<platform::ITimer> m_timerClose;   // serves BTCloseDev.ini
    std::unique_ptr<platform::ITimer> m_timerDiscover;
    std::unique_ptr<platform::ITimer> m_timerChkPair;

    // window state
    QStringList m_memo;
    QString m_status;
    QString m_searchCount;
    QString m_pin;
    QString m_edAddr;
    QString m_edName;
    int m_current = 1;
    int m_selectedRow = -1;
    bool m_allDevice = false;
    WorkerControls m_controls;

    // worker state
    bool m_hasList = false;
    QStringList m_lastList;
    QList<workerfiles::ScannedDevice> m_accepted;
    QString m_requestAddress;
    QString m_requestName;
    bool m_requestPending = false;
    QString m_lastPairOpenAddress;
    bool m_discovering = false;
    bool m_connectBusy = false;
    bool m_closeBusy = false;
    bool m_closing = false;
    bool m_testOpen = false;
    bool m_largePort = false;
    int m_searchTicks = 0;
    PairedByUs m_pairedByUs;                             // pairings this run (or a killed earlier one) made
    std::optional<workerfiles::OpenSlots> m_openWritten; // BTOpenDev.ini as last written

    // the connect under way
    enum class PairWait { None, Connect, Button };
    PairWait m_pairWait = PairWait::None;
    QString m_connAddress;
    int m_connRow = -1;
    int m_pairButtonRow = -1;
    std::function<void()> m_afterConnect; // the caller's next step, once the chain ends
    QString m_openingAddress;             // the port Timer2 opened and AfterOpen answers
    int m_ownClose = 0;                   // closes of our own under way (not a device's drop)
    bool m_clientActive = false;          // the "Connect" link, connecting or connected
};

} // namespace tl::workers
