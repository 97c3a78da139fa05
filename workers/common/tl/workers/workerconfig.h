#pragma once

#include "tl/workerfiles.h"

#include <QString>
#include <QStringList>

namespace tl::workers {

// The two worker programs: the per-device server and the multi-device worker.
enum class WorkerKind { Server, MultiDevice };

// Room in the accepted-name table; names past it are logged and ignored.
int acceptedNameSlots(WorkerKind kind); // 21 for the server, 51 for the other
inline constexpr int kSkippedAddressSlots = 101;

// The shipped defaults file in the program's lan folder and its key for
// the built-in pairing PIN (never logged or shown).
inline constexpr char kBtDefaultsFile[] = "btdefaults.ini";

struct WorkerConfig {
    bool btdPresent = false;
    // BTD.ini missing: empty (no device is accepted); key missing: one empty
    // entry, which matches only a device reporting an empty name.
    QStringList acceptedNames;
    QStringList ignoredNames; // past the table
    QString pin;
    int adapterMode = 0;
    QString appName;
    int appNum = 0;
    QStringList skippedAddresses; // BTaddrErr.ini, up to 101

    // "Wireless Device", or the configured name, with "_<n>" when n > 0.
    QString title() const;
};

// The built-in PIN from the shipped defaults: the worker folder's lan
// folder, else that of the program folder two levels up (a bed's copy runs
// in <program folder>/temp/BT<n>). Empty when neither file has it.
QString builtInPin(const QString &workerFolder);

// full: everything from BTD.ini and BTaddrErr.ini; otherwise only the
// skipped addresses are read again and the rest of *config stays.
void readWorkerConfig(const QString &workerFolder, WorkerKind kind, bool full, WorkerConfig *config);

// BTScanDev.ini / BTbdeDev.ini in one durable write: the count and the
// indexed DevName/Address keys of the list (the worker owns these files).
// Key by key, 101 devices took 203 synced writes, seconds on one handler.
bool writeWorkerScanList(const QString &path, const QList<workerfiles::ScannedDevice> &devices,
                         workerfiles::ScanList kind);

// dev.ini / devBDE.ini and BTaddr.ini, each in one durable write, in the
// form the key-by-key writer gives a new file (the worker removes them at
// start, so nothing else of theirs is lost).
bool writeWorkerDevice(const QString &path, const workerfiles::DeviceEntry &entry);
bool writeWorkerAddr(const QString &path, const workerfiles::AddrEntry &entry);

// BTOpenDev.ini in one durable write: DEVICE<n>, ADDRESS<n>, COM<n> of the
// seven slots (the multi-device worker owns it and removes it at start).
bool writeWorkerOpenSlots(const QString &path, const workerfiles::OpenSlots &table);

// Withdraws the answer of BTAddrSel.ini (LinkState 0, COM 0), key by key:
// the main program owns the file and its other keys stay. Nothing happens
// when the file is gone.
bool releaseConnectAnswer(const QString &path);

} // namespace tl::workers
