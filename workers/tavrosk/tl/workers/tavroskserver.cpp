/*
 * Runs a chain of timers and Bluetooth events that leads from discovery to a reported serial port.
 * A timer1 tick starts a discovery, whose result is walked twice: once to list the devices, once
 * to pair the first that qualifies. Timer2 then opens its port, portOpened() tests it and timer4
 * reports it. m_discovering stays set along this chain so that further ticks do nothing, and each
 * failure that ends the chain clears it to let the next tick begin again. m_reported guards the
 * device file shared with the adapter path, and m_quit stops late events from carrying on.
 */
#include "tl/workers/tavroskserver.h"

#include "tl/platform/scheduler.h"
#include "tl/workers/adapterhunt.h"

#include <QDir>

namespace tl::workers {

using namespace tl::workerfiles;
using platform::BtError;

namespace {
// The part of a name before its first ":", trimmed ("OXI:1234" -> "OXI").
QString beforeColon(const QString &name) { return name.section(QLatin1Char(':'), 0, 0).trimmed(); }
} // namespace

// The folder string is moved into m_files, so m_pairedByUs has to take it from there. This relies
// on m_files being declared first in the class.
TavroskServer::TavroskServer(QString workerFolder, TavroskEnvironment env, TavroskTexts texts)
    : m_files(std::move(workerFolder)), m_env(std::move(env)), m_texts(std::move(texts)), m_pairedByUs(m_files.folder())
{
    m_devices.setTitles({m_texts.colItems, m_texts.colAddress, m_texts.colDevName, m_texts.colPaired, m_texts.colCom});
    auto &s = m_env.scheduler;
    m_timer1 = s.createTimer([this] { discoveryTick(); });
    m_timer1->setInterval(kDiscoveryCycleMs);
    m_timer2 = s.createTimer([this] { openTick(); });
    m_timer2->setInterval(kOpenDelayMs);
    // Stops itself to fire once per request. pairRow() only requests the pairing, so openRow()
    // follows without waiting for its result.
    m_timer3 = s.createTimer([this] {
        m_timer3->stop();
        const int row = std::exchange(m_pairOpenRow, -1);
        pairRow(row);
        openRow(row);
    });
    m_timer3->setInterval(kPairOpenDelayMs);
    m_timer4 = s.createTimer([this] { reportTick(); });
    m_timer4->setInterval(kReportDelayMs);
    m_quitPoll = std::make_unique<QuitPoll>(s, m_files.folder(), [this] {
        exit();
        emit quitRequested();
    });
    m_env.bluetooth.setEvents(this);
}

// Detaches the event receiver so that no event reaches a destroyed object. It does not run exit():
// the owner must call that to remove the message files and this run's pairings.
TavroskServer::~TavroskServer() { m_env.bluetooth.setEvents(nullptr); }

QString TavroskServer::time() const { return workerTime(m_env.now()); }

void TavroskServer::setStatus(const QString &text) { emit statusChanged(text); }
void TavroskServer::setTray(Tray tray) { emit trayChanged(int(tray)); }
bool TavroskServer::discoveryTimerActive() const { return m_timer1->isActive(); }

bool TavroskServer::start(QString *error)
{
    setTray(Tray::Normal);
    const QString temp = m_files.folder() + QStringLiteral("/temp");
    if (!QDir().mkpath(temp)) {
        *error = m_texts.cannotCreate + QLatin1Char(' ') + temp;
        return false;
    }
    m_log.open(m_files.folder());
    m_log.line(QStringLiteral("Program Start at : ") + time());
    // A run that was killed left its pairings: this run's exit removes them.
    m_pairedByUs.load();
    for (const QString &address : m_pairedByUs.addresses())
        m_log.line(QStringLiteral("paired by an earlier run : ") + address);
    // A quit file left from an earlier run would end this one at once, so it goes before the quit
    // poll starts. Old device files would name a port that this run has not opened.
    for (const QLatin1StringView name : {kBtdQuit, kDev, kDevBde})
        m_files.remove(name);
    readWorkerConfig(m_files.folder(), WorkerKind::Server, true, &m_config);
    for (int i = 0; i < m_config.skippedAddresses.size(); ++i)
        m_log.line(QStringLiteral("addr_err%1 : %2").arg(i).arg(m_config.skippedAddresses[i]));
    for (const QString &name : m_config.ignoredNames)
        m_log.line(QStringLiteral("name ignored, table full : ") + name);
    // Empty lists replace those of the last run until the first discovery completes.
    writeWorkerScanList(m_files.path(kScanDev), {}, ScanList::Scan);
    writeWorkerScanList(m_files.path(kBdeDev), {}, ScanList::Bde);
    m_timer1->start();
    if (m_config.adapterMode == 1 && m_env.adapterPorts) {
        m_adapter = std::make_unique<AdapterHunt>(*this, m_env.scheduler, *m_env.adapterPorts);
        m_adapter->start();
    }
    m_quitPoll->start();
    return true;
}

void TavroskServer::exit()
{
    if (m_exitDone)
        return;
    // Set before any other step, because both the quit poll and the owner may call exit().
    m_exitDone = true;
    m_quitPoll->stop();
    for (const QLatin1StringView name : {kBtdQuit, kDev, kDevBde})
        m_files.remove(name);
    // Has to precede the closing and unpairing below: events they raise then find m_quit set and
    // neither touch the list nor resume the second pass.
    m_quit = true;
    if (m_adapter)
        m_adapter->finish();
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    m_timer4->stop();
    if (m_chosenThisRun && !m_chosenAddress.isEmpty())
        m_env.bluetooth.closePort(m_chosenAddress);
    // Only the pairings this run made go; a user's own pairing stays.
    m_pairedByUs.unpairAll(m_env.bluetooth);
    m_log.line(QStringLiteral("destroy file "));
    m_log.close();
}

// ---- discovery ---------------------------------------------------------------------

bool TavroskServer::checkStack()
{
    const platform::BtStackStatus status = m_env.bluetooth.stackStatus();
    if (!status.present)
        setStatus(m_texts.noBluetooth);
    // When both checks fail, this text is set last and is the one that remains.
    if (!status.apiLoaded)
        setStatus(m_texts.noBluetoothApi);
    return status.present && status.apiLoaded;
}

void TavroskServer::discoveryTick()
{
    if (m_reported || m_quit) {
        m_timer1->stop();
        return;
    }
    // A discovery is asked to run 8000 ms while ticks come every 2000 ms, so several ticks end
    // here. They also end here while a device is being paired or opened.
    if (m_discovering)
        return;
    m_discovering = true;
    m_timer2->stop();
    if (!checkStack()) {
        setTray(Tray::NoBluetooth);
        m_discovering = false;
        return;
    }
    setTray(Tray::Normal);
    readWorkerConfig(m_files.folder(), WorkerKind::Server, false, &m_config);
    m_devices.clear();
    // Without a radio or with a refused start no completion event will follow, so the flag is
    // cleared here for the next tick to retry.
    if (!startDiscovery())
        m_discovering = false;
}

bool TavroskServer::startDiscovery()
{
    if (m_env.bluetooth.radios().isEmpty())
        return false;
    return m_env.bluetooth.startDiscovery(kDiscoveryMs) == BtError::None;
}

void TavroskServer::discoveryStarted()
{
    setStatus(m_texts.discovering);
    // Needed for a manual scan, which clears the flag before it asks for the discovery.
    m_discovering = true;
}

// Compares the name untrimmed, unlike qualifies(). With "OXI" accepted, "OXI:1234" matches in
// both, but " OXI" matches only there, so a device can be paired without being in the scan list.
bool TavroskServer::acceptedFirstPass(const QString &name) const
{
    for (const QString &entry : m_config.acceptedNames) {
        if (name == entry || (name.contains(QLatin1Char(':')) && beforeColon(name) == entry))
            return true;
    }
    return false;
}

// Skipped addresses come from the configuration, passed-over ones from repeated open failures in
// this run. An empty name never qualifies, so m_chosenName is not empty while a device is being
// paired.
bool TavroskServer::qualifies(const QString &trimmedName, const QString &address) const
{
    if (trimmedName.isEmpty())
        return false;
    bool named = false;
    for (const QString &entry : m_config.acceptedNames)
        named = named || trimmedName == entry || beforeColon(trimmedName) == entry;
    return named && !m_config.skippedAddresses.contains(address, Qt::CaseInsensitive)
           && !m_passedOver.contains(address, Qt::CaseInsensitive);
}

void TavroskServer::discoveryComplete(BtError error, const QStringList &addresses)
{
    // Stops counting at 5; the value is used only in the report's log line.
    m_discoveryCount = std::min(m_discoveryCount + 1, 5);
    m_lastList = addresses;
    if (error != BtError::None || addresses.isEmpty()) {
        setStatus(error != BtError::None ? m_texts.discoveryError : m_texts.nothingFound);
        // Back to waiting: the next tick discovers again.
        m_discovering = false;
        return;
    }
    // First pass: list the devices, up to the one that makes the 101st acceptance.
    m_devices.clear();
    m_accepted.clear();
    // Devices after the 101st accepted one get no row, though the second pass still visits them.
    // That is why each row lookup there may give -1.
    for (int i = 0; i < addresses.size() && m_accepted.size() < kAcceptedCap; ++i) {
        QString name;
        const bool named = m_env.bluetooth.deviceName(addresses[i], &name) == BtError::None;
        m_devices.append(BtDeviceRow{i + 1, addresses[i], named ? name : QString(), false, 0});
        if (named && acceptedFirstPass(name))
            m_accepted.append(ScannedDevice{name, addresses[i]});
    }
    writeWorkerScanList(m_files.path(kScanDev), m_accepted, ScanList::Scan);
    // Second pass: the whole list, pairing the first device that qualifies.
    m_passIndex = 0;
    secondPassNext();
}

// Resumable walk: m_passIndex is a member so that the loop can return while a pairing runs and go
// on later. Whoever resumes it after a rejected device must first advance the index, or the same
// device is chosen again.
void TavroskServer::secondPassNext()
{
    for (; m_passIndex >= 0 && m_passIndex < m_lastList.size(); ++m_passIndex) {
        if (m_quit)
            return;
        const QString address = m_lastList[m_passIndex];
        QString name;
        if (m_env.bluetooth.deviceName(address, &name) != BtError::None)
            name.clear();
        name = name.trimmed();
        bool paired = false;
        m_env.bluetooth.devicePaired(address, &paired);
        // Item numbers start at 1 and the index at 0, so index 0 is item 1.
        const int row = m_devices.rowOfItem(m_passIndex + 1);
        if (row >= 0) {
            BtDeviceRow r = m_devices.rows()[row];
            r.paired = paired;
            m_devices.update(row, r);
        }
        // A manual scan still updates the paired column but leaves choosing a device to the user.
        if (m_manualScan || !qualifies(name, address))
            continue;
        m_chosenAddress = address;
        m_chosenName = name;
        m_chosenItem = m_passIndex + 1;
        m_chosenThisRun = true;
        if (!paired) {
            if (m_env.bluetooth.pair(address, m_config.pin) == BtError::None) {
                // pairingFinished() drops events until this is set, so the result has to arrive
                // after pair() has returned.
                m_pairingWait = true;
                return; // goes on in pairingFinished
            }
            skipChosen(false);
            continue;
        }
        afterPairing(BtError::None);
        return;
    }
    secondPassDone(false);
}

void TavroskServer::pairingFinished(const QString &address, BtError error)
{
    // Pairings requested by pairRow() end here too. They have no waiting pass to resume, and
    // pairRow() has already recorded them.
    if (!m_pairingWait || address.compare(m_chosenAddress, Qt::CaseInsensitive) != 0)
        return;
    m_pairingWait = false;
    if (error == BtError::None)
        m_pairedByUs.insert(m_chosenAddress);
    afterPairing(error);
}

// Forgets the chosen device. It is unpaired only if it was in m_pairedByUs, so a pairing the user
// made survives a rejection.
void TavroskServer::skipChosen(bool unpairIt)
{
    if (unpairIt && m_pairedByUs.remove(m_chosenAddress))
        m_env.bluetooth.unpair(m_chosenAddress);
    m_chosenAddress.clear();
    m_chosenName.clear();
    m_chosenItem = 0;
}

void TavroskServer::afterPairing(BtError error)
{
    if (m_quit)
        return;
    if (error != BtError::None) {
        skipChosen(true);
        ++m_passIndex;
        secondPassNext();
        return;
    }
    const QString address = m_chosenAddress;
    QString nameA, nameB;
    if (m_env.bluetooth.deviceName(address, &nameA) != BtError::None)
        nameA.clear();
    bool paired = false;
    m_env.bluetooth.devicePaired(address, &paired);
    if (m_env.bluetooth.deviceName(address, &nameB) != BtError::None)
        nameB.clear();
    m_nameB = nameB;
    setStatus(m_texts.pairedName.arg(nameB, address));
    // One matching read is enough, so a single failed read, which gives an empty name, does not
    // reject the device. If both fail, neither equals the non-empty chosen name and the pass moves
    // on.
    if (nameA.trimmed() != m_chosenName && nameB.trimmed() != m_chosenName) {
        // The device changed its name since the discovery: not the one listed.
        skipChosen(true);
        ++m_passIndex;
        secondPassNext();
        return;
    }
    const int row = m_devices.rowOfItem(m_chosenItem);
    if (row >= 0) {
        BtDeviceRow r = m_devices.rows()[row];
        r.devName = m_chosenName;
        r.paired = paired;
        m_devices.update(row, r);
    }
    if (m_env.bluetooth.radios().isEmpty()) {
        setStatus(m_texts.pairedNoRadio.arg(nameB, address));
        skipChosen(false);
        ++m_passIndex;
        secondPassNext();
        return;
    }
    setStatus(m_texts.pairedPortOpen.arg(nameB, address));
    m_env.bluetooth.closePort(address);
    // openTick() returns early while this is set, so a leftover value would block the open that
    // timer2 is about to make.
    m_opening = false;
    secondPassDone(true);
}

// With a prepared device m_discovering stays set until the open succeeds or fails. Otherwise it is
// cleared and the next tick discovers again.
void TavroskServer::secondPassDone(bool prepared)
{
    m_passIndex = -1;
    // scan() has stopped timer1, so m_discovering may stay set here; restart() clears it.
    if (m_manualScan)
        return;
    if (prepared) {
        m_openRetries = 0;
        m_timer2->start();
    } else {
        m_discovering = false;
    }
}

// ---- open, test, report --------------------------------------------------------

void TavroskServer::openTick()
{
    if (m_quit || m_opening)
        return;
    // Stays set after a successful request until portOpened() clears it; only an immediate error
    // clears it here.
    m_opening = true;
    m_timer2->stop();
    const BtError error = m_env.bluetooth.openPort(m_chosenAddress);
    m_log.line(QStringLiteral("timer2, Port open at : ") + time());
    if (error != BtError::None) {
        m_opening = false;
        ++m_openRetries;
        setStatus(m_texts.portOpenError);
        m_log.line(QStringLiteral("timer2, Port open error."));
        // The first error leaves the count at 1 and tries again after 1000 ms. The second makes it
        // 2, gives up and counts as one failure in openFailed().
        if (m_openRetries < 2) {
            m_timer2->start();
        } else {
            m_discovering = false;
            openFailed();
        }
    }
}

// Counts failures per address: the first and second return early, the third puts the device on the
// passed-over list. A usable port resets the count, so only failures in a row add up.
void TavroskServer::openFailed()
{
    const QString address = m_chosenAddress;
    if (address.isEmpty() || ++m_failedOpens[address] < kOpenFailuresToPassOver)
        return;
    m_failedOpens.remove(address);
    if (!m_passedOver.contains(address, Qt::CaseInsensitive)) {
        m_passedOver.append(address);
        m_log.line(QStringLiteral("Port open failed %1 times, passed over : ").arg(kOpenFailuresToPassOver) + address);
    }
}

void TavroskServer::portOpened(const QString &address, int comNumber, BtError error)
{
    Q_UNUSED(address);
    m_timer2->stop();
    m_opening = false;
    if (error != BtError::None) {
        m_discovering = false;
        openFailed();
        return;
    }
    m_portNumber = comNumber;
    if (comNumber > kLargePort)
        m_largePort = true;
    // Without a test function the result is Failed.
    const PortTest test = m_env.testOpen ? m_env.testOpen(comNumber) : PortTest::Failed;
    const QString port = QStringLiteral("Port ") + QString::number(comNumber);
    if (portUsable(test)) {
        m_failedOpens.remove(m_chosenAddress);
        // From here the link is kept, so neither discovery nor the adapter hunt may go on. The
        // report follows 3000 ms later through timer4.
        m_timer1->stop();
        if (m_adapter)
            m_adapter->stop();
        m_timer4->start();
        m_log.line(port + QStringLiteral(" after open OK at : ") + time());
    } else {
        m_env.bluetooth.closePort(m_chosenAddress);
        m_discovering = false;
        m_log.line(port + QStringLiteral(" after open ERROR at : ") + time());
        openFailed();
    }
}

void TavroskServer::reportTick()
{
    if (m_adapter)
        m_adapter->stop();
    m_timer4->stop();
    reportOpenedDevice();
    setStatus(m_texts.portCreated.arg(m_chosenName, m_chosenAddress, QString::number(m_portNumber)));
    setTray(Tray::PortCreated);
}

void TavroskServer::reportOpenedDevice()
{
    m_timer1->stop();
    if (m_adapter)
        m_adapter->stop();
    // The files are written once per report cycle, while the log line and the row update below
    // happen on each call. openRow() and restart() clear the flag so that a newly opened device is
    // written again.
    if (!m_reported) {
        m_reported = true;
        writeWorkerDevice(m_files.path(kDev), DeviceEntry{m_chosenName, m_portNumber, m_chosenAddress});
        writeWorkerAddr(m_files.path(kAddr), AddrEntry{m_chosenAddress, m_chosenName, true});
    }
    m_log.line(QStringLiteral("addr_cnt  = %1 COM: %2 , %3 , %4 , standard BT End at : ")
                   .arg(m_discoveryCount)
                   .arg(m_portNumber)
                   .arg(m_chosenName, m_chosenAddress)
               + time());
    const int row = m_devices.rowOfItem(m_chosenItem);
    if (row >= 0) {
        BtDeviceRow r = m_devices.rows()[row];
        r.com = m_portNumber;
        m_devices.update(row, r);
        emit currentRowChanged(row);
    }
}

void TavroskServer::portClosing(const QString &address, int comNumber)
{
    Q_UNUSED(comNumber);
    m_files.remove(kDev);
    setStatus(address + QLatin1Char(' ') + m_texts.portDestroyed);
    // During exit only the device file and the status are updated; the list is left as it is.
    if (m_quit || address.isEmpty())
        return;
    const int row = m_devices.rowOfAddress(address);
    if (row >= 0) {
        BtDeviceRow r = m_devices.rows()[row];
        r.paired = false;
        r.com = 0;
        m_devices.update(row, r);
    }
}

// ---- adapter path ------------------------------------------------------------------

void TavroskServer::stopTimers()
{
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    m_timer4->stop();
}

void TavroskServer::reportAdapterDevice(const QString &name, int com, const QString &address)
{
    stopTimers();
    const DeviceEntry entry{name, com, address};
    // If the classic path reported first, its device file stays and only the kDevBde file gets
    // this device.
    if (!m_reported) {
        m_reported = true;
        writeWorkerDevice(m_files.path(kDev), entry);
    }
    writeWorkerDevice(m_files.path(kDevBde), entry);
    const QString line = QStringLiteral("COM: %1 , %2 , %3").arg(com).arg(name, address) + m_texts.bdeOpen + time();
    setStatus(line);
    m_log.line(line);
}

// ---- buttons -----------------------------------------------------------------------

void TavroskServer::stopDiscovery() { m_timer1->stop(); }

void TavroskServer::restart()
{
    // If this stayed set, the first tick would stop timer1 again without discovering.
    m_reported = false;
    if (!m_chosenAddress.isEmpty()) {
        m_env.bluetooth.closePort(m_chosenAddress);
        if (m_pairedByUs.remove(m_chosenAddress))
            m_env.bluetooth.unpair(m_chosenAddress);
    }
    m_discovering = false;
    m_manualScan = false;
    m_timer1->start();
}

void TavroskServer::scan()
{
    m_timer1->stop();
    // Stays set until restart(), so the second pass of this scan lists devices without pairing
    // any.
    m_manualScan = true;
    m_discovering = false;
    if (!checkStack()) {
        setTray(Tray::NoBluetooth);
        return;
    }
    setTray(Tray::Normal);
    readWorkerConfig(m_files.folder(), WorkerKind::Server, false, &m_config);
    startDiscovery();
}

void TavroskServer::pairRow(int row)
{
    if (row < 0 || row >= m_devices.rowCount())
        return;
    setStatus(QString());
    BtDeviceRow r = m_devices.rows()[row];
    if (r.address == m_chosenAddress)
        m_env.bluetooth.closePort(r.address);
    bool paired = false;
    const bool read = m_env.bluetooth.devicePaired(r.address, &paired) == BtError::None;
    if (read && !paired) {
        // The pairing finishes later; the row shows it at the next read.
        if (m_env.bluetooth.pair(r.address, m_config.pin) == BtError::None)
            m_pairedByUs.insert(r.address);
    }
    // Shows the state read before the pairing request. A failed read counts as unpaired and
    // requests no pairing.
    r.paired = read && paired;
    m_devices.update(row, r);
}

void TavroskServer::openRow(int row)
{
    m_reported = false;
    if (row < 0 || row >= m_devices.rowCount())
        return;
    const BtDeviceRow r = m_devices.rows()[row];
    bool paired = false;
    // Only the success of this read matters, as the paired value is not used: an unpaired device
    // is opened too.
    if (m_env.bluetooth.devicePaired(r.address, &paired) != BtError::None || m_env.bluetooth.radios().isEmpty())
        return;
    m_chosenAddress = r.address;
    m_chosenName = r.devName.trimmed();
    m_chosenItem = r.itemNo;
    m_chosenThisRun = true;
    m_env.bluetooth.closePort(r.address);
    if (m_env.bluetooth.openPort(r.address) != BtError::None)
        m_opening = false;
}

// Closes the current link at once, then leaves pairing and opening to timer3 after 6000 ms. A
// second call before it fires replaces the stored row.
void TavroskServer::pairAndOpenRow(int row)
{
    setStatus(QStringLiteral(" "));
    if (!m_chosenAddress.isEmpty())
        m_env.bluetooth.closePort(m_chosenAddress);
    m_pairOpenRow = row;
    m_timer3->start();
}

} // namespace tl::workers

#include "moc_tavroskserver.cpp"
