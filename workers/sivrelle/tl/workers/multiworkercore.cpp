#include "tl/workers/multiworkercore.h"

#include "tl/platform/scheduler.h"
#include "tl/workers/workerlife.h"

namespace tl::workers {

using namespace tl::workerfiles;
using platform::BtError;

MultiWorkerCore::MultiWorkerCore(QString workerFolder, MultiWorkerEnvironment env, SivrelleTexts texts)
    : m_files(std::move(workerFolder)), m_env(std::move(env)), m_texts(std::move(texts)), m_pairedByUs(m_files.folder())
{
    m_devices.setTitles({m_texts.colAddress, m_texts.colName, m_texts.colPaired, m_texts.colCom});
    auto &s = m_env.scheduler;
    const auto make = [&s](int ms, bool single, std::function<void()> tick) {
        auto timer = s.createTimer(std::move(tick));
        timer->setInterval(ms);
        timer->setSingleShot(single);
        return timer;
    };
    m_timer1 = make(kDiscoveryCycleMs, false, [this] { discoveryTick(); });
    m_timerSearch = make(kSearchTickMs, false, [this] { searchTick(); });
    m_timerSel = make(kSelDelayMs, true, [this] { serveRequest(); });
    m_timerConnect = make(kConnectTickMs, false, [this] { connectTick(); });
    m_timer2 = make(kOpenDelayMs, true, [this] { openTick(); });
    m_timerClose = make(kCloseCheckMs, false, [this] { closePortTick(); });
    m_timerDiscover = make(kDiscoverAfterCloseMs, true, [this] {
        if (!m_closing)
            discover();
    });
    m_timerChkPair = make(kPairedCheckMs, true, [this] { pairedCheckTick(); });
    m_env.bluetooth.setEvents(this);
}

MultiWorkerCore::~MultiWorkerCore() { m_env.bluetooth.setEvents(nullptr); }

// ---- small helpers -------------------------------------------------------------------

QString MultiWorkerCore::time() const { return workerTime(m_env.now()); }

QString MultiWorkerCore::errorText(BtError error) const
{
    return QStringLiteral("Error ") + QString::number(platform::btErrorCode(error));
}

void MultiWorkerCore::setStatus(const QString &text)
{
    m_status = text;
    emit statusChanged(text);
}

void MultiWorkerCore::addMemo(const QString &line)
{
    // The log keeps at most about a hundred lines: past that it starts over.
    if (m_memo.size() > kMemoLines)
        m_memo.clear();
    m_memo.append(line);
    emit memoChanged();
}

void MultiWorkerCore::clearMemo()
{
    m_memo.clear();
    emit memoChanged();
}

void MultiWorkerCore::setTray(Tray tray) { emit trayChanged(int(tray)); }

void MultiWorkerCore::setControls(const std::function<void(WorkerControls &)> &change)
{
    const WorkerControls before = m_controls;
    change(m_controls);
    if (!(before == m_controls))
        emit controlsChanged();
}

void MultiWorkerCore::setCurrentSlot(int slot)
{
    m_current = slot;
    emit fieldsChanged();
}

void MultiWorkerCore::setSelectedRow(int row)
{
    const int next = row >= 0 && row < m_devices.rowCount() ? row : -1;
    if (next == m_selectedRow)
        return;
    m_selectedRow = next;
    emit selectedRowChanged(next);
}

void MultiWorkerCore::setRequestFields(const QString &address, const QString &name)
{
    m_edAddr = address;
    m_edName = name;
    emit fieldsChanged();
}

bool MultiWorkerCore::hasRadio() { return !m_env.bluetooth.radios().isEmpty(); }

void MultiWorkerCore::readConfig()
{
    readWorkerConfig(m_files.folder(), WorkerKind::MultiDevice, true, &m_config);
    // The PIN field takes the configured PIN only when one is given; what
    // the user typed stays otherwise.
    if (m_config.btdPresent) {
        const QString pin = readBtd(m_files.path(kBtd)).prpass;
        if (!pin.isEmpty() && pin != m_pin) {
            m_pin = pin;
            emit fieldsChanged();
        }
    }
}

bool MultiWorkerCore::accepted(const QString &name) const
{
    for (const QString &entry : m_config.acceptedNames) {
        if (name == entry
            || (name.contains(QLatin1Char(':')) && name.section(QLatin1Char(':'), 0, 0).trimmed() == entry))
            return true;
    }
    return false;
}

// ---- files ---------------------------------------------------------------------------

void MultiWorkerCore::writeOpenSlots()
{
    // Each discovery reports the slots again; an unchanged file is left as
    // it is (a durable write costs a disk flush on the loop's thread).
    const OpenSlots entries = m_slots.entries();
    const auto same = [](const OpenSlots &a, const OpenSlots &b) {
        return std::equal(a.begin(), a.end(), b.begin(), [](const DeviceEntry &x, const DeviceEntry &y) {
            return x.device == y.device && x.com == y.com && x.address == y.address;
        });
    };
    if (!m_openWritten || !same(entries, *m_openWritten) || !m_files.exists(kOpenDev)) {
        if (writeWorkerOpenSlots(m_files.path(kOpenDev), entries))
            m_openWritten = entries;
        else
            m_openWritten.reset();
    }
    const PortSlot &current = m_slots.at(m_current);
    if (m_requestPending && current.com > 0 && !current.address.isEmpty() && current.address == m_requestAddress) {
        m_requestPending = false;
        if (m_files.exists(kAddrSel))
            writeConnectAnswer(m_files.path(kAddrSel), current.name, true, current.com);
    }
}

void MultiWorkerCore::releaseSelRequest() { releaseConnectAnswer(m_files.path(kAddrSel)); }

void MultiWorkerCore::setDiscoveryPause(bool run)
{
    writeStopFlag(m_files.path(kStop), !run);
    if (!run)
        m_discovering = false;
}

bool MultiWorkerCore::isDiscoveryPaused()
{
    const bool paused = readStopFlag(m_files.path(kStop));
    if (paused)
        m_discovering = false;
    return paused;
}

// ---- start and exit ----------------------------------------------------------------

void MultiWorkerCore::start()
{
    m_largePort = false;
    m_connectBusy = false;
    m_memo.clear();
    m_files.remove(kOpenDev);
    m_openWritten.reset();
    m_closeBusy = false;
    m_pin = builtInPin(m_files.folder());
    // A run that was killed left its pairings: this run's exit removes them.
    m_pairedByUs.load();
    readConfig();
    m_slots = PortSlots();
    m_requestAddress.clear();
    m_requestName.clear();
    m_requestPending = false;
    setTray(Tray::Normal);
    m_discovering = false;
    m_timer1->start();
    setDiscoveryPause(true);
    m_timerClose->start();
    emit fieldsChanged();
}

void MultiWorkerCore::exit()
{
    if (m_closing)
        return;
    m_closing = true;
    for (auto *timer : {m_timer1.get(), m_timerClose.get(), m_timerConnect.get(), m_timerSel.get(), m_timerSearch.get(),
                        m_timer2.get(), m_timerDiscover.get(), m_timerChkPair.get()})
        timer->stop();
    ++m_ownClose;
    for (int n = 1; n <= PortSlots::kCount; ++n) {
        PortSlot &slot = m_slots.at(n);
        const QString address = slot.address.isEmpty() ? slot.portAddress : slot.address;
        slot = PortSlot();
        if (!address.isEmpty())
            m_env.bluetooth.closePort(address);
    }
    --m_ownClose;
    disconnectClient();
    // A pairing still running would leave the device paired behind us.
    if (m_pairWait == PairWait::Connect)
        m_pairedByUs.insert(m_connAddress);
    else if (m_pairWait == PairWait::Button && m_pairButtonRow >= 0 && m_pairButtonRow < m_devices.rowCount())
        m_pairedByUs.insert(m_devices.rows()[m_pairButtonRow].address);
    // Only the pairings this run made go: the user's own devices stay paired.
    m_pairedByUs.unpairAll(m_env.bluetooth);
    writeOpenSlots();
    releaseSelRequest();
}

// ---- discovery ---------------------------------------------------------------------

void MultiWorkerCore::discoveryTick()
{
    const bool paused = isDiscoveryPaused();
    if (m_closing)
        return;
    const PortSlot &last = m_slots.at(PortSlots::kCount);
    if ((m_current == PortSlots::kCount && last.com > 0) || paused || m_discovering || m_connectBusy)
        return;
    m_requestAddress.clear();
    m_requestName.clear();
    m_requestPending = false;
    m_discovering = true;
    setControls([](WorkerControls &c) { c.pairOpenAll = false; });
    m_searchTicks = 0;
    m_searchCount = QStringLiteral("0s");
    emit fieldsChanged();
    m_timerSearch->start();
    discover();
}

void MultiWorkerCore::searchTick()
{
    ++m_searchTicks;
    m_searchCount = QString::number(m_searchTicks * (kSearchTickMs / 1000)) + QLatin1Char('s');
    emit fieldsChanged();
    if (m_searchTicks > kSearchTicksLimit) {
        m_searchTicks = 0;
        // The service refuses a new discovery while a hung one still runs.
        if (m_discovering)
            m_env.bluetooth.stopDiscovery();
        m_discovering = false;
        addMemo(QStringLiteral("false"));
    }
}

void MultiWorkerCore::discover()
{
    if (m_closing)
        return;
    readConfig();
    m_timerSel->stop();
    addMemo(QStringLiteral("Discover bluetooth ... ") + time());
    writeOpenSlots();
    const platform::BtStackStatus stack = m_env.bluetooth.stackStatus();
    if (!stack.present || !stack.apiLoaded) {
        setStatus(m_texts.noBluetoothApi);
        setTray(Tray::NoBluetooth);
        m_discovering = false;
        return;
    }
    if (!hasRadio() || m_env.bluetooth.startDiscovery(kDiscoveryMs) != BtError::None)
        m_discovering = false;
    setTray(Tray::Normal);
}

void MultiWorkerCore::discoveryStarted()
{
    m_devices.setRows({});
    setSelectedRow(-1);
    setStatus(m_texts.discoveryStarted);
}

void MultiWorkerCore::discoveryComplete(BtError error, const QStringList &addresses)
{
    if (m_closing)
        return;
    setStatus(m_texts.discoveryComplete);
    if (error != BtError::None) {
        setStatus(m_texts.discoveryError);
        m_hasList = false;
        m_discovering = false;
        return;
    }
    m_hasList = true;
    m_lastList = addresses;
    m_accepted.clear();
    if (addresses.isEmpty()) {
        setStatus(m_texts.nothingFound);
        writeWorkerScanList(m_files.path(kScanDev), {}, ScanList::Scan);
        m_discovering = false;
        return;
    }
    for (int i = 0; i < addresses.size() && m_accepted.size() < kAcceptedCap; ++i) {
        QString name;
        if (m_env.bluetooth.deviceName(addresses[i], &name) != BtError::None)
            continue;
        if (accepted(name))
            m_accepted.append(ScannedDevice{name, addresses[i]});
    }
    // One durable replacement: no key of an earlier, longer list survives.
    writeWorkerScanList(m_files.path(kScanDev), m_accepted, ScanList::Scan);
    fillList();
    if (!isDiscoveryPaused() && !m_closing)
        m_timerSel->start();
}

void MultiWorkerCore::fillList()
{
    QList<DeviceListRow> rows;
    for (const QString &address : std::as_const(m_lastList)) {
        QString name;
        const BtError nameError = m_env.bluetooth.deviceName(address, &name);
        if (!m_allDevice
            && (nameError != BtError::None || !accepted(name)
                || m_config.skippedAddresses.contains(address, Qt::CaseInsensitive)))
            continue;
        DeviceListRow row;
        row.address = address;
        row.name = nameError == BtError::None ? name : errorText(nameError);
        bool paired = false;
        const BtError pairedError = m_env.bluetooth.devicePaired(address, &paired);
        row.paired = pairedError != BtError::None ? errorText(pairedError) : paired ? m_texts.yes : m_texts.no;
        if (const int n = m_slots.openWith(address))
            row.com = QString::number(m_slots.at(n).com);
        rows.append(row);
    }
    m_devices.setRows(std::move(rows));
    m_selectedRow = -1;
    emit selectedRowChanged(-1);
}

void MultiWorkerCore::setAllDevice(bool on)
{
    m_allDevice = on;
    if (!m_hasList) {
        setStatus(m_texts.discoveryErrorTryAgain);
        return;
    }
    if (m_lastList.isEmpty()) {
        setStatus(m_texts.nothingFoundList);
        return;
    }
    if (!hasRadio()) {
        setStatus(m_texts.radioError);
        return;
    }
    fillList();
}

// ---- serving the request and the walk over the list ------------------------------------

void MultiWorkerCore::serveRequest()
{
    if (m_closing)
        return;
    if (!m_files.exists(kAddrSel)) {
        m_requestPending = false;
        setControls([](WorkerControls &c) { c.pairOpenAll = false; });
        pairOpenAll();
        return;
    }
    const AddrSelection sel = readAddrSelection(m_files.path(kAddrSel));
    if (sel.linkState) {
        m_requestPending = false;
        m_discovering = false;
        return;
    }
    m_requestAddress = sel.address.trimmed();
    m_requestName = sel.device;
    m_requestPending = true;
    m_testOpen = true;
    setRequestFields(sel.address, sel.device);
    setControls([](WorkerControls &c) { c.pairOpenAll = false; });
    const auto enableAll = [this] { setControls([](WorkerControls &c) { c.pairOpenAll = true; }); };
    if (m_connectBusy) {
        enableAll();
        return;
    }
    m_afterConnect = enableAll;
    connectDevice(sel.address, sel.device, sel.selPort, -1);
}

void MultiWorkerCore::pairOpenAll()
{
    if (m_devices.rowCount() == 0) {
        setStatus(m_texts.noDevice);
        m_discovering = false;
        // Nothing to walk: the button comes back at once.
        setControls([](WorkerControls &c) { c.pairOpenAll = true; });
        return;
    }
    if (m_selectedRow < 0)
        setSelectedRow(0);
    setControls([](WorkerControls &c) { c.pairOpenAll = false; });
    m_timerConnect->start();
}

void MultiWorkerCore::connectTick()
{
    if (m_closing)
        return;
    if (m_devices.rowCount() == 0) {
        m_timerConnect->stop();
        setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
        return;
    }
    if (!m_controls.pairOpen)
        return; // a connect is under way
    pairOpen();
    if (m_current != PortSlots::kCount && m_selectedRow >= 0 && m_selectedRow < m_devices.rowCount() - 1)
        setSelectedRow(m_selectedRow + 1);
    else
        m_timerConnect->stop();
}

void MultiWorkerCore::pairOpen()
{
    if (m_devices.rowCount() == 0) {
        setStatus(m_texts.noDevice);
        setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
        return;
    }
    if (m_selectedRow < 0) {
        setStatus(m_texts.selectDevice);
        setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
        return;
    }
    const DeviceListRow row = m_devices.rows()[m_selectedRow];
    m_testOpen = true;
    m_lastPairOpenAddress = row.address;
    connectDevice(row.address, row.name, -1, m_selectedRow);
}

// ---- connecting one device ------------------------------------------------------------

void MultiWorkerCore::connectDevice(const QString &address, const QString &name, int slot, int row)
{
    Q_UNUSED(name); // the slot takes the name the device gives after pairing
    if (m_connectBusy)
        return;
    m_connectBusy = true;
    setStatus(QString());
    // Every early end below also ends the connect: the busy flag must not
    // outlive the attempt, or no discovery would ever start again.
    const auto refuse = [this](const QString &status) {
        if (!status.isNull())
            setStatus(status);
        finishConnectAttempt();
        endConnect();
    };
    QString target = address.trimmed();
    if (target.isEmpty()) {
        for (const DeviceListRow &r : m_devices.rows()) {
            if (!m_slots.isOpen(r.address)) {
                target = r.address;
                break;
            }
        }
    }
    if (target.isEmpty())
        return refuse(QString());
    if (!hasRadio())
        return refuse(m_texts.failRadio);
    if (!m_lastList.contains(target))
        return refuse(QStringLiteral("Invalid device address : ") + target);
    if (const int open = m_slots.openWith(target)) {
        const QString com = QString::number(m_slots.at(open).com);
        if (m_requestPending) {
            writeOpenSlots();
            return refuse(QStringLiteral("Already open selected device COM ") + com + QStringLiteral(" , Address : ")
                          + target);
        }
        return refuse(QStringLiteral("Already open ") + com + QStringLiteral(" , Address : ") + target);
    }
    // Never take over a slot that holds another device's live link.
    int chosen = 0;
    if (PortSlots::valid(slot)) {
        if (!m_slots.at(slot).isFree())
            return refuse(m_texts.slotInUse.arg(slot));
        chosen = slot;
    } else {
        chosen = m_slots.firstFree();
        if (chosen == 0)
            return refuse(m_texts.noFreeSlot);
    }
    if (row < 0 || row >= m_devices.rowCount())
        row = m_devices.rowOf(target);

    setControls([](WorkerControls &c) { c.pairOpen = c.connectPort = false; });
    addMemo(QStringLiteral("connectDevice ") + target + QStringLiteral(" at ") + time());
    setStatus(m_texts.testPairOpen);
    setCurrentSlot(chosen);
    closeSlotPort(chosen);

    m_connAddress = target;
    m_connRow = row;
    bool paired = false;
    m_env.bluetooth.devicePaired(target, &paired);
    if (paired) {
        connectAfterPairing(BtError::None);
        return;
    }
    const BtError error = m_env.bluetooth.pair(target, m_pin);
    if (error == BtError::AlreadyPaired)
        connectAfterPairing(BtError::None);
    else if (error != BtError::None)
        connectFailed();
    else
        m_pairWait = PairWait::Connect; // goes on in pairingFinished
}

void MultiWorkerCore::pairingFinished(const QString &address, BtError error)
{
    addMemo(error == BtError::None ? QStringLiteral("success.") : QStringLiteral("fail"));
    if (m_pairWait == PairWait::Connect && address == m_connAddress) {
        m_pairWait = PairWait::None;
        if (error == BtError::None)
            m_pairedByUs.insert(address);
        if (!m_closing)
            connectAfterPairing(error);
        return;
    }
    if (m_pairWait == PairWait::Button && m_pairButtonRow >= 0 && m_pairButtonRow < m_devices.rowCount()
        && m_devices.rows()[m_pairButtonRow].address == address) {
        m_pairWait = PairWait::None;
        if (error == BtError::None)
            m_pairedByUs.insert(address);
        bool paired = false;
        m_env.bluetooth.devicePaired(address, &paired);
        m_devices.setPaired(m_pairButtonRow, paired ? m_texts.yes : m_texts.no);
        if (paired) {
            PortSlot &slot = m_slots.at(m_current);
            slot.name = m_devices.rows()[m_pairButtonRow].name;
            slot.address = address; // its COM number stays 0
        }
    }
}

void MultiWorkerCore::connectAfterPairing(BtError error)
{
    if (error != BtError::None) {
        connectFailed();
        return;
    }
    const QString address = m_connAddress;
    QString name;
    const BtError nameError = m_env.bluetooth.deviceName(address, &name);
    if (nameError != BtError::None)
        name = errorText(nameError);
    setRequestFields(address, name);
    bool paired = false;
    m_env.bluetooth.devicePaired(address, &paired);
    setStatus(paired ? QStringLiteral("paired") : QStringLiteral("unpaired"));
    m_devices.setPaired(m_connRow, paired ? m_texts.yes : m_texts.no);
    connectPrepared(name);
}

void MultiWorkerCore::connectPrepared(const QString &name)
{
    closeSlotPort(m_current);
    PortSlot &slot = m_slots.at(m_current);
    slot.portAddress = m_connAddress;
    slot.name = name;
    m_timer2->start();
    addMemo(m_status);
    endConnect();
}

void MultiWorkerCore::connectFailed()
{
    unpairIfOurs(m_connAddress);
    const QString text = QStringLiteral("Except Fail to pair : ") + m_connAddress;
    setStatus(text);
    addMemo(text);
    finishConnectAttempt();
    endConnect();
}

void MultiWorkerCore::endConnect()
{
    m_connectBusy = false;
    if (m_pairWait == PairWait::Connect)
        m_pairWait = PairWait::None;
    if (auto after = std::exchange(m_afterConnect, {}))
        after();
}

void MultiWorkerCore::unpairIfOurs(const QString &address)
{
    if (m_pairedByUs.remove(address))
        m_env.bluetooth.unpair(address);
}

void MultiWorkerCore::closeSlotPort(int n)
{
    const PortSlot &slot = m_slots.at(n);
    const QString address = slot.address.isEmpty() ? slot.portAddress : slot.address;
    if (address.isEmpty())
        return;
    // Links are per device: leave a device that another slot holds open.
    const int open = m_slots.openWith(address);
    if (open > 0 && open != n)
        return;
    ++m_ownClose;
    m_env.bluetooth.closePort(address);
    --m_ownClose;
}

void MultiWorkerCore::freeSlot(int n)
{
    PortSlot &slot = m_slots.at(n);
    slot.name.clear();
    slot.com = 0;
    slot.address.clear();
}

void MultiWorkerCore::openTick()
{
    if (m_closing)
        return;
    const PortSlot &slot = m_slots.at(m_current);
    if (slot.com > 0)
        return; // already open
    m_openingAddress = slot.portAddress;
    const BtError error = m_openingAddress.isEmpty() ? BtError::NotFound : m_env.bluetooth.openPort(m_openingAddress);
    // A refused open is answered as a failed one, so the attempt ends and
    // the walk goes on instead of waiting for an answer that never comes.
    if (error != BtError::None)
        portOpened(m_openingAddress, 0, error);
}

void MultiWorkerCore::portOpened(const QString &address, int comNumber, BtError error)
{
    if (address != m_openingAddress || m_closing)
        return; // not the open under way
    m_openingAddress.clear();
    m_timer2->stop();
    if (error != BtError::None) {
        setControls([](WorkerControls &c) { c.port = true; });
        setStatus(m_texts.portOpenError);
        addMemo(QStringLiteral("Port open error."));
    } else {
        const QString com = QString::number(comNumber);
        setStatus(QStringLiteral("Port : ") + com);
        PortSlot &slot = m_slots.at(m_current);
        slot.address = address;
        slot.com = comNumber;
        addMemo(QStringLiteral("PortAfterOpen at ") + time());
        if (comNumber > kLargePort)
            m_largePort = true;
        if (m_testOpen) {
            const int row = m_devices.rowOf(address);
            if (m_env.testOpen && m_env.testOpen(comNumber)) {
                setStatus(slot.address + QStringLiteral("  open ") + com);
                addMemo(QStringLiteral("Com ") + com + QStringLiteral(" PortAfterOpen ok  at ") + time());
                m_devices.setCom(row, com);
            } else {
                freeSlot(m_current);
                ++m_ownClose;
                m_env.bluetooth.closePort(address);
                --m_ownClose;
                setStatus(QStringLiteral(" close ") + com);
                addMemo(QStringLiteral("Com ") + com + QStringLiteral(" PortAfterOpen fail  at ") + time());
                m_devices.setCom(row, QString());
            }
        }
        setControls([](WorkerControls &c) { c.port = true; });
        writeOpenSlots();
    }
    finishConnectAttempt();
}

void MultiWorkerCore::portClosing(const QString &address, int comNumber)
{
    Q_UNUSED(comNumber);
    if (m_ownClose > 0 || m_closing)
        return;
    // The device dropped the link: its slot is free again and the main
    // program must not open a port that is gone.
    const int n = m_slots.openWith(address);
    if (n == 0)
        return;
    addMemo(QStringLiteral("Com ") + QString::number(m_slots.at(n).com) + QStringLiteral(" closed by the device at ")
            + time());
    freeSlot(n);
    setDeviceRowState(address, true, 0);
    writeOpenSlots();
}

void MultiWorkerCore::finishConnectAttempt()
{
    setControls([](WorkerControls &c) { c.pairOpen = c.connectPort = true; });
    const bool lastRow = m_selectedRow >= 0 && m_selectedRow == m_devices.rowCount() - 1
                         && m_devices.rows()[m_selectedRow].address == m_lastPairOpenAddress;
    if (m_current == PortSlots::kCount || lastRow) {
        setControls([](WorkerControls &c) { c.pairOpenAll = true; });
        m_discovering = false;
    }
    if (!m_controls.pairOpenAll && !m_files.exists(kAddrSel))
        return; // the walk goes on
    m_discovering = false;
    setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
}

// ---- closing slots -------------------------------------------------------------------

void MultiWorkerCore::closePortTick()
{
    if (m_closing || m_closeBusy)
        return;
    m_closeBusy = true;
    const bool paused = isDiscoveryPaused();
    bool closedAny = false;
    if (m_files.exists(kCloseDev)) {
        const auto close = readCloseSlots(m_files.path(kCloseDev));
        for (int n = 1; n <= PortSlots::kCount; ++n) {
            if (!close[n - 1])
                continue;
            if (!paused) {
                // Pause first; the slot closes on a later tick, when no
                // discovery runs any more.
                setDiscoveryPause(false);
                break;
            }
            addMemo(QStringLiteral("BTCloseDev.ini close index ") + QString::number(n));
            const QString address = m_slots.at(n).address;
            closeSlotPort(n);
            setDeviceRowState(address, !m_pairedByUs.contains(address), 0);
            unpairByAddress(address);
            freeSlot(n);
            writeCloseSlot(m_files.path(kCloseDev), n, false);
            closedAny = true;
        }
    }
    if (closedAny) {
        writeOpenSlots();
        m_timerDiscover->start();
    }
    m_closeBusy = false;
}

void MultiWorkerCore::unpairByAddress(const QString &address)
{
    if (address.isEmpty() || !hasRadio())
        return;
    ++m_ownClose;
    for (int n = 1; n <= PortSlots::kCount; ++n) {
        if (m_slots.at(n).address == address) {
            freeSlot(n);
            m_env.bluetooth.closePort(address);
        }
    }
    --m_ownClose;
    unpairIfOurs(address);
    if (m_files.exists(kAddrSel) && readAddrSelection(m_files.path(kAddrSel)).address.trimmed() == address)
        releaseSelRequest();
}

void MultiWorkerCore::setDeviceRowState(const QString &address, bool paired, int com)
{
    const int row = m_devices.rowOf(address);
    if (row < 0)
        return;
    m_devices.setPaired(row, paired ? m_texts.yes : m_texts.no);
    m_devices.setCom(row, com > 0 ? QString::number(com) : QString());
}

// ---- the other controls --------------------------------------------------------------

void MultiWorkerCore::unpairSelected()
{
    setControls([](WorkerControls &c) { c.list = false; });
    if (!hasRadio()) {
        setStatus(m_texts.failRadio);
    } else if (m_selectedRow >= 0) {
        const QString address = m_devices.rows()[m_selectedRow].address;
        ++m_ownClose;
        m_env.bluetooth.unpair(address); // the user's own choice: whoever paired it
        m_pairedByUs.remove(address);
        for (int n = 1; n <= PortSlots::kCount; ++n) {
            PortSlot &slot = m_slots.at(n);
            if (slot.address == address || slot.portAddress == address) {
                freeSlot(n);
                m_env.bluetooth.closePort(address);
            }
        }
        --m_ownClose;
        m_devices.setCom(m_selectedRow, QString());
        m_timerChkPair->start();
        setStatus(m_texts.btnUnpair);
    }
    writeOpenSlots();
    setControls([](WorkerControls &c) { c.list = true; });
}

void MultiWorkerCore::pairSelected()
{
    m_testOpen = true;
    if (!hasRadio()) {
        setStatus(m_texts.radioErrorPair);
        return;
    }
    if (m_selectedRow < 0)
        return;
    const DeviceListRow row = m_devices.rows()[m_selectedRow];
    bool paired = false;
    m_env.bluetooth.devicePaired(row.address, &paired);
    if (paired) {
        setStatus(m_texts.alreadyPaired);
        return;
    }
    const int n = m_slots.firstFree();
    if (n == 0) {
        setStatus(m_texts.noFreeSlot);
        return;
    }
    setCurrentSlot(n);
    closeSlotPort(n);
    if (m_env.bluetooth.pair(row.address, m_pin) == BtError::None) {
        m_pairWait = PairWait::Button;
        m_pairButtonRow = m_selectedRow;
    } else {
        m_devices.setPaired(m_selectedRow, m_texts.no);
    }
    setStatus(m_texts.toPair);
}

void MultiWorkerCore::openPortOfSelected()
{
    setControls([](WorkerControls &c) { c.port = false; });
    const auto stop = [this](const QString &status) {
        if (!status.isNull())
            setStatus(status);
        setControls([](WorkerControls &c) { c.port = true; });
    };
    if (!hasRadio())
        return stop(QString());
    if (m_selectedRow < 0)
        return stop(m_texts.selectDevice);
    const QString address = m_devices.rows()[m_selectedRow].address;
    int n = 0;
    for (int i = 1; i <= PortSlots::kCount && n == 0; ++i) {
        if (m_slots.at(i).address == address)
            n = i;
    }
    if (n > 0) {
        if (m_slots.at(n).com > 0)
            return stop(m_texts.portExists);
        setCurrentSlot(n);
        closeSlotPort(n);
        freeSlot(n);
    } else {
        // The current slot may hold another device's link: take a free one.
        n = m_slots.firstFree();
        if (n == 0)
            return stop(m_texts.noFreeSlot);
        setCurrentSlot(n);
        closeSlotPort(n);
    }
    addMemo(QStringLiteral("btPortClick at ") + time());
    m_slots.at(n).portAddress = address;
    m_timer2->start();
    setStatus(m_texts.toOpenPort);
}

void MultiWorkerCore::authenticate()
{
    m_testOpen = false;
    setStatus(m_texts.authenticator);
}

void MultiWorkerCore::connectPort()
{
    m_testOpen = true;
    const QString address = m_edAddr.trimmed();
    if (address.isEmpty()) {
        setStatus(m_texts.invalidAddress);
        return;
    }
    connectDevice(address, m_edName.trimmed(), -1, -1);
}

void MultiWorkerCore::copySelected()
{
    if (m_selectedRow < 0) {
        setStatus(m_texts.selectDeviceCopy);
        return;
    }
    const DeviceListRow &row = m_devices.rows()[m_selectedRow];
    setRequestFields(row.address, row.name);
}

void MultiWorkerCore::enableCloseCheck() { m_timerClose->start(); }

void MultiWorkerCore::checkPairedLater() { m_timerChkPair->start(); }

void MultiWorkerCore::pairedCheckTick()
{
    if (m_closing || m_selectedRow < 0)
        return;
    bool paired = false;
    const BtError error = m_env.bluetooth.devicePaired(m_devices.rows()[m_selectedRow].address, &paired);
    m_devices.setPaired(m_selectedRow, error != BtError::None ? errorText(error) : paired ? m_texts.yes : m_texts.no);
}

// ---- the client link ("Connect", "Disconnect") --------------------------------------

void MultiWorkerCore::connectClient()
{
    if (m_clientActive) {
        setStatus(m_texts.clientActive);
        return;
    }
    if (m_selectedRow < 0) {
        setStatus(m_texts.selectDeviceClient);
        return;
    }
    // A fresh look at the first radio.
    if (!hasRadio()) {
        setStatus(m_texts.noClientApi);
        return;
    }
    const BtError error = m_env.bluetooth.connectClient(m_devices.rows()[m_selectedRow].address,
                                                        QString::fromLatin1(kDialUpUuid), kClientTimeoutMs);
    if (error != BtError::None) {
        setStatus(QStringLiteral("Unable connect. Error: ") + QString::number(platform::btErrorCode(error)));
        return;
    }
    m_clientActive = true;
}

void MultiWorkerCore::disconnectClient()
{
    if (m_clientActive)
        m_env.bluetooth.disconnectClient();
    m_clientActive = false;
}

void MultiWorkerCore::clientConnected(const QString &address, BtError error)
{
    Q_UNUSED(address);
    if (error != BtError::None) {
        m_clientActive = false;
        setStatus(QStringLiteral("Unable connect. Error: ") + QString::number(platform::btErrorCode(error)));
        return;
    }
    setStatus(QStringLiteral("Connected"));
}

void MultiWorkerCore::clientReceived(const QString &address, int bytes)
{
    Q_UNUSED(address);
    setStatus(QStringLiteral("Size = ") + QString::number(bytes));
}

void MultiWorkerCore::clientDisconnected(const QString &address)
{
    Q_UNUSED(address);
    m_clientActive = false;
    setStatus(QStringLiteral("Disconnected"));
}

} // namespace tl::workers

#include "moc_multiworkercore.cpp"
