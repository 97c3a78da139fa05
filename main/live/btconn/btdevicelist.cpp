/*
 * Keeps the table of wireless devices in step with the files through which this program and a
 * separate worker program talk. A refresh saves the accepted names, starts the worker when none
 * runs, merges the worker's scan list and open slots into the table and marks the rows with
 * accepted names. The user's choice goes the other way: receive and upload set the stop flag and
 * write the chosen device, and a later merge fills in its port or lifts the flag while that port
 * is still missing. After closeAll a refresh does nothing until scanStarted is called.
 */
#include "live/btconn/btdevicelist.h"

#include <tl/apppaths.h>
#include <tl/fileops.h>
#include <tl/platform/peers.h>
#include <tl/platform/processes.h>

#include <QFileInfo>

namespace tl::live {
namespace {

// A parenthesis in the address marks a classic device, as in "(00:00:00:00:00:01)". An empty
// address is neither classic nor an adapter's, so such a row escapes the pruning in merge.
bool isClassicAddress(const QString &address)
{
    const QString a = address.trimmed();
    return !a.isEmpty() && a.contains(QLatin1Char('('));
}

bool isAdapter(const QString &address)
{
    const QString a = address.trimmed();
    return !a.isEmpty() && !a.contains(QLatin1Char('('));
}

} // namespace

// Cuts at the commas, at most kMaxAcceptedNames entries. Once the limit is near, the last entry
// takes the whole rest with its commas. Empty input gives one empty entry, not an empty list.
QStringList splitConnectionNames(const QString &devName)
{
    QStringList out;
    QString rest = devName;
    while (out.size() < kMaxAcceptedNames - 1) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0)
            break;
        out << rest.left(comma).trimmed();
        rest = rest.mid(comma + 1);
    }
    out << rest.trimmed();
    return out;
}

// Compares only the part before the first colon, so "TZ-93E:12" counts as "TZ-93E". Entries must
// match exactly, except that the family entry also takes longer names such as "SpO2_WQT7" and
// devices without a name.
bool nameAccepted(const QString &devName, const QStringList &acceptedNames)
{
    const qsizetype colon = devName.indexOf(QLatin1Char(':'));
    const QString name = colon >= 0 ? devName.left(colon) : devName;
    static const QString family = QStringLiteral("SpO2_WQT");
    for (const QString &entry : acceptedNames) {
        if (entry == name)
            return true;
        if (entry == family && (name.startsWith(family) || name.isEmpty()))
            return true;
    }
    return false;
}

// m_files reads the folder from m_env because env has been moved from by then; m_env therefore has
// to be declared before m_files.
BtDeviceList::BtDeviceList(db::Database &db, BtDeviceListEnv env)
    : m_db(db), m_rows(db), m_env(std::move(env)), m_files(m_env.appDir)
{
    if (!m_env.now)
        m_env.now = [] { return tl::now(); };
}

// m_offered and m_ticked grow together, one tick for each name, since saveAcceptedNames uses one
// index for both. Loading again drops earlier ticks. Without the file all three stay empty.
void BtDeviceList::loadDeviceNameList()
{
    m_offered.clear();
    m_ticked.clear();
    m_rawOffered.clear();
    const QString path = file(workerfiles::kBtdOxi);
    if (!QFileInfo::exists(path))
        return;
    m_rawOffered = workerfiles::readBtd(path).devName.trimmed();
    for (const QString &piece : m_rawOffered.split(QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty()) {
            m_offered << name;
            m_ticked << false;
        }
    }
}

void BtDeviceList::setTicked(int item, bool ticked)
{
    if (item >= 0 && item < m_ticked.size())
        m_ticked[item] = ticked;
}

void BtDeviceList::tickAll(bool ticked)
{
    for (bool &t : m_ticked)
        t = ticked;
}

void BtDeviceList::saveAcceptedNames()
{
    QStringList chosen;
    for (int i = 0; i < m_offered.size(); ++i)
        if (m_ticked[i])
            chosen << m_offered[i];
    const QString path = file(workerfiles::kBtd);
    // With nothing ticked the whole offered text is written, so no tick means the same as all
    // ticked.
    const QString devName = chosen.isEmpty() ? m_rawOffered : chosen.join(QLatin1Char(','));
    // Each write syncs the disk and the refresh runs every five seconds on
    // the window's thread: after this list's first save, BTD.ini is written
    // only when what it says would change.
    const bool existed = QFileInfo::exists(path);
    const workerfiles::BtdSettings before = existed ? workerfiles::readBtd(path) : workerfiles::BtdSettings{};
    const bool newNames = !m_btdSaved || !existed || before.devName != devName;
    if (newNames)
        workerfiles::writeBtdDevName(path, devName);
    m_accepted.clear();
    if (QFileInfo::exists(path)) {
        // The spp value is set back to 0 even when the names are unchanged, but only if it
        // differs, which saves a disk write.
        if (newNames || before.spp != 0)
            workerfiles::writeBtdSpp(path, 0);
        m_btdSaved = true;
        // After a write the names are read back from the file; otherwise the copy read above is
        // still current. If the file is absent, m_accepted stays empty and the next selection
        // clears every row.
        m_accepted = splitConnectionNames(newNames ? workerfiles::readBtd(path).devName : before.devName);
    }
}

void BtDeviceList::startWorkerIfIdle()
{
    if (!m_env.peers || !m_env.processes || m_env.peers->isRunning(kWirelessWorkerTitle))
        return;
    const QString program = m_env.appDir + QLatin1Char('/') + programFileName(kWirelessWorker);
    const QString copy = m_env.appDir + QLatin1Char('/') + programFileName(kWirelessWorkerCopy);
    if (!QFileInfo::exists(program))
        return;
    // The worker runs from a copy, made afresh before each start. Whether it starts depends on the
    // copy being there, not on the result of this call.
    copyOver(program, copy);
    if (QFileInfo::exists(copy))
        m_env.processes->startDetached(copy, {}, m_env.appDir);
}

bool BtDeviceList::refreshWirelessList()
{
    // m_stopped keeps a refresh after closeAll from starting the worker again. m_refreshBusy turns
    // away a call that arrives while a refresh is still under way.
    if (m_stopped || m_refreshBusy)
        return false;
    m_refreshBusy = true;
    saveAcceptedNames();
    startWorkerIfIdle();
    bool changed = merge(true);
    m_refreshBusy = false;
    return changed;
}

// Updates the rows from the files without saving names, starting the worker or touching the
// selection; unlike the refresh it also works after closeAll.
bool BtDeviceList::syncBtDeviceTable() { return merge(false); }

bool BtDeviceList::merge(bool select)
{
    bool changed = false;
    const TDateTime now = m_env.now();

    // The device the user asked for, when the connection window wrote it.
    const QString devPath = file(workerfiles::kDev);
    const bool devRead = QFileInfo::exists(devPath);
    workerfiles::DeviceEntry dev;
    if (devRead) {
        dev = workerfiles::readDevice(devPath, 0);
        dev.device = dev.device.trimmed();
        dev.address = dev.address.trimmed();
    }

    // Devices the worker discovered: listed without a port.
    m_scan = workerfiles::readScanList(file(workerfiles::kScanDev));
    if (m_scan.size() > kMaxScanEntries)
        m_scan.resize(kMaxScanEntries);
    for (workerfiles::ScannedDevice &s : m_scan) {
        // Trimmed in place because the pruning below looks rows up in m_scan by exact equality; an
        // untrimmed entry would make its own row look vanished.
        s.devName = s.devName.trimmed();
        s.address = s.address.trimmed();
        if (!s.address.isEmpty() && !m_rows.hasDevice(s.address, s.devName)) {
            m_rows.insert({0, s.devName, s.address, now, std::nullopt, std::nullopt, false});
            changed = true;
        }
    }

    // Devices the worker holds open, each on its port.
    m_slots = workerfiles::readOpenSlots(file(workerfiles::kOpenDev));
    bool anyOpen = false;
    for (workerfiles::DeviceEntry &slot : m_slots) {
        slot.device = slot.device.trimmed();
        slot.address = slot.address.trimmed();
        if (slot.address.isEmpty() || slot.com <= 0)
            continue;
        anyOpen = true;
        const QList<db::WirelessListRow> onPort = m_rows.rowsOnPort(slot.com);
        if (!onPort.isEmpty()) {
            // The port decides which row is meant: if another device now sits on it, the first row
            // is rewritten rather than a new one added.
            db::WirelessListRow row = onPort.first();
            if (row.devName != slot.device || row.address != slot.address) {
                row.devName = slot.device;
                row.address = slot.address;
                row.endTi = now;
                row.portN = slot.com;
                m_rows.update(row);
                changed = true;
            }
            // Two rows on one port: the second goes.
            if (onPort.size() > 1) {
                m_rows.remove(onPort.at(1).rowId);
                changed = true;
            }
        } else {
            // A device listed while discovered takes its port rather than
            // a second row of its own.
            const QList<db::WirelessListRow> all = m_rows.rowsByPort();
            // For example, a device found by the scan has a row without a port; when its slot
            // opens on port 7, that row gets 7.
            const auto known = std::find_if(all.begin(), all.end(), [&](const db::WirelessListRow &r) {
                return r.address == slot.address && r.devName == slot.device && !r.portN;
            });
            if (known != all.end()) {
                db::WirelessListRow row = *known;
                row.endTi = now;
                row.portN = slot.com;
                m_rows.update(row);
            } else {
                m_rows.insert({0, slot.device, slot.address, now, std::nullopt, slot.com, false});
            }
            changed = true;
        }
        // Answers a request written with port 0: the chosen device now has a port, so it goes into
        // the file. dev.com is set as well, or the stop flag check below would still see the
        // request as open and let the worker go on.
        if (devRead && dev.com == 0 && slot.address == dev.address && slot.device == dev.device) {
            workerfiles::writeDeviceCom(devPath, slot.com);
            dev.com = slot.com;
        }
    }

    // The worker pauses while EndFlag is set; it goes on while the asked
    // device has no port yet, or when it holds nothing open.
    const QString stopPath = file(workerfiles::kStop);
    if (workerfiles::readStopFlag(stopPath) && (!anyOpen || (devRead && dev.com == 0)))
        workerfiles::writeStopFlag(stopPath, false);

    // Classic devices follow the worker: open on their slot's port, known
    // without a port while still discovered, gone otherwise. Rows of the
    // port hunt and of an adapter are not the worker's.
    for (db::WirelessListRow row : m_rows.rowsByPort()) {
        if (!isClassicAddress(row.address))
            continue;
        // Name and address must both match, so a classic device that comes back under another name
        // loses its old row here.
        const auto slot = std::find_if(m_slots.begin(), m_slots.end(), [&](const workerfiles::DeviceEntry &s) {
            return s.address == row.address && s.device == row.devName;
        });
        if (slot != m_slots.end()) {
            if (row.portN != slot->com) {
                row.portN = slot->com;
                m_rows.update(row);
                changed = true;
            }
        } else if (std::find(m_scan.begin(), m_scan.end(), workerfiles::ScannedDevice{row.devName, row.address})
                   != m_scan.end()) {
            if (row.portN) {
                row.portN.reset();
                m_rows.update(row);
                changed = true;
            }
        } else {
            m_rows.remove(row.rowId);
            changed = true;
        }
    }

    if (select) {
        for (const db::WirelessListRow &row : m_rows.rowsByPort()) {
            const bool selected = nameAccepted(row.devName, m_accepted);
            // Written only on a difference, so that changed stays false when a refresh alters
            // nothing.
            if (selected != row.selFlag) {
                m_rows.setSelected(row.rowId, selected);
                changed = true;
            }
        }
    }
    return changed;
}

// Puts a device on a port. On a port that already has a row, an empty name or address leaves the
// row's own value standing; on a free port a new row is made, with sppF true only for an adapter's
// address.
void BtDeviceList::updateBtDeviceRow(const QString &name, const QString &address, int port)
{
    const QList<db::WirelessListRow> onPort = m_rows.rowsOnPort(port);
    if (!onPort.isEmpty()) {
        // A device behind an adapter keeps the row its scan report made.
        if (isAdapter(address))
            return;
        db::WirelessListRow row = onPort.first();
        if (!name.isEmpty())
            row.devName = name;
        if (!address.isEmpty())
            row.address = address;
        row.endTi = m_env.now();
        row.sppF.reset();
        m_rows.update(row);
        return;
    }
    m_rows.insert(
        {0, name, address, m_env.now(), isAdapter(address) ? std::optional<bool>(true) : std::nullopt, port, false});
}

bool BtDeviceList::addAdapterDevice(const QString &name, const QString &address, int port)
{
    // Addresses of five characters or fewer are turned away, and so is one already listed. The
    // port is not compared, so several devices can share their adapter's port.
    if (address.size() <= 5 || m_rows.hasAddress(address))
        return false;
    m_rows.insert({0, name, address, m_env.now(), true, port, false});
    return true;
}

std::optional<workerfiles::DeviceEntry> BtDeviceList::findOpenDevice(int port) const
{
    // Without this check, port 0 would match a slot that has no port.
    if (port <= 0)
        return std::nullopt;
    // Reads the file afresh instead of using m_slots, so the answer does not depend on when the
    // last merge ran.
    for (const workerfiles::DeviceEntry &slot : workerfiles::readOpenSlots(file(workerfiles::kOpenDev)))
        if (slot.com == port)
            return workerfiles::DeviceEntry{slot.device.trimmed(), slot.com, slot.address.trimmed()};
    return std::nullopt;
}

void BtDeviceList::scanStarted()
{
    workerfiles::writeStopFlag(file(workerfiles::kStop), false);
    // Has to come before the refresh, which returns at once while m_stopped is set.
    m_stopped = false;
    saveAcceptedNames();
    refreshWirelessList();
    // Emptied after the refresh, so the list starts blank and later merges fill it again from the
    // worker's files.
    m_rows.clear();
}

// The stop flag is set even without a row, and stays set.
void BtDeviceList::receive(const std::optional<db::WirelessListRow> &row)
{
    workerfiles::writeStopFlag(file(workerfiles::kStop), true);
    if (!row)
        return;
    const QString name = row->devName.trimmed();
    const QString address = row->address.trimmed();
    const int port = row->portN.value_or(0);
    workerfiles::writeDevice(file(workerfiles::kDev), {name, port, address});
    // A classic device without a port still has to be connected, so the worker gets a connect
    // request too. The port 0 just written makes the next merge lift the stop flag and later fill
    // in the port.
    if (port == 0 && address.startsWith(QLatin1Char('(')))
        workerfiles::writeConnectRequest(file(workerfiles::kAddrSel), address, name);
}

bool BtDeviceList::uploadAllowed(const std::optional<db::WirelessListRow> &row)
{
    return row && row->devName.startsWith(QLatin1String("TZ-87E")) && row->portN.value_or(0) > 0;
}

void BtDeviceList::upload(const std::optional<db::WirelessListRow> &row)
{
    const QString stopPath = file(workerfiles::kStop);
    workerfiles::writeStopFlag(stopPath, true);
    if (!row) {
        // Unlike receive, nothing chosen means the worker goes on.
        workerfiles::writeStopFlag(stopPath, false);
        return;
    }
    workerfiles::writeDevice(file(workerfiles::kDev),
                             {row->devName.trimmed(), row->portN.value_or(0), row->address.trimmed()});
}

void BtDeviceList::closeAll()
{
    if (m_env.peers && m_env.peers->isRunning(kWirelessWorkerTitle)) {
        m_files.remove(workerfiles::kDev);
        m_env.peers->sendClose(kWirelessWorkerTitle);
        m_env.peers->sendClose(kWirelessWorkerTitle);
    }
    // Set even when no worker was running, so that the next refresh does not start one.
    m_stopped = true;
    m_rows.removeClassicDevices();
    // With these files gone, a later merge cannot bring the removed devices back from old reports.
    for (QLatin1StringView name :
         {workerfiles::kScanDev, workerfiles::kOpenDev, workerfiles::kAddrSel, workerfiles::kCloseDev})
        m_files.remove(name);
    m_scan.clear();
}

} // namespace tl::live
