#pragma once

#include "tl/platform/bluetooth.h"
#include "tl/workerfiles.h"
#include "tl/workers/btdevicemodel.h"
#include "tl/workers/tavrosktexts.h"
#include "tl/workers/workerconfig.h"
#include "tl/workers/workerlife.h"
#include "tl/workers/workerprobe.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace tl::platform {
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::workers {

class AdapterHunt;
class IAdapterPorts;

struct TavroskEnvironment {
    platform::IScheduler &scheduler;
    platform::IBluetooth &bluetooth;
    // Test-opens the port of a COM number at 115,200 baud and closes it.
    std::function<PortTest(int com)> testOpen;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // The serial ports of the adapter mode; without them it does not run.
    IAdapterPorts *adapterPorts = nullptr;
};

// The per-device Bluetooth server: every 2 s it discovers the devices in
// range, lists them and the accepted ones (BTScanDev.ini), pairs the first
// accepted one with the configured PIN, opens a serial link to it,
// test-opens the port and, 3 s later, reports it in dev.ini and BTaddr.ini.
// It then keeps the link until it is told to quit. All on the owner's thread.
class TavroskServer final : public QObject, private platform::IBluetoothEvents
{
    Q_OBJECT
public:
    enum class Tray { Normal = 0, PortCreated = 1, NoBluetooth = 2 };
    static constexpr int kDiscoveryCycleMs = 2000;
    static constexpr int kDiscoveryMs = 8000;
    static constexpr int kOpenDelayMs = 1000;
    static constexpr int kReportDelayMs = 3000;
    static constexpr int kPairOpenDelayMs = 6000;
    static constexpr int kAcceptedCap = 101;
    static constexpr int kLargePort = 60;
    // Failed opens in a row after which a device is passed over for the rest
    // of the run, so a broken device in range does not keep a working one
    // from being reached.
    static constexpr int kOpenFailuresToPassOver = 3;

    TavroskServer(QString workerFolder, TavroskEnvironment env, TavroskTexts texts = {});
    ~TavroskServer() override;

    // The start-up steps; false (with *error in the program's texts) when the
    // worker's temp folder cannot be made.
    bool start(QString *error);
    // The exit steps, run once; later calls do nothing.
    void exit();
    bool exited() const { return m_exitDone; }

    // The buttons, on the current row of the list.
    void stopDiscovery();
    void restart();
    void scan();
    void pairRow(int row);
    void openRow(int row);
    void pairAndOpenRow(int row);

    const WorkerConfig &config() const { return m_config; }
    BtDeviceModel &devices() { return m_devices; }
    const QList<workerfiles::ScannedDevice> &acceptedList() const { return m_accepted; }
    const QStringList &passedOver() const { return m_passedOver; }
    const QString &folder() const { return m_files.folder(); }
    bool reported() const { return m_reported; }
    bool largePort() const { return m_largePort; }
    bool discoveryTimerActive() const;
    AdapterHunt *adapterHunt() const { return m_adapter.get(); }
    WorkerLog &log() { return m_log; }
    QString time() const;

    // The adapter path reports its device (the first report of either path wins).
    void reportAdapterDevice(const QString &name, int com, const QString &address);
    // The classic path's usable port ends the adapter hunt.
    void stopTimers();

signals:
    void statusChanged(const QString &text);
    void trayChanged(int image);
    void currentRowChanged(int row);
    // The quit request came (BTD_quit.ini): the window closes.
    void quitRequested();

private:
    // IBluetoothEvents
    void discoveryStarted() override;
    void discoveryComplete(platform::BtError error, const QStringList &addresses) override;
    void pairingFinished(const QString &address, platform::BtError error) override;
    void portOpened(const QString &address, int comNumber, platform::BtError error) override;
    void portClosing(const QString &address, int comNumber) override;

    void setStatus(const QString &text);
    void setTray(Tray tray);
    bool checkStack();
    void discoveryTick();
    bool startDiscovery();
    void secondPassNext();
    void afterPairing(platform::BtError error);
    void skipChosen(bool unpairIt);
    void secondPassDone(bool prepared);
    void openTick();
    void reportTick();
    void reportOpenedDevice();
    void openFailed();
    bool qualifies(const QString &trimmedName, const QString &address) const;
    bool acceptedFirstPass(const QString &name) const;

    workerfiles::BtMessageFiles m_files;
    TavroskEnvironment m_env;
    TavroskTexts m_texts;
    WorkerConfig m_config;
    WorkerLog m_log;
    BtDeviceModel m_devices;
    std::unique_ptr<QuitPoll> m_quitPoll;
    std::unique_ptr<platform::ITimer> m_timer1; // discovery cycle
    std::unique_ptr<platform::ITimer> m_timer2; // open
    std::unique_ptr<platform::ITimer> m_timer3; // "Pair and Open"
    std::unique_ptr<platform::ITimer> m_timer4; // report after the test-open
    std::unique_ptr<AdapterHunt> m_adapter;

    bool m_reported = false;
    bool m_discovering = false;
    bool m_manualScan = false;
    bool m_opening = false;
    bool m_quit = false;
    bool m_largePort = false;
    bool m_exitDone = false;
    int m_openRetries = 0;
    int m_discoveryCount = 0;
    int m_portNumber = 0;
    QStringList m_lastList;
    QHash<QString, int> m_failedOpens; // failed opens in a row, by address
    QStringList m_passedOver;          // never chosen again in this run
    QList<workerfiles::ScannedDevice> m_accepted;

    // The second pass over the last list (a chain: pairing is asynchronous).
    int m_passIndex = -1;
    bool m_pairingWait = false;
    QString m_chosenAddress;
    QString m_chosenName; // trimmed, as discovered
    int m_chosenItem = 0;
    QString m_nameB;
    PairedByUs m_pairedByUs; // pairings this run (or a killed earlier one) made
    bool m_chosenThisRun = false;
    int m_pairOpenRow = -1;
};

} // namespace tl::workers
