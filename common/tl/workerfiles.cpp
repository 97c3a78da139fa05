/*
 * Passes messages between programs through small ini files: readers fill a struct or list from
 * fixed sections and keys, and writers store it back under the same ones. BtMessageFiles turns a
 * file name into the path of the spelling now on disk, while the read and write functions work on
 * the path they are given. They open the file anew on each call and keep nothing in memory, so the
 * file is the only shared state. Keys that belong together go through writeAll as one write; the
 * address and scan lists go out entry by entry.
 */
#include "tl/workerfiles.h"

#include "tl/inifile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tl::workerfiles {
namespace {

QString str(QLatin1StringView v) { return QString(v); }
// Puts the number straight after the key: ADDR_ERR and 3 give "ADDR_ERR3".
QString indexed(QLatin1StringView key, int n) { return key + QString::number(n); }

// Writes every pair in order; stops at the first failure.
bool writeAll(IniFile &ini, QLatin1StringView section, std::initializer_list<std::pair<QString, QString>> pairs)
{
    // One durable write for the whole group (the lock keeps other writers' keys).
    return ini.writeStrings(str(section), QList<std::pair<QString, QString>>(pairs.begin(), pairs.end()));
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Slots and beds count from 1 to 7. The writers check this before opening the file, so a wrong
// number cannot create a key such as "Close8" that no reader here looks at.
bool slotInRange(int n) { return n >= 1 && n <= kBedCount; }

} // namespace

// An empty address does not count, nor does one holding "(". writeDevOpen stores the result as
// Spp_flag.
bool isAdapterAddress(const QString &address) { return !address.isEmpty() && !address.contains(QLatin1Char('(')); }

// Lists the folder again on each call, since other programs may add or remove a spelling between
// calls. The result is empty when no spelling exists.
QStringList BtMessageFiles::spellings(QLatin1StringView name) const
{
    // Name filters of QDir match without regard to case; our names hold no
    // wildcard characters.
    QStringList paths;
    for (const QString &file : QDir(m_folder).entryList({QString(name)}, QDir::Files | QDir::Hidden | QDir::System))
        paths << m_folder + QLatin1Char('/') + file;
    return paths;
}

// With no spelling on disk this gives our own, so a writer has a name to create. If
// "BTaddrSel.ini" was written at 10:00:05 and "BTAddrSel.ini" at 10:00:00, the first is returned.
QString BtMessageFiles::path(QLatin1StringView name) const
{
    const QString own = m_folder + QLatin1Char('/') + name;
    // Several spellings at once (a worker wrote its own at start, another
    // program its spelling later): the one written last holds the latest
    // message; on a tie our own spelling.
    QString newest;
    QDateTime newestTime;
    for (const QString &p : spellings(name)) {
        const QDateTime t = QFileInfo(p).lastModified();
        // The first file is taken whatever its time, so newestTime is set before it is ever
        // compared. On equal times another spelling already taken gives way to ours, while one
        // listed after ours does not replace it.
        if (newest.isEmpty() || t > newestTime || (t == newestTime && p == own)) {
            newest = p;
            newestTime = t;
        }
    }
    return newest.isEmpty() ? own : newest;
}

bool BtMessageFiles::exists(QLatin1StringView name) const { return QFileInfo(path(name)).isFile(); }

// Deletes all spellings, not just the newest: an older one left behind would then be picked by
// path() and its outdated message read. True when there was nothing to delete.
bool BtMessageFiles::remove(QLatin1StringView name) const
{
    bool gone = true;
    // QFile::remove stands left of the && so that it still runs for the remaining files after one
    // has failed.
    for (const QString &p : spellings(name))
        gone = QFile::remove(p) && gone;
    return gone;
}

// ---- BTD.ini -----------------------------------------------------------------

BtdSettings readBtd(const QString &path)
{
    const IniFile ini(path);
    BtdSettings s;
    s.devName = ini.readString(str(kSecBdt), str(kKeyDevName));
    s.prpass = ini.readString(str(kSecBdt), str(kKeyPrpass));
    s.spp = ini.readInteger(str(kSecBdt), str(kKeySpp), 0);
    s.appName = ini.readString(str(kSecAppW), str(kKeyAppName));
    // A missing AppNum becomes 0, which workerTitle takes as "no number to append".
    s.appNum = ini.readInteger(str(kSecAppW), str(kKeyAppNum), 0);
    return s;
}

bool writeBtdDevName(const QString &path, const QString &devName)
{
    IniFile ini(path);
    return ini.writeString(str(kSecBdt), str(kKeyDevName), devName);
}

bool writeBtdSpp(const QString &path, int spp)
{
    IniFile ini(path);
    return ini.writeInteger(str(kSecBdt), str(kKeySpp), spp);
}

// Name and number are stored as one group because workerTitle joins them: a new name beside an old
// number would make a wrong title.
bool writeBtdApp(const QString &path, const QString &appName, int appNum)
{
    IniFile ini(path);
    return writeAll(ini, kSecAppW, {{str(kKeyAppName), appName}, {str(kKeyAppNum), QString::number(appNum)}});
}

// Cuts at commas and trims each name. Empty fields are kept, so "A, B,,C" gives "A", "B", "" and
// "C", and an empty string gives one empty name.
QStringList splitAcceptedNames(const QString &devName)
{
    QStringList names;
    qsizetype from = 0;
    // The loop takes at most 30 names. With more than 30 commas the rest becomes the 31st and last
    // name, its remaining commas included.
    while (names.size() < 30) {
        const qsizetype comma = devName.indexOf(QLatin1Char(','), from);
        if (comma < 0) {
            names << devName.mid(from).trimmed();
            return names;
        }
        names << devName.mid(from, comma - from).trimmed();
        from = comma + 1;
    }
    names << devName.mid(from).trimmed();
    return names;
}

// AppName "Desk" with AppNum 2 gives "Desk_2". An empty name with 0 gives "Wireless Device", and a
// negative number is left out like 0.
QString workerTitle(const BtdSettings &settings)
{
    const QString base = settings.appName.isEmpty() ? str(kWorkerTitle) : settings.appName;
    return settings.appNum > 0 ? base + QLatin1Char('_') + QString::number(settings.appNum) : base;
}

// ---- BTD_quit.ini, BTStop.ini ----------------------------------------------------

bool readQuitFlag(const QString &path) { return IniFile(path).readBool(str(kSecBdt), str(kKeyCloseFlag), false); }

bool writeQuitFlag(const QString &path, bool quit)
{
    IniFile ini(path);
    return ini.writeBool(str(kSecBdt), str(kKeyCloseFlag), quit);
}

bool readStopFlag(const QString &path) { return IniFile(path).readBool(str(kSecSystem), str(kKeyEndFlag), false); }

bool writeStopFlag(const QString &path, bool stop)
{
    IniFile ini(path);
    return ini.writeBool(str(kSecSystem), str(kKeyEndFlag), stop);
}

// ---- dev.ini, devBDE.ini, devOpen.ini ------------------------------------------

DeviceEntry readDevice(const QString &path, int comDefault)
{
    const IniFile ini(path);
    DeviceEntry e;
    e.device = ini.readString(str(kSecSystem), str(kKeyDevice));
    // The caller chooses what a missing COM reads as; in readDevOpen it is 0.
    e.com = ini.readInteger(str(kSecSystem), str(kKeyCom), comDefault);
    e.address = ini.readString(str(kSecSystem), str(kKeyAddress));
    return e;
}

bool writeDevice(const QString &path, const DeviceEntry &entry)
{
    IniFile ini(path);
    return writeAll(ini, kSecSystem,
                    {{str(kKeyDevice), entry.device},
                     {str(kKeyCom), QString::number(entry.com)},
                     {str(kKeyAddress), entry.address}});
}

// Changes the port alone and leaves DEVICE and ADDRESS as they are. readDevice finds the value
// although it asks for "COM", because keys are matched without regard to case.
bool writeDeviceCom(const QString &path, int com)
{
    IniFile ini(path);
    return ini.writeInteger(str(kSecSystem), str(kKeyComMerged), com);
}

DevOpenEntry readDevOpen(const QString &path)
{
    const IniFile ini(path);
    DevOpenEntry e;
    e.device = ini.readString(str(kSecSystem), str(kKeyDevice));
    e.com = ini.readInteger(str(kSecSystem), str(kKeyCom), 0);
    e.address = ini.readString(str(kSecSystem), str(kKeyAddress));
    e.sppFlag = ini.readBool(str(kSecSystem), str(kKeySppFlag), false);
    return e;
}

// Spp_flag is worked out here and not passed in, so it cannot disagree with the address stored
// beside it: an empty address or one with "(" gives "0", any other "1".
bool writeDevOpen(const QString &path, const QString &device, int com, const QString &address)
{
    IniFile ini(path);
    return writeAll(ini, kSecSystem,
                    {{str(kKeyDevice), device},
                     {str(kKeyCom), QString::number(com)},
                     {str(kKeyAddress), address},
                     {str(kKeySppFlag), flag(isAdapterAddress(address))}});
}

// ---- BTaddrErr.ini ---------------------------------------------------------------

QStringList readAddrErrList(const QString &path)
{
    const IniFile ini(path);
    QStringList list;
    // Entries are numbered from 0 without gaps, so the first empty one ends the list. Cleared
    // entries are skipped: "A", "--", "B" in ADDR_ERR0 to ADDR_ERR2 gives A and B, so a place in
    // the result need not match the key number.
    for (int i = 0; i <= kMaxAddrErr; ++i) {
        const QString a = ini.readString(str(kSecSystem), indexed(kKeyAddrErr, i));
        if (a.isEmpty())
            break;
        if (a != kClearedAddress)
            list << a;
    }
    return list;
}

// An empty list just removes the old file and writes no entry.
bool writeAddrErrList(const QString &path, const QStringList &addresses)
{
    // Written anew: no entry of an older list may follow the new ones.
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        return false;
    IniFile ini(path);
    // ADDR_ERR0 to ADDR_ERR100 are 101 keys, so of 150 addresses the first 101 are stored and the
    // rest dropped. The addresses must not be empty, since reading stops at the first empty entry.
    const int n = int(qMin<qsizetype>(addresses.size(), kMaxAddrErr + 1));
    for (int i = 0; i < n; ++i)
        if (!ini.writeString(str(kSecSystem), indexed(kKeyAddrErr, i), addresses.at(i)))
            return false;
    return true;
}

// Without a file there is nothing to clear, which counts as success. The scan goes on after a
// match, so an address listed twice is cleared in both places.
bool clearAddrErr(const QString &path, const QString &address)
{
    if (!QFileInfo(path).isFile())
        return true;
    IniFile ini(path);
    for (int i = 0; i <= kMaxAddrErr; ++i) {
        const QString key = indexed(kKeyAddrErr, i);
        const QString a = ini.readString(str(kSecSystem), key);
        if (a.isEmpty())
            break;
        // The entry is overwritten with "--" and not emptied: an empty ADDR_ERR1 would hide
        // ADDR_ERR2 and everything after it from the reader.
        if (a == address && !ini.writeString(str(kSecSystem), key, str(kClearedAddress)))
            return false;
    }
    return true;
}

// ---- BTaddr.ini ------------------------------------------------------------------

AddrEntry readAddr(const QString &path)
{
    const IniFile ini(path);
    AddrEntry e;
    e.address = ini.readString(str(kSecSystem), str(kKeyAddress));
    e.devName = ini.readString(str(kSecSystem), str(kKeyDevName));
    e.linkState = ini.readBool(str(kSecSystem), str(kKeyLinkState), false);
    return e;
}

bool writeAddr(const QString &path, const AddrEntry &entry)
{
    IniFile ini(path);
    return writeAll(ini, kSecSystem,
                    {{str(kKeyAddress), entry.address},
                     {str(kKeyDevName), entry.devName},
                     {str(kKeyLinkState), flag(entry.linkState)}});
}

// ---- BTScanDev.ini, BTbdeDev.ini -------------------------------------------------

QList<ScannedDevice> readScanList(const QString &path, ScanList kind)
{
    const IniFile ini(path);
    // The kind selects the section and the count key; the entry keys DevName0, Address0 and so on
    // are spelled the same in both.
    const QString section = str(kind == ScanList::Scan ? kSecScan : kSecBde);
    // The count is bounded before use: -5 gives an empty list, and 5000 reads 1000 entries.
    const int count = ini.readInteger(section, str(kind == ScanList::Scan ? kKeyScanCnt : kKeyBdeCnt), 0);
    QList<ScannedDevice> list;
    // The count comes from another program: a few hundred entries at most.
    for (int i = 0; i < qBound(0, count, 1000); ++i)
        list.append(
            {ini.readString(section, indexed(kKeyDevName, i)), ini.readString(section, indexed(kKeyAddressN, i))});
    return list;
}

// Entries of an earlier, longer list stay in the file, but readScanList leaves them out because it
// goes by the count: after 5 devices and then 3, DevName3 and DevName4 remain unread.
bool writeScanList(const QString &path, const QList<ScannedDevice> &devices, ScanList kind)
{
    IniFile ini(path);
    const QString section = str(kind == ScanList::Scan ? kSecScan : kSecBde);
    if (!ini.writeInteger(section, str(kind == ScanList::Scan ? kKeyScanCnt : kKeyBdeCnt), int(devices.size())))
        return false;
    for (int i = 0; i < devices.size(); ++i)
        if (!ini.writeString(section, indexed(kKeyDevName, i), devices.at(i).devName)
            || !ini.writeString(section, indexed(kKeyAddressN, i), devices.at(i).address))
            return false;
    return true;
}

// ---- BTOpenDev.ini -----------------------------------------------------------------

OpenSlots readOpenSlots(const QString &path)
{
    const IniFile ini(path);
    OpenSlots entries;
    // Slot 1 is stored under DEVICE1, ADDRESS1 and COM1 and lands in entries[0], slot 7 in
    // entries[6].
    for (int n = 1; n <= kBedCount; ++n) {
        DeviceEntry &e = entries[size_t(n - 1)];
        e.device = ini.readString(str(kSecSystem), indexed(kKeyDevice, n));
        e.address = ini.readString(str(kSecSystem), indexed(kKeyAddress, n));
        e.com = ini.readInteger(str(kSecSystem), indexed(kKeyCom, n), 0);
    }
    return entries;
}

// Rewrites the three keys of one slot; the other slots in the file keep their values.
bool writeOpenSlot(const QString &path, int slot, const DeviceEntry &entry)
{
    if (!slotInRange(slot))
        return false;
    IniFile ini(path);
    return writeAll(ini, kSecSystem,
                    {{indexed(kKeyDevice, slot), entry.device},
                     {indexed(kKeyAddress, slot), entry.address},
                     {indexed(kKeyCom, slot), QString::number(entry.com)}});
}

// ---- BTAddrSel.ini -----------------------------------------------------------------

AddrSelection readAddrSelection(const QString &path)
{
    // Reads both halves of the exchange: writeConnectRequest sets ADDRESS, DEVICE, LinkState and
    // selPort, and writeConnectAnswer sets DEVICE, COM and LinkState.
    const IniFile ini(path);
    AddrSelection s;
    s.address = ini.readString(str(kSecSystem), str(kKeyAddress));
    s.device = ini.readString(str(kSecSystem), str(kKeyDevice));
    s.linkState = ini.readBool(str(kSecSystem), str(kKeyLinkState), false);
    s.selPort = ini.readInteger(str(kSecSystem), str(kKeySelPort), 0);
    s.com = ini.readInteger(str(kSecSystem), str(kKeyCom), 0);
    return s;
}

// LinkState goes back to 0 with each request, otherwise the 1 of an earlier answer would look like
// the answer to this one. COM is not touched and can still hold an earlier port, so it has to be
// read together with LinkState.
bool writeConnectRequest(const QString &path, const QString &address, const QString &device)
{
    IniFile ini(path);
    return writeAll(ini, kSecSystem,
                    {{str(kKeyAddress), address},
                     {str(kKeyDevice), device},
                     {str(kKeyLinkState), flag(false)},
                     {str(kKeySelPort), QStringLiteral("-1")}});
}

// Replaces the DEVICE of the request with the one given here, while ADDRESS and selPort stay as
// the request left them.
bool writeConnectAnswer(const QString &path, const QString &device, bool linkState, int com)
{
    IniFile ini(path);
    // LinkState last: a reader that sees the link up finds its port too.
    return writeAll(
        ini, kSecSystem,
        {{str(kKeyDevice), device}, {str(kKeyCom), QString::number(com)}, {str(kKeyLinkState), flag(linkState)}});
}

// ---- BTCloseDev.ini --------------------------------------------------------------

std::array<bool, kBedCount> readCloseSlots(const QString &path)
{
    const IniFile ini(path);
    std::array<bool, kBedCount> entries{};
    // Close1 to Close7 fill entries[0] to entries[6]; a missing key reads as false.
    for (int n = 1; n <= kBedCount; ++n)
        entries[size_t(n - 1)] = ini.readBool(str(kSecSystem), indexed(kKeyClose, n), false);
    return entries;
}

bool writeCloseSlot(const QString &path, int slot, bool close)
{
    if (!slotInRange(slot))
        return false;
    IniFile ini(path);
    return ini.writeBool(str(kSecSystem), indexed(kKeyClose, slot), close);
}

// ---- BTaddrLock.ini -----------------------------------------------------------------

BedLocks readBedLocks(const QString &path)
{
    const IniFile ini(path);
    BedLocks locks;
    for (int n = 1; n <= kBedCount; ++n) {
        locks[size_t(n - 1)].address = ini.readString(str(kSecSystem), indexed(kKeyAddress, n));
        locks[size_t(n - 1)].devName = ini.readString(str(kSecSystem), indexed(kKeyDevName, n));
    }
    return locks;
}

// Address and name are stored together because appendSerialToLockedName checks the address before
// it extends the name.
bool writeBedLock(const QString &path, int bed, const BedLock &lock)
{
    if (!slotInRange(bed))
        return false;
    IniFile ini(path);
    return writeAll(ini, kSecSystem,
                    {{indexed(kKeyAddress, bed), lock.address}, {indexed(kKeyDevName, bed), lock.devName}});
}

// False covers a refused append as well as a failed write, so by itself it does not mean an error.
bool appendSerialToLockedName(const QString &path, int bed, const QString &address, const QString &serial)
{
    // A device that reports no serial number leaves the name as it is, so
    // its serial can still be appended once it does.
    if (!slotInRange(bed) || serial.trimmed().isEmpty())
        return false;
    IniFile ini(path);
    const QString lockAddress = ini.readString(str(kSecSystem), indexed(kKeyAddress, bed));
    const QString name = ini.readString(str(kSecSystem), indexed(kKeyDevName, bed));
    // The lock must still hold the same address, or the serial would end up on another device's
    // name. A colon marks a name as complete: "Name" with serial "123" becomes "Name:123", and a
    // second call changes nothing.
    if (lockAddress.isEmpty() || lockAddress != address || name.isEmpty() || name.contains(QLatin1Char(':')))
        return false;
    return ini.writeString(str(kSecSystem), indexed(kKeyDevName, bed), name + QLatin1Char(':') + serial);
}

} // namespace tl::workerfiles
