/*
 * Tries serial ports in turn until a device answers. huntTick picks a candidate and closes the
 * port; 50 ms later huntContinue has it tested or opens it. A successful open stops the hunt timer
 * and sends the adapter preamble, after which openWaitTick counts the time for an answer and,
 * without one, starts the hunt again. The shared tryFlag keeps a new hunt step out while one is
 * under way or an opened port is being waited on, so a path that ends early must clear it or leave
 * that to the watchdog.
 */
#include "live/link/livehunt.h"

#include "live/link/livelog.h"

#include <tl/workerfiles.h>

#include <QFile>
#include <QFileInfo>

namespace tl::live {
namespace {

constexpr int kHuntMs = 1800;
constexpr int kOpenWaitMs = 2000;
constexpr int kHuntStepMs = 50;

// Every text bare, each once, 50 ms apart; listening starts with "scan on".
constexpr AdapterPreamble kPreamble = {
    .disconnects = 1, .scanOnMs = 50, .scanOns = 1, .listenAtScanOn = true, .doneMs = 50};

} // namespace

LiveHunt::LiveHunt(LiveEnvironment &env, LiveLinkVars &vars, LiveHuntHost &host, NoteQueue &notes)
    : m_env(env), m_v(vars), m_host(host), m_notes(notes),
      m_connect(*env.scheduler, notes, kConnectMs, m_connectTicks,
                {.portOpen = [this] { return m_env.port->isOpen(); },
                 .address = [this] { return m_v.addr; },
                 .send = [this](std::string_view text) { m_host.huntSendSpp(text); }}),
      m_test(env.tester, vars.thCnt)
{
    m_hunt.timer = scopedTimer(*m_env.scheduler, m_notes, kHuntMs, [this] { huntTick(); });
    m_openWait.timer = scopedTimer(*m_env.scheduler, m_notes, kOpenWaitMs, [this] { openWaitTick(); });
    m_steps = std::make_unique<platform::StepQueue>(*m_env.scheduler);
    m_test.resultSeen = [](quint64 sequence, bool, bool taken) {
        if (!taken)
            qCInfo(lcLive) << "stale port test result" << sequence << "ignored";
    };
}

LiveHunt::~LiveHunt() = default;

// Also drops a queued huntContinue or the rest of a preamble. The shared variables stay as they
// are, tryFlag included.
void LiveHunt::stopAll()
{
    m_hunt.timer->stop();
    m_openWait.timer->stop();
    m_connect.stopAll();
    m_steps->cancel();
}

void LiveHunt::huntTick()
{
    if (!m_v.windowActive)
        return;
    // Runs before tryFlag is read, so what it changes in the shared variables already counts for
    // this step.
    if (m_env.beforeHuntStep)
        m_env.beforeHuntStep();
    if (m_v.tryFlag)
        return;
    m_connect.timer().stop();
    m_v.tryFlag = true;
    m_host.huntStopIdentify();
    m_openWait.timer->stop();
    // With a test running or its result not yet used, the cursor is not advanced, so the step
    // stays with the port under test.
    if (m_v.thCnt == 0)
        m_v.cursor.advance();
    if (m_v.comOpen) {
        m_hunt.timer->stop();
        m_v.tryFlag = false;
        return;
    }
    const QString devIni = workerfiles::BtMessageFiles(m_env.appDir).path(workerfiles::kDev);
    // The port already used for monitoring wins over the one in dev.ini, and that one over the
    // list. A btComm of 0 leaves the choice to the cursor.
    if (m_v.portOpen > 0) {
        m_v.btComm = m_v.portOpen;
        m_v.addr = m_v.addrOpen;
        m_v.btName = m_v.nameOpen;
    } else if (QFileInfo(devIni).isFile()) {
        const workerfiles::DeviceEntry dev = workerfiles::readDevice(devIni);
        m_v.btComm = dev.com;
        if (dev.com > 0) {
            m_v.btName = dev.device;
            m_v.addr = dev.address;
        }
    } else {
        m_v.btComm = 0;
        m_v.btName.clear();
        m_v.addr.clear();
    }

    // Listed anew at each step, since ports come and go. huntContinue uses this same list, so the
    // cursor wrapped here still fits it.
    m_ports = sortedPorts(m_env.listPorts);
    m_v.cursor.wrap(int(m_ports.size()));
    if (m_v.btComm > 0) {
        if (!m_v.cursor.pointAt(m_ports, m_v.btComm)) {
            m_v.btComm = 0;
            m_v.btName.clear();
            m_v.addr.clear();
            if (m_v.portOpen != 0)
                return; // the hunt pauses until the watchdog clears tryFlag
            // If dev.ini names port 7 and the list holds only 3 and 4, the file goes, so later
            // steps do not return to port 7, and this step carries on with the cursor's port.
            QFile::remove(devIni);
        }
    }
    m_v.bt40 = workerfiles::isAdapterAddress(m_v.addr);
    m_host.huntSetState(LiveLinkState::Idle);
    m_env.port->close();
    m_steps->then(kHuntStepMs, [this] {
        NoteQueue::Scope scope(m_notes);
        huntContinue();
    });
}

void LiveHunt::huntContinue()
{
    if (!m_v.windowActive)
        return;
    const bool haveEntry = m_v.cursor.onList(int(m_ports.size()));
    if (m_v.btComm < 1 && !haveEntry) {
        m_v.cursor.portIdx = 0;
        m_v.tryFlag = false;
        m_v.thCnt = 0;
        return;
    }
    // portIdx counts from 1: the value 1 reads the list's element 0.
    const platform::SerialPortEntry entry =
        haveEntry ? m_ports.at(m_v.cursor.portIdx - 1) : platform::SerialPortEntry();
    const int com = m_v.btComm > 0 ? m_v.btComm : entry.number;
    if (com <= 0)
        return; // tryFlag stays set until the watchdog clears it
    const PortKind kind = haveEntry ? portKind(entry) : PortKind();
    // After monitoring has run once the port keeps its baud.
    if (m_v.baudOpen == 0)
        m_v.baud = huntBaud(kind);
    m_v.cursor.moveOn();

    const QString path = haveEntry && entry.number == com ? entry.devicePath : QString();
    // Such a Bluetooth port goes to the tester before it is opened here. tryFlag is cleared
    // although the test still runs, so that later hunt steps can look at its result in thCnt.
    if (kind.bluetooth && m_v.thCnt == 0 && !m_v.bt40 && m_test.canTest()) {
        m_v.fcnt = -4;
        m_openWait.timer->start();
        const quint64 sequence = m_test.start(path, m_v.baud);
        qCInfo(lcLive) << "testing COM" << com << path << "test" << sequence;
        m_v.tryFlag = false;
        return;
    }
    // A failed test (-2) is set back to 0, which lets the next huntTick advance the cursor; a
    // running one (1) is left for a later step. Only 0 and -1, opened by the tester, go on to the
    // open below.
    if (m_v.thCnt == -2 || m_v.thCnt == 1) {
        if (m_v.thCnt == -2)
            m_v.thCnt = 0;
        m_v.tryFlag = false;
        return;
    }
    m_v.thCnt = 0;
    m_v.portNumber = com;
    if (m_env.configurePort)
        m_env.configurePort(path, m_v.baud);
    qCInfo(lcLive) << "opening COM" << com << "at" << m_v.baud;
    // The hunt timer is still running here, so clearing tryFlag is enough for the next tick to go
    // on.
    if (!m_env.port->open()) {
        m_env.port->close();
        m_v.tryFlag = false;
        m_openWait.timer->stop();
        return;
    }
    // The adapter preamble; a plain device ignores it.
    m_hunt.timer->stop();
    m_host.huntSetState(LiveLinkState::Idle);
    m_host.huntEmptyBuffer();
    const qint32 baud = m_v.baud;
    m_host.huntPortOpened(com, baud);
    // The buffer was emptied at the open and is emptied again when listening starts, so bytes that
    // arrive in between are not taken for the device's identification.
    queueAdapterPreamble(*m_steps, m_notes, kPreamble,
                         {.send = [this](std::string_view text) { m_host.huntSendSpp(text); },
                          .listen =
                              [this] {
                                  m_host.huntSetState(LiveLinkState::Identifying);
                                  m_host.huntEmptyBuffer();
                              },
                          .done = [this] { preambleDone(); }});
}

void LiveHunt::preambleDone()
{
    if (!m_v.windowActive)
        return;
    // Only an adapter address gets connect requests; a port without one goes straight to
    // identifying.
    if (!m_v.addr.isEmpty() && m_v.bt40)
        m_connect.startNow(kConnectMs);
    m_host.huntStartIdentify();
    // Count and reply flag are cleared before the wait starts, so an earlier port's values cannot
    // shorten or lengthen it.
    m_v.fcnt = 0;
    m_v.scanReplySeen = false;
    m_openWait.timer->start();
}

void LiveHunt::openWaitTick()
{
    if (!m_v.windowActive)
        return;
    // Counting from 0, the third tick gives up, after 3 x 2000 ms = 6 s. If the adapter has
    // answered the scan at the fast baud, it is the seventh, after 14 s.
    ++m_v.fcnt;
    const bool adapterAnswered = m_v.scanReplySeen && m_v.baud == kFastBaud;
    if (m_v.fcnt <= 2 || (adapterAnswered && m_v.fcnt <= 6))
        return;
    qCInfo(lcLive) << "no answer on COM" << m_v.portNumber << "- hunting on";
    m_v.tryFlag = false;
    m_openWait.timer->stop();
    m_v.fcnt = 0;
    // With thCnt at 0 the next huntTick advances the cursor instead of staying on this port.
    m_v.thCnt = 0;
    m_connect.timer().stop();
    m_host.huntGaveUp();
    m_hunt.timer->start();
}

} // namespace tl::live
