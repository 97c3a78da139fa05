#pragma once

// Typed readers and writers of the worker message files. Every file is read
// and written key by key through IniFile (a missing file or key reads as
// the default: empty text, 0, false unless a field says otherwise), so a
// reader in another process sees the old or the new file and two writers of
// different keys lose neither.

#include "tl/workerfilenames.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace tl::workerfiles {

// An address reported by the serial Bluetooth adapter has no "("; classic
// pairings are written "(AA:BB:...)". An empty address is neither.
bool isAdapterAddress(const QString &address);

// The folder the files of one worker live in: the program folder or a bed
// folder "<AppDir>/temp/BT<n>".
class BtMessageFiles
{
public:
    explicit BtMessageFiles(QString folder) : m_folder(std::move(folder)) { }
    const QString &folder() const { return m_folder; }
    // File names are matched without regard to case (a writer may spell
    // "BTAddrSel.ini" as "BTaddrSel.ini"), looked up at each call: the path
    // of the file present under any spelling of `name`, the one written last
    // when there are several (our own spelling on a tie); `name` itself when
    // none is.
    QString path(QLatin1StringView name) const;
    bool exists(QLatin1StringView name) const;
    // Removes the file under every spelling present; true when all are gone.
    bool remove(QLatin1StringView name) const;

private:
    QStringList spellings(QLatin1StringView name) const;

    QString m_folder;
};

// BTD.ini (and BTD_Oxi.ini, which holds only DevName).
struct BtdSettings {
    QString devName; // [BDT] comma-separated accepted names
    QString prpass;  // [BDT] pairing PIN
    int spp = 0;     // [BDT] 1 selects the worker's adapter mode
    QString appName; // [AppW]
    int appNum = 0;  // [AppW]
};
BtdSettings readBtd(const QString &path);
bool writeBtdDevName(const QString &path, const QString &devName);
bool writeBtdSpp(const QString &path, int spp);
bool writeBtdApp(const QString &path, const QString &appName, int appNum);
// The accepted names of DevName: split at ",", each piece trimmed; at most
// 30 pieces this way, whatever follows the 30th comma (commas kept) is the
// 31st entry. An empty DevName gives one empty entry, which accepts no name
// (only a missing BTD.ini leaves the list empty).
QStringList splitAcceptedNames(const QString &devName);
// The window title (and mutex) of the worker reading this BTD.ini.
QString workerTitle(const BtdSettings &settings);

// BTD_quit.ini [BDT] close_flag.
bool readQuitFlag(const QString &path);
bool writeQuitFlag(const QString &path, bool quit);

// dev.ini, devBDE.ini [System]. `comDefault` is 0 for most readers, 1 for
// the patient chooser and the simple display.
struct DeviceEntry {
    QString device;
    int com = 0;
    QString address;
};
DeviceEntry readDevice(const QString &path, int comDefault = 0);
bool writeDevice(const QString &path, const DeviceEntry &entry);
// The merges rewrite only COM (under the spelling "Com").
bool writeDeviceCom(const QString &path, int com);

// devOpen.ini [System] (per bed, main program only).
struct DevOpenEntry {
    QString device;
    int com = 0;
    QString address;
    bool sppFlag = false; // isAdapterAddress(address) when written
};
DevOpenEntry readDevOpen(const QString &path);
// Spp_flag follows the address.
bool writeDevOpen(const QString &path, const QString &device, int com, const QString &address);

// BTaddrErr.ini [System] ADDR_ERR0..ADDR_ERR100: the list ends at the first
// empty key; "--" marks a cleared entry and is skipped.
QStringList readAddrErrList(const QString &path);
// Replaces the file with this list.
bool writeAddrErrList(const QString &path, const QStringList &addresses);
// Overwrites every entry equal to `address` with "--".
bool clearAddrErr(const QString &path, const QString &address);

// BTaddr.ini [System].
struct AddrEntry {
    QString address;
    QString devName;
    bool linkState = false;
};
AddrEntry readAddr(const QString &path);
bool writeAddr(const QString &path, const AddrEntry &entry);

// BTScanDev.ini [Scan] scan_cnt, DevName<i>, Address<i>; BTbdeDev.ini
// [BDE] BDE_cnt with the same indexed keys.
struct ScannedDevice {
    QString devName;
    QString address;
    bool operator==(const ScannedDevice &) const = default;
};
enum class ScanList { Scan, Bde };
QList<ScannedDevice> readScanList(const QString &path, ScanList kind = ScanList::Scan);
bool writeScanList(const QString &path, const QList<ScannedDevice> &devices, ScanList kind = ScanList::Scan);

// BTOpenDev.ini [System] DEVICE<n>, ADDRESS<n>, COM<n>, n = 1..7.
using OpenSlots = std::array<DeviceEntry, kBedCount>;
OpenSlots readOpenSlots(const QString &path);
bool writeOpenSlot(const QString &path, int slot, const DeviceEntry &entry);

// BTAddrSel.ini [System].
struct AddrSelection {
    QString address;
    QString device;
    bool linkState = false;
    int selPort = 0; // -1: the first free slot
    int com = 0;
};
AddrSelection readAddrSelection(const QString &path);
// The connection window's request: ADDRESS, DEVICE, LinkState 0, selPort -1.
bool writeConnectRequest(const QString &path, const QString &address, const QString &device);
// The worker's answer: DEVICE, LinkState, COM.
bool writeConnectAnswer(const QString &path, const QString &device, bool linkState, int com);

// BTCloseDev.ini [System] Close1..Close7.
std::array<bool, kBedCount> readCloseSlots(const QString &path);
bool writeCloseSlot(const QString &path, int slot, bool close);

// BTStop.ini [System] EndFlag.
bool readStopFlag(const QString &path);
bool writeStopFlag(const QString &path, bool stop);

// BTaddrLock.ini [System] ADDRESS<n>, DevName<n>, n = 1..7.
struct BedLock {
    QString address;
    QString devName;
    bool operator==(const BedLock &) const = default;
};
using BedLocks = std::array<BedLock, kBedCount>;
BedLocks readBedLocks(const QString &path);
bool writeBedLock(const QString &path, int bed, const BedLock &lock);
// When bed `bed` is locked to `address` and its locked name is not empty and
// holds no ":", appends ":" + serial to DevName<bed>; so a name gets the
// serial number once; an empty or blank serial appends nothing. True when
// the name was changed.
bool appendSerialToLockedName(const QString &path, int bed, const QString &address, const QString &serial);

} // namespace tl::workerfiles
