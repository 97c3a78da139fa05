/*
 * Turns the clicks on a bed's panel into a target for the bed's link, and ends a connect attempt
 * or a scan through a timer. A start or a chosen row writes the target into the bed's registry
 * entry and sets the mode before the link is asked to prepare the bed; a scan sets only the modes
 * and refills the device list. The owner then runs the timer, whose ticks call the link back to
 * stop the bed. Locks live in one file with a slot for each bed, and the registry holds a working
 * copy that can differ from it after a row was chosen.
 */
#include "live/bedworkers/bedpanel.h"

#include "core/settings/globals.h"
#include "live/beds/bedregistry.h"
#include "live/bedworkers/bedfolders.h"

#include <tl/platform/messages.h>
#include <tl/workerfiles.h>

namespace tl::live {

namespace wf = workerfiles;

BedPanelTexts bedPanelTexts(const core::AppGlobals &g)
{
    // Filled by position: the order must follow the fields of BedPanelTexts. All five are strings,
    // so two swapped entries would still compile and show the wrong text.
    return {g.texts.addrLock, g.texts.addrUnlock, g.texts.addrLocked, g.texts.DBGrid_BT0, g.MainTitle};
}

// The scheduler must be set, as it is used here without a check, and so must the registry before
// any click. The timer is created idle; startConnectTimer sets it going.
BedPanel::BedPanel(BedPanelEnvironment env) : m_env(std::move(env))
{
    m_startTimer = m_env.scheduler->createTimer([this] { connectTick(); });
    m_startTimer->setInterval(kStartTickMs);
}

BedPanel::~BedPanel() = default;

QString BedPanel::lockFile() const { return m_env.paths.app(QLatin1Char('/') + QString(wf::kAddrLock)); }

QString BedPanel::lockHint() const
{
    // Shows the registry's copy, so a row picked with chooseRow gives a hint too, though the lock
    // file has no entry for it.
    const BedRegistry::Bed &b = (*m_env.registry)[m_env.bed];
    if (b.fr_lockAddr.isEmpty())
        return {};
    return b.fr_lockAddr + QStringLiteral(" ( ") + b.fr_lockDev + QStringLiteral(" )");
}

void BedPanel::startClick()
{
    BedRegistry::Bed &b = (*m_env.registry)[m_env.bed];
    b.fr_Addr.clear();
    b.fr_dev.clear();
    b.fr_port = 0;
    scanListMode = false;
    // The file decides, not the registry: a row chosen earlier sits in the same lock fields
    // without being saved, and this read replaces it. Beds count from 1 and slots from 0, so bed 4
    // reads slot 3.
    const wf::BedLock lock = wf::readBedLocks(lockFile())[size_t(m_env.bed - 1)];
    b.fr_lockAddr = lock.address;
    b.fr_lockDev = lock.devName;
    b.fr_Addr = b.fr_lockAddr;
    b.fr_dev = b.fr_lockDev;
    startCnt = 0;
    connectTimeout = kConnectTimeout;
    targetMode = AnyDevice;
    // Parentheses mark a classic address: "(00:00:00:00:00:04)" gives LockedClassic,
    // "C0:00:00:00:00:05" gives LockedAdapter. Without a lock the mode stays AnyDevice.
    if (!b.fr_lockAddr.isEmpty())
        targetMode = b.fr_lockAddr.contains(QLatin1Char('(')) ? LockedClassic : LockedAdapter;
    scanEnabled = true;
    label = BedPanelLabel::Connect;
    if (m_env.prepareBed)
        m_env.prepareBed();
}

void BedPanel::chooseRow(const std::optional<db::ListedDeviceRow> &row)
{
    // The running attempt is stopped before its target is replaced. It also lets the bedStopped
    // check at the end pass, so that the bed is prepared again with the new target.
    if (m_env.stopBed)
        m_env.stopBed();
    scanListMode = false;
    connectTimeout = kConnectTimeout;
    targetMode = AnyDevice;
    BedRegistry::Bed &b = (*m_env.registry)[m_env.bed];
    if (!row) {
        b.fr_Addr.clear();
        b.fr_dev.clear();
        b.fr_port = 0;
    } else {
        // The lock fields are set in memory only; nothing is written to the lock file, so the next
        // startClick forgets this binding.
        b.fr_Addr = b.fr_lockAddr = row->address;
        b.fr_dev = b.fr_lockDev = row->devName;
        b.fr_port = b.fr_selPort = row->portN;
        if (row->address.contains(QLatin1Char('('))) {
            targetMode = ChosenClassic;
            startCnt = 0;
            connectTimeout = kClassicChoiceTimeout;
        } else {
            targetMode = ChosenAdapter;
        }
    }
    scanEnabled = true;
    label = BedPanelLabel::Connect;
    if (m_env.prepareBed && (!m_env.bedStopped || m_env.bedStopped()))
        m_env.prepareBed();
}

void BedPanel::devScanClick()
{
    // The list is emptied before the merge, so that it holds what the workers report now and then
    // what the scan adds. The other way round the merged rows would be lost.
    if (m_env.db)
        db::ListedDeviceRepository(*m_env.db).clear();
    if (m_env.mergeReports)
        m_env.mergeReports();
    // Both modes are set before prepareBed because the link reads them.
    scanListMode = true;
    targetMode = AnyDevice;
    deviceListShown = false;
    if (m_env.prepareBed && (!m_env.bedStopped || m_env.bedStopped()))
        m_env.prepareBed();
    // A false scanEnabled is also how tickConnect knows that a scan is running; startClick and
    // chooseRow set it back to true.
    scanEnabled = false;
    label = BedPanelLabel::Scan;
}

void BedPanel::startConnectTimer() { m_startTimer->start(); }

void BedPanel::stopConnectTimer() { m_startTimer->stop(); }

bool BedPanel::connectTimerActive() const { return m_startTimer->isActive(); }

void BedPanel::connectTick()
{
    tickConnect();
    // Called after tickConnect whichever way it returned, so the owner also sees the label and
    // count of the tick that ended the attempt.
    if (m_env.ticked)
        m_env.ticked();
}

void BedPanel::tickConnect()
{
    ++startCnt;
    // Without a callback the count is -1, which never ends a scan; only the time-out can then.
    const int searchCnt = m_env.searchCount ? m_env.searchCount() : -1;
    if (!scanEnabled && searchCnt > 0) {
        // One full pass over the ports: the scan ends and the list shows.
        startCnt = 0;
        m_startTimer->stop();
        if (m_env.stopBed)
            m_env.stopBed();
        label = BedPanelLabel::None;
        deviceListShown = true;
        return;
    }
    // Each tick stands for 3 s and the limit must be exceeded, not just reached. With a limit of
    // 30, tick 10 gives 30 and goes on, tick 11 gives 33 and stops the bed.
    if (connectTimeout < startCnt * 3) {
        m_startTimer->stop();
        startCnt = 0;
        if (m_env.stopBed)
            m_env.stopBed();
        if (label == BedPanelLabel::Connect)
            label = BedPanelLabel::TimeOut;
    }
}

QString BedPanel::startCountText() const
{
    return startCnt > 0 ? QString::number(startCnt * 3) + QStringLiteral(" s") : QString();
}

BedPanel::LockResult BedPanel::lockClick()
{
    const wf::BtMessageFiles files(m_env.paths.bedDir(m_env.bed));
    // The presence of devOpen.ini in the bed folder is the sign of a connected bed. Preparing the
    // folder deletes it, so a bed still connecting ends here.
    if (!files.exists(wf::kDevOpen))
        return LockResult::NotConnected;
    BedRegistry::Bed &b = (*m_env.registry)[m_env.bed];
    const wf::DevOpenEntry open = wf::readDevOpen(files.path(wf::kDevOpen));
    b.fr_dev = open.device;
    b.fr_port = open.com;
    b.fr_Addr = open.address;
    if (open.address.isEmpty()) {
        // A port opened without an address: the worker's report names it.
        const DeviceAtPort found = FindDeviceByPort(m_env.paths, open.com);
        if (!found.address.isEmpty()) {
            // The address found is written back, so the next lockClick reads it from devOpen.ini
            // and needs no search by port.
            wf::writeDevOpen(files.path(wf::kDevOpen), found.device, open.com, found.address);
            b.fr_Addr = found.address;
            b.fr_dev = found.device;
            if (m_env.db)
                db::BedDeviceRepository(*m_env.db).correctPortDevice(open.com, found.address, found.device, false,
                                                                     true);
        }
    }
    b.fr_lockAddr = b.fr_Addr;
    b.fr_lockDev = b.fr_dev;
    // An empty address must not reach the search below: it would equal the empty slot of a bed
    // without a lock.
    if (b.fr_lockAddr.isEmpty())
        return LockResult::NoAddress;

    const wf::BedLocks locks = wf::readBedLocks(lockFile());
    // The bed's own slot is searched too, so locking a bed twice to one address also answers
    // AlreadyLocked, with its own number. Only the address is compared; a name with a serial
    // number makes no difference.
    for (int k = 1; k <= kBedCount; ++k) {
        const wf::BedLock &l = locks[size_t(k - 1)];
        if (l.address == b.fr_lockAddr) {
            m_env.messages->show(m_env.texts.addrLocked + QStringLiteral(" ( ") + l.devName + QStringLiteral("  ")
                                     + m_env.texts.bedWord + QStringLiteral("  ") + QString::number(k)
                                     + QStringLiteral(" )"),
                                 m_env.texts.mainTitle, platform::IMessages::Icon::Information);
            return LockResult::AlreadyLocked;
        }
    }
    const QString question = m_env.texts.bedWord + QStringLiteral("  ") + QString::number(m_env.bed)
                             + QStringLiteral(" : \r\n") + b.fr_lockAddr + QStringLiteral(" ( ") + b.fr_lockDev
                             + QStringLiteral(" ) \r\n\r\n") + m_env.texts.addrLock;
    if (m_env.messages->show(question, m_env.texts.mainTitle, platform::IMessages::Icon::Question,
                             platform::IMessages::Buttons::YesNo)
        != platform::IMessages::Answer::Yes)
        return LockResult::Declined;
    const QString serial = m_env.serialNumber ? m_env.serialNumber() : QString();
    // The colon separates name and serial number, as in "TZ-93E:SN1". A name that already has one
    // is left alone, so no second number is added. This follows the question, which therefore
    // shows the name without the number.
    if (!serial.isEmpty() && !b.fr_lockDev.isEmpty() && !b.fr_lockDev.contains(QLatin1Char(':')))
        b.fr_lockDev += QLatin1Char(':') + serial;
    wf::writeBedLock(lockFile(), m_env.bed, {b.fr_lockAddr, b.fr_lockDev});
    return LockResult::Locked;
}

bool BedPanel::unlockClick()
{
    BedRegistry::Bed &b = (*m_env.registry)[m_env.bed];
    // Read from the file, so that a row merely chosen for one connection is not offered for
    // unlocking. The registry takes over what the file says even when the user then answers No.
    const wf::BedLock lock = wf::readBedLocks(lockFile())[size_t(m_env.bed - 1)];
    b.fr_lockAddr = lock.address;
    b.fr_lockDev = lock.devName;
    if (b.fr_lockAddr.isEmpty())
        return false;
    const QString question = m_env.texts.bedWord + QStringLiteral("  ") + QString::number(m_env.bed)
                             + QStringLiteral(" : \r\n") + b.fr_lockAddr + QStringLiteral(" ( ") + b.fr_lockDev
                             + QStringLiteral(" ) \r\n\r\n") + m_env.texts.addrUnlock;
    if (m_env.messages->show(question, m_env.texts.mainTitle, platform::IMessages::Icon::Question,
                             platform::IMessages::Buttons::YesNo)
        != platform::IMessages::Answer::Yes)
        return false;
    b.fr_lockAddr.clear();
    b.fr_lockDev.clear();
    // An empty entry clears this bed's slot, which frees the address for another bed.
    wf::writeBedLock(lockFile(), m_env.bed, {});
    return true;
}

} // namespace tl::live
