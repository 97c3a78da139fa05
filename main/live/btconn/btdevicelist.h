#pragma once

// The device list of the Bluetooth connection window: the names the user
// accepts, and the merge of the wireless worker's reports (discovered
// devices, open slots) and of the port hunt's identified devices into the
// working table LsBT_tmp.

#include "core/database/wirelesslist.h"

#include <tl/workerfiles.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tl::db {
class Database;
}
namespace tl::platform {
class IPeers;
class IProcesses;
} // namespace tl::platform

namespace tl::live {

// The multi-device worker: its program, the copy that runs, its title.
inline const QString kWirelessWorker = QStringLiteral("Sivrelle");
inline const QString kWirelessWorkerCopy = QStringLiteral("Sivrelle_tmp");
inline const QString kWirelessWorkerTitle = QStringLiteral("Wireless Device");

inline constexpr int kMaxAcceptedNames = 51;
inline constexpr int kMaxScanEntries = 101;
inline constexpr int kOpenSlotCount = 7;

// The accepted names of BTD.ini's DevName: split at ",", at most 50 pieces
// from the front each trimmed, the trimmed rest the last entry. An empty
// text gives one empty entry.
QStringList splitConnectionNames(const QString &devName);

// The name a row is selected by: DevName up to its first ":".
bool nameAccepted(const QString &devName, const QStringList &acceptedNames);

struct BtDeviceListEnv {
    QString appDir;
    platform::IPeers *peers = nullptr;         // is the worker running
    platform::IProcesses *processes = nullptr; // starts it
    std::function<TDateTime()> now;
};

class BtDeviceList
{
public:
    BtDeviceList(db::Database &db, BtDeviceListEnv env);

    // ---- names ---------------------------------------------------------------
    // BTD_Oxi.ini's names, unticked; the trimmed text is the raw list.
    void loadDeviceNameList();
    const QStringList &offeredNames() const { return m_offered; }
    const QString &rawOfferedNames() const { return m_rawOffered; }
    void setTicked(int item, bool ticked);
    void tickAll(bool ticked);
    bool ticked(int item) const { return item >= 0 && item < m_ticked.size() && m_ticked[item]; }
    // The ticked names (or the raw list when none is ticked) into BTD.ini,
    // SPP 0, and the accepted names read back.
    void saveAcceptedNames();
    const QStringList &acceptedNames() const { return m_accepted; }

    // ---- merges --------------------------------------------------------------
    // The 5 s refresh: starts the worker when it is not running, merges its
    // files into the table and selects the accepted rows. True when a row
    // was inserted, written or deleted (the grid is read again). Does nothing
    // while stopped or while a refresh runs.
    bool refreshWirelessList();
    // The live window's copy of the merge: no names, worker start or selection.
    bool syncBtDeviceTable();
    // The device the hunt identified on a port.
    void updateBtDeviceRow(const QString &name, const QString &address, int port);
    // A device an adapter on `port` reported: listed once per address, as
    // reached through the adapter. True when a row was added.
    bool addAdapterDevice(const QString &name, const QString &address, int port);
    // DEVICE and ADDRESS of the first open slot on that port (port above 0).
    std::optional<workerfiles::DeviceEntry> findOpenDevice(int port) const;

    // ---- the window's buttons ------------------------------------------------
    // Scan: the worker may go on, the list starts empty.
    void scanStarted();
    // Receive and Upload: the worker pauses; the row (when there is one)
    // becomes dev.ini's device. A classic device without a port becomes a
    // connect request to the worker (Receive only).
    void receive(const std::optional<db::WirelessListRow> &row);
    void upload(const std::optional<db::WirelessListRow> &row);
    static bool uploadAllowed(const std::optional<db::WirelessListRow> &row);
    // Close all: the worker is asked to close, the classic devices go and
    // the worker's files are deleted; the list stays stopped.
    void closeAll();

    void setStopped(bool stopped) { m_stopped = stopped; }
    bool stopped() const { return m_stopped; }

    db::Database &database() { return m_db; }
    const QList<workerfiles::ScannedDevice> &scanList() const { return m_scan; }
    const workerfiles::OpenSlots &openSlots() const { return m_slots; }

private:
    bool merge(bool select);
    void startWorkerIfIdle();
    QString file(QLatin1StringView name) const { return m_files.path(name); }

    db::Database &m_db;
    db::WirelessListRepository m_rows;
    BtDeviceListEnv m_env;
    workerfiles::BtMessageFiles m_files;
    QStringList m_offered;
    QList<bool> m_ticked;
    QString m_rawOffered;
    QStringList m_accepted;
    QList<workerfiles::ScannedDevice> m_scan;
    workerfiles::OpenSlots m_slots{};
    bool m_stopped = false;
    bool m_refreshBusy = false;
    bool m_btdSaved = false; // BTD.ini written whole once by this list
};

} // namespace tl::live
