/*
 * Searches the serial ports for one bed's device, one attempt per timer step. connectionStep picks
 * the target and the port, waits 50 ms after closing the port and hands over to stepContinue,
 * which checks the port against the other beds, has it tested where needed and calls openPort. An
 * opened port stops the step timer; preambleDone then starts identification, and openWaitTick
 * gives the port up if none comes. They share the link's variables, among them linkBusy, which
 * keeps a second step from starting until it is cleared.
 */
#include "live/beds/bedhunt.h"

#include "live/beds/bedlog.h"
#include "live/beds/bedparse.h"

#include <core/database/beddevices.h>

#include <tl/workerfiles.h>

#include <QFileInfo>

#include <algorithm>

namespace tl::live {
namespace {

constexpr int kHuntStepMs = 2200;
constexpr int kThrMs = 2000;
constexpr int kIniTestMs = 3000;
constexpr int kOpenWaitMs = 2000;
constexpr int kSettleMs = 50;
constexpr int kMaxSearchCount = 300;

// The texts end with a blank; a reconnect (devOpen.ini) leaves scanning off.
constexpr AdapterPreamble kPreamble = {.disconnectEnding = frames::SppEnding::Blank,
                                       .scanOffEnding = frames::SppEnding::Blank,
                                       .scanOnEnding = frames::SppEnding::Blank};

bool isMode(BedTargetMode m, BedTargetMode a, BedTargetMode b) { return m == a || m == b; }

} // namespace

// The environment, variables, host and notes are kept by reference and must outlive the hunt. The
// connect callbacks read the port and address when they are called, so a target chosen later is
// the one sent.
BedHunt::BedHunt(BedEnvironment &env, BedLinkVars &vars, BedHuntHost &host, NoteQueue &notes)
    : m_env(env), m_v(vars), m_host(host), m_notes(notes), m_reports(env.appDir),
      m_connect(*env.scheduler, notes, kBedConnectMs, vars.getStaCount,
                {.portOpen = [this] { return m_env.port->isOpen(); },
                 .address = [this] { return m_v.addr; },
                 .send = [this](std::string_view text) { m_host.huntSendSpp(text); },
                 .sendable =
                     [this](const QString &address) {
                         if (isSendableAddress(address))
                             return true;
                         qCInfo(lcBeds) << "Bed" << m_env.bedNo << "address not sent to the adapter:" << address;
                         return false;
                     },
                 .halted = [this] { return m_v.stopRequested; },
                 .zeroAtEnd = true}),
      m_test(env.tester, vars.thCnt)
{
    const auto timer = [this](int intervalMs, void (BedHunt::*tick)()) {
        return scopedTimer(*m_env.scheduler, m_notes, intervalMs, [this, tick] { (this->*tick)(); });
    };
    m_step = timer(kHuntStepMs, &BedHunt::connectionStep);
    m_thr = timer(kThrMs, &BedHunt::thrTick);
    m_iniTest = timer(kIniTestMs, &BedHunt::iniTestTick);
    m_openWait = timer(kOpenWaitMs, &BedHunt::openWaitTick);
    m_steps = std::make_unique<platform::StepQueue>(*m_env.scheduler);
    m_test.resultSeen = [this](quint64 sequence, bool opened, bool taken) {
        if (taken)
            qCInfo(lcBeds) << "Bed" << m_env.bedNo << "port test" << sequence << (opened ? "opened" : "failed");
    };
}

BedHunt::~BedHunt() = default;

QString BedHunt::devOpenPath() const
{
    return workerfiles::BtMessageFiles(m_reports.bedFolder(m_env.bedNo)).path(workerfiles::kDevOpen);
}

QString BedHunt::devIniPath() const
{
    return workerfiles::BtMessageFiles(m_reports.bedFolder(m_env.bedNo)).path(workerfiles::kDev);
}

// A port test still running is not touched here, so callers that need the slot idle call
// abandonTest as well. Cancelling the steps drops a stepContinue or preamble still waiting.
void BedHunt::stopAll()
{
    m_step->stop();
    m_thr->stop();
    m_iniTest->stop();
    m_openWait->stop();
    m_connect.stopAll();
    m_steps->cancel();
}

void BedHunt::abandonTest() { m_test.abandon(); }

// Lets the next timer tick start a step; a path that ends a step without opening a port has to
// come through here, or the hunt stands still until the watchdog acts.
void BedHunt::endStep() { m_v.linkBusy = false; }

void BedHunt::connectionStep()
{
    const int n = m_env.bedNo;
    BedRegistry &reg = *m_env.registry;
    qCDebug(lcBeds) << "Bed" << n << "step: busy" << m_v.linkBusy << "connected" << m_v.bedConnected;
    // 1-3
    if (m_v.stopRequested) {
        m_v.bedConnected = false;
        m_step->stop();
        return;
    }
    // Still set while stepContinue is queued, or after a path that left it set on purpose, so two
    // steps do not work on the port at once.
    if (m_v.linkBusy)
        return;
    m_v.linkBusy = true;
    m_host.huntStopIdentify();
    m_openWait->stop();
    m_connect.timer().stop();
    m_v.fcnt = 0;
    if (m_v.bedConnected) {
        m_step->stop();
        endStep();
        return;
    }
    // 4
    m_env.port->close();
    reg[n].fr_port = 0;
    m_connect.timer().setInterval(kBedConnectMs);

    // 5: the worker's report, unless another bed holds its port.
    db::BedDeviceRepository bt(*m_env.database);
    const bool devOpen = QFileInfo(devOpenPath()).isFile();
    const bool devIni = QFileInfo(devIniPath()).isFile();
    bool workerUsable = false;
    m_workerCom = 0;
    workerfiles::DeviceEntry worker;
    if (devIni) {
        worker = workerfiles::readDevice(devIniPath());
        workerUsable = true;
        m_workerCom = worker.com;
        // A connected bed in the database rules the report out; a mere claim in the registry does
        // so only while this bed has no devOpen.ini.
        if (bt.portHeldByOtherBed(m_workerCom, n) || (!devOpen && reg.otherBedOnPort(n, m_workerCom) != 0))
            workerUsable = false;
    }
    // 6: the cursor moves while no test is pending.
    if (m_v.thCnt == 0)
        m_v.cursor.advance();
    // 7-10: the target by mode.
    m_v.btComm = 0;
    m_v.addr.clear();
    m_v.btName.clear();
    m_v.bt40 = false;
    if (m_v.mode != BedTargetMode::AnyAccepted)
        workerUsable = false;
    BedRegistry::Bed &me = reg[n];
    if (isMode(m_v.mode, BedTargetMode::ChosenClassic, BedTargetMode::LockedClassic)) {
        me.fr_Addr = me.fr_lockAddr;
        me.fr_dev = me.fr_lockDev;
        // A classic device is reached through its own port, which the worker reports map to its
        // address; if none is found, the step ends here and the next one looks again.
        me.fr_port = m_reports.findPortByAddress(me.fr_lockAddr);
        if (me.fr_port == 0) {
            qCInfo(lcBeds).noquote() << "Bed" << n << "Lock" << me.fr_lockAddr << ", nBT4_sel =" << int(m_v.mode)
                                     << ", fr_port[] = 0 not found, exit";
            m_v.thCnt = 0;
            m_v.cursor.moveOn();
            endStep();
            return;
        }
    } else if (isMode(m_v.mode, BedTargetMode::ChosenAdapter, BedTargetMode::LockedAdapter)) {
        me.fr_Addr = me.fr_lockAddr;
        me.fr_dev = me.fr_lockDev;
        // Port 0 leaves the choice to the cursor. A ChosenAdapter target without an address is
        // known only by the port picked for it.
        me.fr_port = 0;
        if (m_v.mode == BedTargetMode::ChosenAdapter && me.fr_Addr.isEmpty())
            me.fr_port = me.fr_selPort;
    }
    // A lock without an address matches no device, so the bed takes any accepted one from now on.
    if (isMode(m_v.mode, BedTargetMode::LockedClassic, BedTargetMode::LockedAdapter) && me.fr_lockAddr.isEmpty()) {
        m_v.mode = BedTargetMode::AnyAccepted;
        me.fr_port = 0;
    }
    // 11: the worker's report counts for about 12 s after it became usable.
    if (m_v.scanListMode)
        m_v.iniTestCnt = m_v.iniTestMax + 1;
    // The count starts once: after it has run past iniTestMax it is no longer 0, and prepare sets
    // it back.
    if (workerUsable && m_v.iniTestCnt == 0 && !m_iniTest->isActive())
        m_iniTest->start();
    if (m_v.iniTestCnt > m_v.iniTestMax)
        workerUsable = false;
    // 12
    if (devOpen) {
        // The sources are tried in order: the device already held, then the worker's report, then
        // the registry target. A reconnect thus ignores what the worker found meanwhile.
        const workerfiles::DevOpenEntry e = workerfiles::readDevOpen(devOpenPath());
        m_v.btName = e.device;
        m_v.btComm = e.com;
        m_v.addr = m_v.targetAddress = e.address;
    } else if (devIni && workerUsable && !m_v.scanListMode) {
        m_v.btName = worker.device;
        m_v.btComm = worker.com;
        m_v.addr = m_v.targetAddress = worker.address;
    } else {
        m_v.targetAddress.clear();
        if (!me.fr_Addr.isEmpty() || (m_v.mode == BedTargetMode::ChosenAdapter && me.fr_port > 0)) {
            m_v.addr = me.fr_Addr;
            m_v.btName = me.fr_dev;
            m_v.btComm = me.fr_port;
            if (m_v.mode == BedTargetMode::AnyAccepted && reg.otherBedWithDevice(n, m_v.addr, m_v.btComm) != 0) {
                qCInfo(lcBeds) << "Bed" << n << "gives" << m_v.addr << "up: another bed targets it";
                reg.forgetTarget(n);
                m_v.addr.clear();
                m_v.btName.clear();
                m_v.btComm = 0;
            }
        }
    }
    // 13
    m_v.bt40 = workerfiles::isAdapterAddress(m_v.addr);
    m_host.huntTargetChanged();
    // 14: the cursor wraps to the highest port.
    m_ports = sortedPorts(m_env.listPorts);
    if (m_v.cursor.wrap(int(m_ports.size()))) {
        // prepare starts the count at -1, so the first wrap makes it 0; it stays at 300 once
        // there.
        m_v.searchCnt = std::min(kMaxSearchCount, m_v.searchCnt + 1);
        qCInfo(lcBeds) << "Bed" << n << "searchCnt =" << m_v.searchCnt;
    }
    // 15
    if (m_v.btComm > 0) {
        // With the port gone, 0 lets stepContinue use the cursor's port, but a held device is not
        // looked for on other ports.
        if (!m_v.cursor.pointAt(m_ports, m_v.btComm)) {
            qCInfo(lcBeds) << "Bed" << n << "BTComm =" << m_v.btComm << " not found.";
            m_v.btComm = 0;
            if (devOpen)
                return; // LinkBusy stays set: the watchdog clears it
        }
    }
    // 16
    m_host.huntSetState(BedLinkState::Idle);
    m_env.port->close();
    // The rest runs from the scheduler after this call has returned, so it opens its own note
    // scope and looks at stopRequested again.
    m_steps->then(kSettleMs, [this] {
        NoteQueue::Scope scope(m_notes);
        stepContinue();
    });
}

void BedHunt::stepContinue()
{
    if (m_v.stopRequested) {
        endStep();
        return;
    }
    const int n = m_env.bedNo;
    BedRegistry &reg = *m_env.registry;
    BedRegistry::Bed &me = reg[n];
    db::BedDeviceRepository bt(*m_env.database);
    const bool devOpen = QFileInfo(devOpenPath()).isFile();
    // 17
    const bool onList = m_v.cursor.onList(int(m_ports.size()));
    if (m_v.btComm == 0 && !onList) {
        m_v.cursor.portIdx = 0;
        endStep();
        return;
    }
    // 18
    const platform::SerialPortEntry entry = onList ? m_ports.at(m_v.cursor.portIdx - 1) : platform::SerialPortEntry();
    // portIdx counts from 1, so 1 means m_ports[0]. A known port number goes before the cursor's
    // entry, and 0 here ends the step with the cursor set back.
    const int k = m_v.btComm > 0 ? m_v.btComm : entry.number;
    if (k <= 0) {
        m_v.thCnt = 0;
        m_v.cursor.portIdx = 0;
        m_v.cursor.moveOn();
        endStep();
        return;
    }
    // 19
    const qint32 previousBaud = m_v.baud;
    const PortKind kind = portKind(entry);
    const bool usb = kind.usb;
    const bool bth = kind.bluetooth;
    if (!devOpen)
        m_v.baud = huntBaud(kind);
    m_v.cursor.moveOn();
    qCInfo(lcBeds) << "Bed" << n << "Baud:" << m_v.baud << ", COM :" << k;
    // 20: the port checks.
    const auto refuse = [this](const char *why) {
        qCInfo(lcBeds) << "Bed" << m_env.bedNo << "port refused:" << why;
        m_v.thCnt = 0;
        endStep();
    };
    if (isMode(m_v.mode, BedTargetMode::ChosenAdapter, BedTargetMode::LockedAdapter) && !me.fr_Addr.isEmpty() && !usb)
        return refuse("an adapter device needs a USB port");
    if (isMode(m_v.mode, BedTargetMode::ChosenClassic, BedTargetMode::LockedClassic) && !me.fr_Addr.isEmpty() && !bth)
        return refuse("a classic device needs a Bluetooth port");
    const BedWorkerReports::Device owner = m_reports.findDeviceByPort(k);
    if (m_v.mode == BedTargetMode::LockedClassic && !owner.address.isEmpty() && owner.address != me.fr_Addr)
        return refuse("another device's worker owns the port");
    if (!owner.address.isEmpty() && m_v.addr.isEmpty()) {
        m_v.addr = owner.address;
        m_v.btName = owner.name;
    }
    if (!devOpen && bt.portHeldByOtherBed(k, n)) {
        me.fr_port = 0;
        return refuse("another bed is connected on the port");
    }
    if (!me.fr_Addr.isEmpty() && bt.addressHeldByOtherBed(me.fr_Addr, n)) {
        reg.forgetTarget(n);
        // The file would name the same device at the next step and bring the bed back to it.
        QFile::remove(devOpenPath());
        return refuse("another bed is connected to the device");
    }
    if (!devOpen && reg.otherBedOnPort(n, k) != 0)
        return refuse("another bed targets the port");
    // 21
    me.fr_port = k;
    if (k != m_workerCom && m_workerCom > 0)
        m_iniTest->stop();
    const bool deviniFlag = !owner.address.isEmpty() || bth;
    // 22: a test of another port or baud is given up.
    if (m_v.testPort != k || m_v.baud != previousBaud) {
        abandonTest();
        m_thr->stop();
        m_v.tmrThrCnt = 0;
        // Cleared so that an adapter's address does not keep the new port from being tested;
        // connectionStep works it out afresh at the next step.
        m_v.bt40 = false;
    }
    // Sets how long a test holds back the next one: the count starts at 1 and grows every 2 s, so
    // it passes 4 after 8 s and 6 after 12 s.
    m_v.thrMax = devOpen ? 6 : 4;
    // 23
    const bool classicMode = isMode(m_v.mode, BedTargetMode::ChosenClassic, BedTargetMode::LockedClassic);
    // Ports known from a worker report, Bluetooth ports, reconnects and classic targets are tested
    // before they are opened; others go straight to openPort. While the count lies between 1 and
    // thrMax, no new test is started.
    if ((deviniFlag || devOpen || classicMode) && m_v.thCnt == 0 && !m_v.bt40) {
        if (m_v.tmrThrCnt > m_v.thrMax || m_v.tmrThrCnt == 0) {
            m_v.tmrThrCnt = 1;
            m_thr->start();
            m_v.testPort = k;
            m_v.testBaud = m_v.baud;
            const quint64 sequence = m_test.start(entry.devicePath, m_v.baud);
            qCInfo(lcBeds) << "Bed" << n << "testing COM" << k << "test" << sequence;
        }
        endStep();
        return;
    }
    if (m_v.thCnt == 1 || m_v.thCnt == -2) {
        // -2 holds the port back until the count has run out; then 0 allows a new test at the next
        // step.
        if (m_v.thCnt == -2 && m_v.tmrThrCnt > m_v.thrMax)
            m_v.thCnt = 0;
        endStep();
        return;
    }
    m_v.thCnt = 0;
    openPort(k, entry.devicePath);
}

void BedHunt::openPort(int k, const QString &path)
{
    const int n = m_env.bedNo;
    if (m_v.portNumber != k || m_v.baud != m_portBaud)
        m_v.scanTextBusy = false;
    m_v.portNumber = k;
    m_portBaud = m_v.baud;
    if (m_env.configurePort)
        m_env.configurePort(path, m_v.baud);
    qCInfo(lcBeds) << "Bed" << n << "try open Baud:" << m_v.baud << ", addr_str :" << m_v.addr << ", COM = k =" << k;
    if (!m_env.port->open()) {
        m_env.port->close();
        m_v.thCnt = 0;
        qCInfo(lcBeds) << "Bed" << n << "Fail to open :" << m_v.addr << "BT_40 =" << m_v.bt40 << "Baud:" << m_v.baud
                       << " COM k :" << k;
        endStep();
        return;
    }
    // 24: LinkBusy stays set until the give-up, the watchdog or a scan text
    // without a match.
    m_step->stop();
    m_host.huntPortOpened(k, m_v.baud);
    // The opening preamble: an adapter stops, then starts scanning; a device
    // on a Bluetooth port ignores it.
    AdapterPreamble preamble = kPreamble;
    if (QFileInfo(devOpenPath()).isFile())
        preamble.scanOns = 0;
    m_host.huntSetState(BedLinkState::Idle);
    m_host.huntEmptyBuffer();
    // Receiving stays Idle until listen, which empties the buffer first, so identification does
    // not see what came in during the first part of the preamble.
    queueAdapterPreamble(*m_steps, m_notes, preamble,
                         {.send = [this](std::string_view text) { m_host.huntSendSpp(text); },
                          .listen =
                              [this] {
                                  m_host.huntEmptyBuffer();
                                  m_host.huntSetState(BedLinkState::Identifying);
                              },
                          .done = [this] { preambleDone(); }});
}

void BedHunt::preambleDone()
{
    // The preamble ends some steps later, when the bed may have been stopped or the port closed.
    if (m_v.stopRequested || !m_env.port->isOpen())
        return;
    m_host.huntSetState(BedLinkState::Identifying);
    m_host.huntStartIdentify();
    m_v.adapterAnswered = false;
    m_v.fcnt = 0;
    m_openWait->start();
}

void BedHunt::thrTick()
{
    if (++m_v.tmrThrCnt > m_v.thrMax)
        m_thr->stop();
}

void BedHunt::iniTestTick()
{
    if (++m_v.iniTestCnt > m_v.iniTestMax)
        m_iniTest->stop();
}

// Counts 2 s ticks on an opened port. At the third, after 6 s, it gives up if no adapter text came
// or the baud is the slow one; at the fourth for a chosen or locked adapter; at the seventh, after
// 14 s, in any case. RecordListedDevice sets the count to 10 so that the next tick makes 11 and
// releases the port.
void BedHunt::openWaitTick()
{
    if (m_v.stopRequested || m_v.bedConnected) {
        m_openWait->stop();
        return;
    }
    ++m_v.fcnt;
    const bool chosenAdapter = isMode(m_v.mode, BedTargetMode::ChosenAdapter, BedTargetMode::LockedAdapter);
    const bool giveUp = (m_v.fcnt > 2 && (!m_v.adapterAnswered || m_v.baud == kSlowBaud))
                        || (m_v.fcnt > 3 && chosenAdapter) || m_v.fcnt > 6;
    if (!giveUp)
        return;
    qCInfo(lcBeds) << "Bed" << m_env.bedNo << "no identification on COM" << m_v.portNumber << "- hunting on";
    m_v.scanTextBusy = false;
    m_openWait->stop();
    m_v.fcnt = 0;
    abandonTest();
    (*m_env.registry)[m_env.bedNo].fr_port = 0;
    // Queued steps go before the host closes the port, so none of them writes to it afterwards.
    m_steps->cancel();
    m_host.huntGaveUp();
    m_connect.timer().stop();
    // openPort stopped the step timer and left linkBusy set; both have to be undone for the hunt
    // to go on.
    m_v.linkBusy = false;
    m_step->start();
}

} // namespace tl::live
