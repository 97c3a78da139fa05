/*
 * Takes one device from an address to an open port in a slot, in steps split by asynchronous
 * answers. connectDevice checks the request and picks the slot; a finished or existing pairing
 * leads through afterPairing to portSetUp; the one-shot timer then runs portOpenTick, whose answer
 * arrives in portOpened. The slot is not passed along: the later steps read the panel's current
 * slot. finishAttempt gives the buttons back and decides whether the discovery cycle is over,
 * while endAttempt sets the state and runs the caller's callback.
 */
#include "tl/workers/connectchain.h"

#include "tl/platform/scheduler.h"
#include "tl/workers/slotcloser.h"

namespace tl::workers {

using namespace tl::workerfiles;
using platform::BtError;

ConnectChain::ConnectChain(MultiWorkerState &shared, SlotCloser &closer) : m_shared(shared), m_closer(closer)
{
    m_portOpenTimer = m_shared.env.scheduler.createTimer([this] { portOpenTick(); });
    m_portOpenTimer->setInterval(kPortOpenDelayMs);
    m_portOpenTimer->setSingleShot(true);
}

ConnectChain::~ConnectChain() = default;

void ConnectChain::reset()
{
    // Only Checking and Pairing are dropped. An attempt in Opening keeps its state until
    // portOpenTick or portOpened ends it.
    if (busy())
        m_state = State::Idle;
}

void ConnectChain::stopTimers() { m_portOpenTimer->stop(); }

void ConnectChain::connectDevice(const QString &address, const QString &name, int slot, int row,
                                 std::function<void()> after)
{
    Q_UNUSED(name); // the slot takes the name the device gives after pairing
    if (busy())
        return;
    // From here busy() is true, so a second connectDevice returns at once, without running its own
    // callback.
    m_state = State::Checking;
    m_after = std::move(after);
    WorkerPanel &panel = m_shared.panel;
    const SivrelleTexts &texts = m_shared.texts;
    PortSlots &table = m_shared.portSlots;
    panel.setStatus(QString());
    // Every early end below also ends the attempt: it must not stay busy,
    // or no discovery would ever start again.
    const auto refuse = [this](const QString &status) {
        // A null string means "leave the status alone", which here is the text cleared above.
        if (!status.isNull())
            m_shared.panel.setStatus(status);
        // The buttons and the discovering flag are settled before endAttempt runs the callback, so
        // the callback has the last word on the controls.
        finishAttempt();
        endAttempt(State::Idle);
    };
    QString target = address.trimmed();
    // A blank address stands for the first listed device that has no open slot: with A open and B
    // not, B is taken. If the list is empty or each device in it is open, target stays empty and
    // the attempt ends without a message.
    if (target.isEmpty()) {
        for (const DeviceListRow &r : panel.devices().rows()) {
            if (!table.isOpen(r.address)) {
                target = r.address;
                break;
            }
        }
    }
    if (target.isEmpty())
        return refuse(QString());
    if (!m_shared.hasRadio())
        return refuse(texts.failRadio);
    // The address must come from the last completed discovery, and the comparison is
    // case-sensitive. The full result counts here, not just the rows shown in the list.
    if (!m_shared.lastList.contains(target))
        return refuse(QStringLiteral("Invalid device address : ") + target);
    // openWith gives a slot number, with 0 for none, so the condition both tests and names the
    // slot.
    if (const int open = table.openWith(target)) {
        const QString com = QString::number(table.at(open).com);
        if (m_shared.requestPending) {
            m_shared.writeOpenSlots();
            return refuse(QStringLiteral("Already open selected device COM ") + com + QStringLiteral(" , Address : ")
                          + target);
        }
        return refuse(QStringLiteral("Already open ") + com + QStringLiteral(" , Address : ") + target);
    }
    // Never take over a slot that holds another device's live link.
    int chosen = 0;
    // A valid slot number is binding: if that slot is taken, the attempt is refused instead of
    // moving to another. A number such as -1 falls through to the first free slot.
    if (PortSlots::valid(slot)) {
        if (!table.at(slot).isFree())
            return refuse(texts.slotInUse.arg(slot));
        chosen = slot;
    } else {
        chosen = table.firstFree();
        if (chosen == 0)
            return refuse(texts.noFreeSlot);
    }
    // A row outside the list is looked up by address. The result may still be -1 when the device
    // is filtered out of the list; setPaired ignores such a row.
    if (row < 0 || row >= panel.devices().rowCount())
        row = panel.devices().rowOf(target);

    // pairOpen also holds back the walk in DiscoveryCycle::walkTick, which does nothing until
    // finishAttempt turns it on again.
    panel.setControls([](WorkerControls &c) { c.pairOpen = c.connectPort = false; });
    panel.addMemo(QStringLiteral("connectDevice ") + target + QStringLiteral(" at ") + m_shared.time());
    panel.setStatus(texts.testPairOpen);
    // This is how the choice reaches portSetUp, portOpenTick and portOpened: each reads the
    // current slot again. Changing it in between would send the rest of the attempt to another
    // slot.
    panel.setCurrentSlot(chosen);
    m_closer.closeSlotPort(chosen);

    m_address = target;
    m_row = row;
    bool paired = false;
    m_shared.env.bluetooth.devicePaired(target, &paired);
    // A device that was already paired skips the pairing and is not entered in pairedByUs, which
    // holds only pairings made here.
    if (paired) {
        afterPairing(BtError::None);
        return;
    }
    const BtError error = m_shared.env.bluetooth.pair(target, panel.pin());
    // Counts as success, but likewise stays out of pairedByUs.
    if (error == BtError::AlreadyPaired) {
        afterPairing(BtError::None);
    } else if (error != BtError::None) {
        pairingFailed();
    } else {
        // Goes on in pairingFinished; this wait replaces that of a "Pair"
        // by hand.
        m_state = State::Pairing;
        m_handPairRow = -1;
    }
}

// Serves two possible waits, that of an attempt in Pairing and that of "Pair" by hand. The address
// must match the one awaited; an answer that fits neither leaves only its memo line.
void ConnectChain::pairingFinished(const QString &address, BtError error)
{
    WorkerPanel &panel = m_shared.panel;
    panel.addMemo(error == BtError::None ? QStringLiteral("success.") : QStringLiteral("fail"));
    if (m_state == State::Pairing && address == m_address) {
        // Checking keeps busy() true while afterPairing runs, and a repeated answer no longer
        // finds the state at Pairing.
        m_state = State::Checking;
        if (error == BtError::None)
            m_shared.pairedByUs.insert(address);
        // While closing, the pairing is still recorded above, but no port is set up for it.
        if (!m_shared.closing)
            afterPairing(error);
        return;
    }
    DeviceListModel &devices = panel.devices();
    if (m_handPairRow >= 0 && m_handPairRow < devices.rowCount() && devices.rows()[m_handPairRow].address == address) {
        // The wait is cleared before the work, so one answer is served once.
        const int row = std::exchange(m_handPairRow, -1);
        if (error == BtError::None)
            m_shared.pairedByUs.insert(address);
        bool paired = false;
        // The list shows what the service reports now, not what the answer said. If the query
        // fails, paired keeps its false and the row reads "no".
        m_shared.env.bluetooth.devicePaired(address, &paired);
        devices.setPaired(row, paired ? m_shared.texts.yes : m_shared.texts.no);
        if (paired) {
            // Pairing by hand leaves the slot with an address but no port. openSelected later
            // finds the slot by this address and, as its COM number is 0, uses it again.
            PortSlot &slot = m_shared.portSlots.at(panel.currentSlot());
            slot.name = devices.rows()[row].name;
            slot.address = address; // its COM number stays 0
        }
    }
}

void ConnectChain::afterPairing(BtError error)
{
    if (error != BtError::None) {
        pairingFailed();
        return;
    }
    WorkerPanel &panel = m_shared.panel;
    const QString address = m_address;
    QString name;
    const BtError nameError = m_shared.env.bluetooth.deviceName(address, &name);
    // A name that can't be read does not stop the attempt; the error text takes its place in the
    // fields and in the slot.
    if (nameError != BtError::None)
        name = MultiWorkerState::errorText(nameError);
    panel.setRequestFields(address, name);
    bool paired = false;
    m_shared.env.bluetooth.devicePaired(address, &paired);
    panel.setStatus(paired ? QStringLiteral("paired") : QStringLiteral("unpaired"));
    panel.devices().setPaired(m_row, paired ? m_shared.texts.yes : m_shared.texts.no);
    portSetUp(name);
}

// Prepares the current slot and starts the delay. Only portAddress and name are filled here;
// address and com follow in portOpened, once the port really exists.
void ConnectChain::portSetUp(const QString &name)
{
    const int current = m_shared.panel.currentSlot();
    m_closer.closeSlotPort(current);
    PortSlot &slot = m_shared.portSlots.at(current);
    slot.portAddress = m_address;
    slot.name = name;
    m_portOpenTimer->start();
    m_shared.panel.addMemo(m_shared.panel.status());
    // The callback runs now, while the port is still waiting to be opened. busy() is false from
    // here on, although the connect buttons stay off until finishAttempt.
    endAttempt(State::Opening);
}

void ConnectChain::pairingFailed()
{
    m_closer.unpairIfOurs(m_address);
    const QString text = QStringLiteral("Except Fail to pair : ") + m_address;
    m_shared.panel.setStatus(text);
    m_shared.panel.addMemo(text);
    finishAttempt();
    endAttempt(State::Idle);
}

void ConnectChain::endAttempt(State next)
{
    m_state = next;
    // The state is set and m_after emptied before the call, so a callback may start a new
    // connectDevice and store its own follow-up without losing it here.
    if (auto after = std::exchange(m_after, {}))
        after();
}

// Works from the current slot rather than m_address, so it serves both connectDevice and
// openSelected, which each leave the address in portAddress.
void ConnectChain::portOpenTick()
{
    if (m_shared.closing)
        return;
    const PortSlot &slot = m_shared.portSlots.at(m_shared.panel.currentSlot());
    if (slot.com > 0) {
        if (m_state == State::Opening)
            m_state = State::Idle;
        return; // already open
    }
    // Stored before openPort is called, because portOpened accepts an answer only for this
    // address. An empty address becomes NotFound and is passed on as an empty string, which
    // matches the empty member and so still ends the attempt.
    m_openingAddress = slot.portAddress;
    const BtError error =
        m_openingAddress.isEmpty() ? BtError::NotFound : m_shared.env.bluetooth.openPort(m_openingAddress);
    // A refused open is answered as a failed one, so the attempt ends and
    // the walk goes on instead of waiting for an answer that never comes.
    if (error != BtError::None)
        portOpened(m_openingAddress, 0, error);
}

void ConnectChain::portOpened(const QString &address, int comNumber, BtError error)
{
    if (address != m_openingAddress || m_shared.closing)
        return; // not the open under way
    // Once cleared, a second answer for the same address no longer matches and is ignored.
    m_openingAddress.clear();
    m_portOpenTimer->stop();
    if (m_state == State::Opening)
        m_state = State::Idle;
    WorkerPanel &panel = m_shared.panel;
    if (error != BtError::None) {
        panel.setControls([](WorkerControls &c) { c.port = true; });
        panel.setStatus(m_shared.texts.portOpenError);
        panel.addMemo(QStringLiteral("Port open error."));
    } else {
        const QString com = QString::number(comNumber);
        panel.setStatus(QStringLiteral("Port : ") + com);
        const int current = panel.currentSlot();
        PortSlot &slot = m_shared.portSlots.at(current);
        slot.address = address;
        slot.com = comNumber;
        panel.addMemo(QStringLiteral("PortAfterOpen at ") + m_shared.time());
        if (comNumber > MultiWorkerState::kLargePort)
            m_shared.largePort = true;
        // The test decides whether the slot is kept. With no test function set, the port counts as
        // unusable: the slot is freed and the port closed again.
        if (m_shared.testOpen) {
            // May be -1 if the list changed since the attempt began; setCom then does nothing.
            const int row = panel.devices().rowOf(address);
            if (m_shared.env.testOpen && portUsable(m_shared.env.testOpen(comNumber))) {
                panel.setStatus(slot.address + QStringLiteral("  open ") + com);
                panel.addMemo(QStringLiteral("Com ") + com + QStringLiteral(" PortAfterOpen ok  at ")
                              + m_shared.time());
                panel.devices().setCom(row, com);
            } else {
                m_closer.freeSlot(current);
                m_closer.closeOwnPort(address);
                panel.setStatus(QStringLiteral(" close ") + com);
                panel.addMemo(QStringLiteral("Com ") + com + QStringLiteral(" PortAfterOpen fail  at ")
                              + m_shared.time());
                panel.devices().setCom(row, QString());
            }
        }
        panel.setControls([](WorkerControls &c) { c.port = true; });
        // Written after the test, so a slot that failed it has already been freed.
        m_shared.writeOpenSlots();
    }
    finishAttempt();
}

void ConnectChain::finishAttempt()
{
    WorkerPanel &panel = m_shared.panel;
    const DeviceListModel &devices = panel.devices();
    panel.setControls([](WorkerControls &c) { c.pairOpen = c.connectPort = true; });
    const int selected = panel.selectedRow();
    // The address has to match as well, because the walk selects the next row while the current
    // one is still connecting. With rows A and B, walkTick takes A and selects B; when A ends, the
    // last row is selected, but its address is not the one taken last, so the walk is not over.
    const bool lastRow = selected >= 0 && selected == devices.rowCount() - 1
                         && devices.rows()[selected].address == m_lastPairOpenAddress;
    // Either the slots or the rows have run out, so the walk has nothing more to do.
    if (panel.currentSlot() == PortSlots::kCount || lastRow) {
        panel.setControls([](WorkerControls &c) { c.pairOpenAll = true; });
        m_shared.discovering = false;
    }
    // With pairOpenAll still off and no selection file, a walk is in progress. discovering stays
    // set, which keeps cycleTick from starting a discovery that would empty the list under it.
    if (!panel.controls().pairOpenAll && !m_shared.files.exists(kAddrSel))
        return; // the walk goes on
    m_shared.discovering = false;
    panel.setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
}

// ---- the steps by hand ---------------------------------------------------------------

void ConnectChain::connectSelected()
{
    // Also the walk's step: walkTick calls this for each row it takes.
    WorkerPanel &panel = m_shared.panel;
    if (panel.devices().rowCount() == 0) {
        panel.setStatus(m_shared.texts.noDevice);
        panel.setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
        return;
    }
    if (panel.selectedRow() < 0) {
        panel.setStatus(m_shared.texts.selectDevice);
        panel.setControls([](WorkerControls &c) { c.pairOpen = c.pairOpenAll = true; });
        return;
    }
    const DeviceListRow row = panel.selected();
    m_shared.testOpen = true;
    // finishAttempt compares this with the selected row to tell whether the last row has been
    // tried.
    m_lastPairOpenAddress = row.address;
    connectDevice(row.address, row.name, -1, panel.selectedRow());
}

void ConnectChain::connectFields()
{
    m_shared.testOpen = true;
    const QString address = m_shared.panel.addressField().trimmed();
    if (address.isEmpty()) {
        m_shared.panel.setStatus(m_shared.texts.invalidAddress);
        return;
    }
    // Slot -1 takes the first free slot and row -1 has the row looked up by address.
    connectDevice(address, m_shared.panel.nameField().trimmed(), -1, -1);
}

void ConnectChain::pairSelected()
{
    // Only asks for the pairing. The result comes to pairingFinished, which knows it by
    // m_handPairRow and fills the slot made current here; no port is opened.
    WorkerPanel &panel = m_shared.panel;
    const SivrelleTexts &texts = m_shared.texts;
    m_shared.testOpen = true;
    if (!m_shared.hasRadio()) {
        panel.setStatus(texts.radioErrorPair);
        return;
    }
    if (panel.selectedRow() < 0)
        return;
    const DeviceListRow row = panel.selected();
    bool paired = false;
    m_shared.env.bluetooth.devicePaired(row.address, &paired);
    if (paired) {
        panel.setStatus(texts.alreadyPaired);
        return;
    }
    const int n = m_shared.portSlots.firstFree();
    if (n == 0) {
        panel.setStatus(texts.noFreeSlot);
        return;
    }
    panel.setCurrentSlot(n);
    m_closer.closeSlotPort(n);
    if (m_shared.env.bluetooth.pair(row.address, panel.pin()) == BtError::None) {
        // One pairing answer is awaited at a time: this one replaces the
        // wait of a connect still pairing, whose attempt then ends, so the
        // cycle goes on.
        m_handPairRow = panel.selectedRow();
        if (m_state == State::Pairing) {
            finishAttempt();
            endAttempt(State::Idle);
        }
    } else {
        panel.devices().setPaired(panel.selectedRow(), texts.no);
    }
    panel.setStatus(texts.toPair);
}

void ConnectChain::openSelected()
{
    // Opens a port without asking for a pairing. It joins the chain at the delay timer, so
    // portOpenTick and portOpened do the rest and the "Port" button stays off until portOpened
    // turns it on.
    WorkerPanel &panel = m_shared.panel;
    PortSlots &table = m_shared.portSlots;
    panel.setControls([](WorkerControls &c) { c.port = false; });
    const auto stop = [&panel](const QString &status) {
        if (!status.isNull())
            panel.setStatus(status);
        panel.setControls([](WorkerControls &c) { c.port = true; });
    };
    if (!m_shared.hasRadio())
        return stop(QString());
    if (panel.selectedRow() < 0)
        return stop(m_shared.texts.selectDevice);
    const QString address = panel.selected().address;
    int n = 0;
    // Looks for any slot bearing this address, open or not, since one filled by pairSelected has
    // no COM number yet. Slots count from 1, so 0 means none was found.
    for (int i = 1; i <= PortSlots::kCount && n == 0; ++i) {
        if (table.at(i).address == address)
            n = i;
    }
    if (n > 0) {
        if (table.at(n).com > 0)
            return stop(m_shared.texts.portExists);
        panel.setCurrentSlot(n);
        m_closer.closeSlotPort(n);
        m_closer.freeSlot(n);
    } else {
        // The current slot may hold another device's link: take a free one.
        n = table.firstFree();
        if (n == 0)
            return stop(m_shared.texts.noFreeSlot);
        panel.setCurrentSlot(n);
        m_closer.closeSlotPort(n);
    }
    panel.addMemo(QStringLiteral("btPortClick at ") + m_shared.time());
    table.at(n).portAddress = address;
    m_portOpenTimer->start();
    // An attempt that is still pairing keeps its state; otherwise pairingFinished would no longer
    // recognise its answer.
    if (m_state == State::Idle)
        m_state = State::Opening;
    panel.setStatus(m_shared.texts.toOpenPort);
}

void ConnectChain::recordPendingPairings()
{
    // At most one pairing is awaited, since connectDevice and pairSelected each replace the
    // other's wait; so one branch is enough.
    const DeviceListModel &devices = m_shared.panel.devices();
    if (m_state == State::Pairing)
        m_shared.pairedByUs.insert(m_address);
    else if (m_handPairRow >= 0 && m_handPairRow < devices.rowCount())
        m_shared.pairedByUs.insert(devices.rows()[m_handPairRow].address);
}

} // namespace tl::workers
