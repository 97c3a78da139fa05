/*
 * Ties one bed's parts together: the hunt finds and opens a port, the requests poll the device,
 * the book writes the records, and this code reads what comes back. Received bytes go through the
 * ring into the buffer and are parsed by link state, by identify or by stream. A good identity
 * answer leads to CompleteBedIdentification, which starts the polls and ends in MarkBedConnected.
 * The watchdog counts ticks without a good frame and either reconnects through the adapter or
 * sends the bed hunting again. After StopBed, prepare has to run before a new session, since it
 * clears stopRequested.
 */
#include "live/beds/bedlink.h"

#include "live/beds/bedlog.h"
#include "live/beds/bedparse.h"

#include <crc8maxim.h>
#include <deviceframe.h>
#include <sppadapter.h>

#include <tl/datetime.h>
#include <tl/workerfiles.h>

#include <QFile>
#include <QFileInfo>

#include <span>

namespace tl::live {
namespace {

constexpr int kWatchdogTicks = 5;
constexpr int kStopStepMs = 40;
constexpr int kRecordKeepsAbove = 30;

namespace kind = frames::kind;

TDateTime toTDateTime(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return encodeDateTime(d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second(), c.msec());
}

} // namespace

BedLink::BedLink(BedEnvironment env, QObject *parent) : QObject(parent), m_env(std::move(env))
{
    Q_ASSERT(m_env.scheduler && m_env.port && m_env.registry && m_env.database);
    m_requests = std::make_unique<BedRequests>(
        m_env, m_v, m_notes, [this](BedLinkState state) { setState(state); }, [this] { watchdogTick(); });
    m_hunt = std::make_unique<BedHunt>(m_env, m_v, static_cast<BedHuntHost &>(*this), m_notes);
    // Comes after the hunt, which supplies the path of devOpen.ini; the book and the hunt thereby
    // mean the same file.
    m_book = std::make_unique<BedDeviceBook>(m_env.bedNo, *m_env.database, *m_env.registry, m_hunt->devOpenPath(),
                                             [this] { return toTDateTime(now()); });
    m_stopSteps = std::make_unique<platform::StepQueue>(*m_env.scheduler);
    connect(m_env.port, &platform::IByteStream::received, this, &BedLink::received);
}

// The signal is cut before the members go: QObject's own disconnect runs only after they are
// destroyed, and received uses them. The port must therefore still exist at this point.
BedLink::~BedLink() { m_env.port->disconnect(this); }

platform::ITimer &BedLink::timer(TimerId id)
{
    switch (id) {
    case TimerId::Step:
        return m_hunt->stepTimer();
    case TimerId::Thr:
        return m_hunt->thrTimer();
    case TimerId::IniTest:
        return m_hunt->iniTestTimer();
    case TimerId::OpenWait:
        return m_hunt->openWaitTimer();
    case TimerId::Connect:
        return m_hunt->connectTimer();
    default:
        return m_requests->timer(poll(id));
    }
}

// Turns a TimerId into a BedPoll by its distance from Watchdog, so Watchdog becomes 0. Both enums
// must list these timers in the same order; the assert compares only the distance to SetTime, not
// the order in between.
BedPoll BedLink::poll(TimerId id)
{
    static_assert(int(TimerId::SetTime) - int(TimerId::Watchdog) == int(BedPoll::SetTime));
    return BedPoll(int(id) - int(TimerId::Watchdog));
}

const platform::ITimer &BedLink::timer(TimerId id) const { return const_cast<BedLink *>(this)->timer(id); }

bool BedLink::isTimerActive(TimerId id) const { return timer(id).isActive(); }
int BedLink::interval(TimerId id) const { return timer(id).interval(); }

// Queues a call to the observer, so that it is not made in the middle of a state change. The call
// may run after the caller has returned, which is why the callers capture values and no
// references.
void BedLink::note(std::function<void(BedObserver &)> call)
{
    if (!m_env.observer)
        return;
    m_notes.push([observer = m_env.observer, call = std::move(call)] { call(*observer); });
}

QDateTime BedLink::now() const { return m_env.now ? m_env.now() : QDateTime::currentDateTime(); }

void BedLink::setState(BedLinkState state)
{
    if (m_v.linkState == state)
        return;
    m_v.linkState = state;
    note([state](BedObserver &o) { o.linkStateChanged(state); });
}

// Drops half-received frames too, so bytes from an old connection cannot be joined to those of a
// new one.
void BedLink::ResetBedReceive()
{
    setState(BedLinkState::Idle);
    m_buffer.clear();
    m_ring.reset();
}

// ---- preparation and stop -------------------------------------------------------

void BedLink::prepare(bool startTimers)
{
    NoteQueue::Scope scope(m_notes);
    const int n = m_env.bedNo;
    // A StopBed just before this has the close queued up to 80 ms ahead; left in place, it would
    // close the port of the new session.
    m_stopSteps->cancel();
    m_requests->cancelSteps();
    m_hunt->stopAll();
    m_requests->stopAll();
    m_v.stopRequested = false;
    m_v.searchCnt = -1;
    m_v.iniTestCnt = 0;
    m_hunt->abandonTest();
    m_v.testPort = 0;
    m_v.tmrThrCnt = 0;
    BedRegistry &reg = *m_env.registry;
    if (m_v.mode == BedTargetMode::AnyAccepted) {
        reg[n].fr_Addr.clear();
        reg[n].fr_dev.clear();
    }
    reg[n].fr_port = 0;
    m_v.addr.clear();
    m_v.targetAddress.clear();
    m_v.btName.clear();
    m_v.identity = BedIdentity();
    m_env.port->close();
    m_v.streamingEnabled = false;
    m_v.bedConnected = false;
    m_v.cursor = PortCursor();
    m_v.scanTextBusy = false;
    // Left in place, the file would make the first step reconnect to the last device instead of
    // hunting.
    QFile::remove(devOpenPath());
    m_v.bt40 = false;
    m_v.noFrameCount = 0;
    ResetBedReceive();
    m_parsing = false;
    if (m_env.resetRecord)
        m_env.resetRecord();
    if (startTimers) {
        m_v.linkBusy = false;
        m_hunt->stepTimer().start();
        timer(TimerId::Watchdog).start();
    }
}

// Listing looks for devices in general, so switching it on drops a chosen or locked target's mode;
// switching it off leaves the mode as it is.
void BedLink::setScanListMode(bool on)
{
    m_v.scanListMode = on;
    m_v.listedGuard = false;
    if (on)
        m_v.mode = BedTargetMode::AnyAccepted;
}

// Stops the bed in two stages. The flag, timers, target and records are dealt with at once; the
// port closes from queued steps, the disconnect text first, scan-off 40 ms later and the close at
// 80 ms, so both texts go out before it. With the port already closed only the last step runs, at
// 40 ms. stopRequested comes first so that a late tick or receive does no work.
void BedLink::StopBed()
{
    NoteQueue::Scope scope(m_notes);
    const int n = m_env.bedNo;
    // 2-5 (devOpen.ini goes with the release below)
    m_v.stopRequested = true;
    m_v.mode = BedTargetMode::AnyAccepted;
    m_v.bedConnected = false;
    m_v.noFrameCount = 0;
    m_v.scanListMode = false;
    m_hunt->abandonTest();
    setState(BedLinkState::Idle);
    m_v.addr.clear();
    m_v.targetAddress.clear();
    m_v.btName.clear();
    m_env.registry->forgetTarget(n);
    m_hunt->stopAll();
    m_requests->stopAll();
    m_requests->cancelSteps();
    note([](BedObserver &o) { o.targetChanged({}, {}); });
    // 6-7: the adapter lets the device go, then the port closes.
    m_stopSteps->cancel();
    if (m_env.port->isOpen()) {
        sendSpp(frames::sppText(frames::SppVerb::Disconnect, frames::SppEnding::Blank));
        m_stopSteps->then(kStopStepMs, [this] { sendSpp(frames::kSppScanOff); });
    }
    m_stopSteps->then(kStopStepMs, [this] {
        m_env.port->close();
        m_buffer.clear();
        m_ring.reset();
    });
    // 8: a record of more than 30 samples is kept.
    if (m_env.recordSamples && m_env.recordSamples() > kRecordKeepsAbove) {
        // A shorter record is neither saved nor emptied here; the next prepare empties it.
        if (m_env.saveRecord)
            m_env.saveRecord();
        if (m_env.resetRecord)
            m_env.resetRecord();
    }
    // 1, 10, 11: the connection record goes and the device the bed held is
    // offered again.
    if (m_book->release(m_env.listPorts ? m_env.listPorts() : QList<platform::SerialPortEntry>()))
        note([](BedObserver &o) { o.deviceListChanged(); });
    qCInfo(lcBeds) << "Bed" << n << "stopped";
    note([](BedObserver &o) { o.stopped(); });
}

// ---- what the hunt asks of the link -----------------------------------------------

void BedLink::huntSetState(BedLinkState state) { setState(state); }
void BedLink::huntEmptyBuffer() { m_buffer.clear(); }
void BedLink::huntSendSpp(std::string_view text) { sendSpp(text); }

void BedLink::huntStopIdentify()
{
    stopPoll(TimerId::Identify);
    stopPoll(TimerId::Identify2);
}

void BedLink::huntStartIdentify() { startPoll(TimerId::Identify); }

void BedLink::huntTargetChanged()
{
    note([name = m_v.btName, address = m_v.addr](BedObserver &o) { o.targetChanged(name, address); });
}

void BedLink::huntPortOpened(int port, qint32 baud)
{
    note([port, baud](BedObserver &o) { o.portOpened(port, baud); });
}

void BedLink::huntGaveUp()
{
    note([](BedObserver &o) { o.noSignal(false); });
    m_env.port->close();
    m_v.noFrameCount = 0;
    ResetBedReceive();
    m_v.bedConnected = false;
    stopPoll(TimerId::Identify);
}

// ---- watchdog ------------------------------------------------------------------

void BedLink::watchdogTick()
{
    if (m_v.stopRequested) {
        stopPoll(TimerId::Watchdog);
        return;
    }
    // The count is set back by good frames, so this passes at the fifth tick in a row without one:
    // 4 becomes 5.
    if (++m_v.noFrameCount < kWatchdogTicks)
        return;
    m_v.noFrameCount = 0;
    m_v.scanTextBusy = false;
    m_hunt->thrTimer().stop();
    m_v.tmrThrCnt = 0;
    m_hunt->abandonTest();
    stopPoll(TimerId::Heart);
    const bool adapter = QFileInfo(devOpenPath()).isFile() && workerfiles::isAdapterAddress(m_v.addr);
    qCInfo(lcBeds) << "Bed" << m_env.bedNo
                   << "no frame for five watchdog ticks:" << (adapter ? "the adapter reconnects" : "hunting again");
    note([adapter](BedObserver &o) { o.noSignal(adapter); });
    if (adapter) {
        m_env.port->close();
        m_env.port->open();
        m_hunt->connectTimer().stop();
        stopPoll(TimerId::Param);
        stopPoll(TimerId::Wave);
        // The connect request goes out at once and then every 4 s. If there is still no frame, the
        // watchdog comes round here again after five more ticks.
        m_hunt->startConnectRequest(kBedReconnectMs);
        // connectionStep does not hunt while this is set, so the bed stays with its device.
        m_v.bedConnected = true;
        startPoll(TimerId::Param);
        startPoll(TimerId::Wave);
        return;
    }
    m_env.port->close();
    ResetBedReceive();
    m_v.bedConnected = false;
    // Also frees a step that returned with linkBusy set, such as a reconnect whose port is
    // missing.
    m_v.linkBusy = false;
    m_hunt->stepTimer().start();
}

// ---- requests --------------------------------------------------------------------

void BedLink::sendSpp(std::string_view text) { m_requests->sendSpp(text); }
void BedLink::SendIdentifyBurst() { m_requests->SendIdentifyBurst(); }
void BedLink::sendSetAlarmBlock(const frames::AlarmBlock &block) { m_requests->sendSetAlarmBlock(block); }
void BedLink::sendSetAlarmItem(int item, uint8_t value) { m_requests->sendSetAlarmItem(item, value); }
void BedLink::askAlarmSettings() { m_requests->sendAlarmQuery(); }
void BedLink::applyAlarmSettings(const frames::AlarmBlock &block) { m_requests->applyAlarmSettings(block); }
void BedLink::ResendStreamRequests()
{
    if (!m_v.bedConnected || !QFileInfo::exists(devOpenPath()))
        return;
    startPoll(TimerId::Param);
    startPoll(TimerId::Wave);
}

void BedLink::startPoll(TimerId id, int ticks) { m_requests->start(poll(id), ticks); }
void BedLink::stopPoll(TimerId id) { m_requests->stop(poll(id)); }

// ---- receive side ------------------------------------------------------------------

void BedLink::received(const QByteArray &bytes)
{
    // m_parsing keeps a receive raised from inside parse from entering it again; its bytes are
    // dropped.
    if (m_v.stopRequested || m_parsing || bytes.isEmpty())
        return;
    qCDebug(lcBeds) << "Bed" << m_env.bedNo << "received" << bytes.size() << "bytes:" << bytes.left(64).toHex(' ');
    NoteQueue::Scope scope(m_notes);
    // An adapter that has shown itself gets more time: openWaitTick then waits past the third
    // tick, unless the baud is the slow one.
    if (m_v.linkState == BedLinkState::Identifying && !m_v.bedConnected && bytes.contains("SPP: "))
        m_v.adapterAnswered = true;
    // A large receive goes to the parser in pieces the ring can take.
    feedReceived(m_ring, m_buffer, bytes, [this] { parse(); });
}

// Runs one handler per call. When identify moves the link to Streaming, the bytes left in the
// buffer are read by stream at the next call.
void BedLink::parse()
{
    m_parsing = true;
    m_buffer.fillFrom(m_ring);
    if (m_v.linkState == BedLinkState::Identifying)
        identify();
    else if (m_v.linkState == BedLinkState::Streaming)
        stream();
    m_parsing = false;
}

// Identifying: nothing is removed from the buffer, so the answers are still
// there for the streaming scan; the first good answer ends the search.
void BedLink::identify()
{
    const QByteArray &b = m_buffer.bytes();
    if (b.size() <= 7)
        return;
    // When listing through an adapter, only the scan text counts, and identity answers are passed
    // over.
    if (!m_v.scanListMode || !m_v.bt40) {
        // Model-info and device-info answers have to pass the accepted names in takeModelAnswer;
        // the other three kinds complete the identification directly.
        if (const std::optional<BedIdentityAnswer> a = findIdentityAnswer(b)) {
            switch (a->kind) {
            case BedIdentityAnswer::Kind::ModelInfo:
            case BedIdentityAnswer::Kind::DeviceInfo:
                m_v.identity.softwareVersion = a->softwareVersion;
                m_v.identity.hardwareVersion = a->hardwareVersion;
                m_v.identity.productId = a->text;
                takeModelAnswer(a->text, a->kind == BedIdentityAnswer::Kind::ModelInfo);
                break;
            case BedIdentityAnswer::Kind::FamilyStatus:
                m_v.noFrameCount = 0;
                CompleteBedIdentification();
                if (!m_v.scanListMode)
                    note([off = a->probeOff](BedObserver &o) { o.familyProbe(off); });
                break;
            case BedIdentityAnswer::Kind::DeviceName:
                m_v.noFrameCount = 0;
                m_v.identity.productId = m_v.btName = a->text;
                if (!m_v.scanListMode)
                    note([id = m_v.identity](BedObserver &o) { o.identityChanged(id); });
                CompleteBedIdentification();
                break;
            case BedIdentityAnswer::Kind::FamilyVersions:
                m_v.noFrameCount = 0;
                if (!m_v.scanListMode) {
                    m_v.identity.softwareVersion = a->softwareVersion;
                    m_v.identity.hardwareVersion = a->hardwareVersion;
                    note([id = m_v.identity](BedObserver &o) { o.identityChanged(id); });
                }
                CompleteBedIdentification();
                break;
            }
        }
    }
    // The adapter's scan text, unless a scan text is being handled.
    if (m_v.linkState != BedLinkState::Identifying || m_v.scanTextBusy || !looksLikeScanText(m_buffer.bytes()))
        return;
    // A copy of its own, as HandleSppScanReply empties the buffer.
    const QByteArray text = m_buffer.bytes();
    if (!m_v.scanListMode && !m_v.bedConnected)
        HandleSppScanReply(text);
    else if (m_v.scanListMode)
        CollectSppScanList(text);
}

// Checks the reported model against the accepted names. Outside listing, the observer hears of the
// identity even when the device is refused; a refusal leaves the counts of the watchdog and the
// open wait running, so the port is given up in the normal way.
void BedLink::takeModelAnswer(const QString &modelText, bool fromModelInfo)
{
    if (!m_v.scanListMode)
        note([id = m_v.identity](BedObserver &o) { o.identityChanged(id); });
    const Acceptance acc = acceptModel(m_v.addr, m_v.btName, m_v.acceptedNames, modelText);
    m_v.bt40 = acc.adapter;
    m_v.btName = acc.btName;
    if (m_v.bt40) {
        // CompleteBedIdentification stops this timer again for an accepted device, except when
        // listing, where it returns early.
        m_v.getStaCount = 0;
        m_hunt->connectTimer().start();
    }
    if (!acc.accepted) {
        qCInfo(lcBeds) << "Bed" << m_env.bedNo << "device" << modelText << "not accepted for" << m_v.btName;
        return;
    }
    m_v.noFrameCount = 0;
    CompleteBedIdentification();
    // This poll runs until handleStreamFrame sees a device-info answer, which the other kind has
    // already given.
    if (fromModelInfo)
        startPoll(TimerId::Identify2);
}

// Picks the device the adapter should connect to from its scan report. A target in the registry or
// left from the step must appear in the text; without one, the first accepted device no other bed
// holds is taken. So if the report names A and B and another bed holds A, B is chosen. After a
// match scanTextBusy stays set, which keeps further reports from starting a second connect.
void BedLink::HandleSppScanReply(const QByteArray &text)
{
    const int n = m_env.bedNo;
    const BedRegistry::Bed &me = (*m_env.registry)[n];
    // 1-3
    if (!me.fr_Addr.isEmpty()) {
        m_v.targetAddress = me.fr_Addr;
        m_v.btName = me.fr_dev;
    }
    m_v.scanTextBusy = true;
    m_v.addr.clear();
    if (!m_v.targetAddress.isEmpty()) {
        if (scanTextHasAddress(text, m_v.acceptedNames, m_v.targetAddress))
            m_v.addr = m_v.targetAddress.trimmed();
    } else {
        m_v.noFrameCount = 0;
        m_v.btName.clear();
        for (const ScanCandidate &c : bedScanCandidates(text, m_v.acceptedNames)) {
            if (m_book->addressHeldByOtherBed(c.address))
                continue;
            m_v.btName = c.name;
            m_v.addr = c.address;
            break;
        }
    }
    m_v.noFrameCount = 0;
    huntTargetChanged();
    // 5: nothing to connect to yet. The reports of one scan arrive over
    // several reads, the first perhaps naming only devices other beds hold,
    // so the port listens on (each new report is looked at again) until the
    // next connection step moves the hunt on.
    if (!isSendableAddress(m_v.addr)) {
        qCInfo(lcBeds) << "Bed" << n << "no acceptable device in the scan report";
        m_v.addr.clear();
        m_v.scanTextBusy = false;
        m_v.linkBusy = false;
        // A running timer is left alone, so a run of reports does not keep putting the next step
        // off.
        if (!m_hunt->stepTimer().isActive())
            m_hunt->stepTimer().start();
        m_v.bt40 = false;
        return;
    }
    // 6: the adapter connects to the device.
    qCInfo(lcBeds) << "Bed" << n << "adapter connects to" << m_v.addr << m_v.btName;
    m_v.scanTextBusy = true;
    m_hunt->stepTimer().stop();
    m_v.fcnt = 0;
    m_hunt->openWaitTimer().start();
    m_v.noFrameCount = 0;
    m_v.bt40 = true;
    note([address = m_v.addr, name = m_v.btName](BedObserver &o) { o.adapterConnecting(address, name); });
    sendSpp(frames::sppConnectText(m_v.addr.toStdString()));
    m_buffer.clear();
    m_v.getStaCount = 0;
    m_hunt->connectTimer().start();
    SendIdentifyBurst();
}

// The text stays in the buffer and may be read again with the next receive; listScanned skips
// addresses already listed, so that adds no second row.
void BedLink::CollectSppScanList(const QByteArray &text)
{
    m_v.scanTextBusy = true;
    m_v.noFrameCount = 0;
    if (m_book->listScanned(bedScanCandidates(text, m_v.acceptedNames), m_v.portNumber))
        note([](BedObserver &o) { o.deviceListChanged(); });
    m_v.scanTextBusy = false;
}

// Turns a good answer into a running connection: it ends the search timers, starts the polls and
// the watchdog and records the device last. When listing, the device is only put on the list, and
// listedGuard keeps a further answer from listing it while that runs.
void BedLink::CompleteBedIdentification()
{
    if (m_v.scanListMode) {
        if (!m_v.listedGuard) {
            m_v.listedGuard = true;
            RecordListedDevice(m_v.btName, m_v.addr, m_v.portNumber);
        }
        return;
    }
    qCInfo(lcBeds) << "Bed" << m_env.bedNo << "identified" << m_v.btName << m_v.addr << "BT_40 =" << m_v.bt40;
    m_v.statusReportCount = 0;
    m_v.bedConnected = true;
    m_v.scanTextBusy = false;
    m_hunt->openWaitTimer().stop();
    m_v.noFrameCount = 0;
    m_hunt->stepTimer().stop();
    stopPoll(TimerId::Identify);
    m_hunt->connectTimer().stop();
    m_v.streamingEnabled = true;
    note([](BedObserver &o) { o.streamingStarted(); });
    m_requests->setTicks(BedPoll::Wave, 0);
    m_requests->setTicks(BedPoll::Param, 0);
    m_requests->tick(BedPoll::Param); // one request at once; the link moves to streaming
    timer(TimerId::Wave).start();
    timer(TimerId::Param).start();
    timer(TimerId::Watchdog).start();
    startPoll(TimerId::Heart);
    // Each of these is repeated until handleStreamFrame sees its answer and stops it.
    for (TimerId id : {TimerId::Serial, TimerId::UserId, TimerId::SetTime, TimerId::Alert})
        startPoll(id);
    MarkBedConnected();
}

void BedLink::RecordListedDevice(const QString &name, const QString &address, int port)
{
    m_v.listedGuard = true;
    if (m_book->listIdentified(name, address, port))
        note([](BedObserver &o) { o.deviceListChanged(); });
    m_v.listedGuard = false;
    // The open-wait releases the port at its next tick and the hunt goes on.
    m_v.fcnt = 10;
}

// Runs at identification and again when a missing name or version arrives while streaming, so it
// has to stand repetition: recordConnection then writes the row again with the fuller identity,
// and the observer is told again.
void BedLink::MarkBedConnected()
{
    // 1
    sendSpp(frames::kSppScanOff);
    sendSpp(frames::kSppScanOff);
    // 2-3
    m_v.bedPort = m_v.portNumber;
    m_v.addr = m_v.targetAddress = m_v.addr.trimmed();
    m_v.bt40 = workerfiles::isAdapterAddress(m_v.addr);
    if (m_v.addr.isEmpty()) {
        // Only the port is known for such a device; the worker's report supplies its name and
        // address.
        const BedWorkerReports::Device d = m_hunt->reports().findDeviceByPort(m_v.bedPort);
        m_v.btName = d.name;
        m_v.addr = d.address;
    }
    // 4-7
    m_v.connectedAddress = m_v.addr;
    // A later reconnect goes by devOpen.ini, which recordConnection writes, so the mode is no
    // longer needed.
    m_v.mode = BedTargetMode::AnyAccepted;
    if (m_book->recordConnection({m_v.btName, m_v.bedPort, m_v.addr, m_v.bt40}, m_v.identity, m_env.connectedText))
        note([](BedObserver &o) { o.deviceListChanged(); });
    // 8
    m_v.scanListMode = false;
    note([c = BedConnection{m_v.btName, m_v.bedPort, m_v.addr, m_v.bt40}](BedObserver &o) { o.connected(c); });
    if (m_env.mergeWorkerReports)
        m_env.mergeWorkerReports();
}

void BedLink::SetBedDeviceField(int port, db::BedDeviceRepository::DeviceField field, const QString &text)
{
    db::BedDeviceRepository(*m_env.database).setFieldOnPort(port, field, text);
}

// Streaming: every good frame of a known kind is handled and the scan goes
// on after it; the handled bytes go in one move at the end.
void BedLink::stream()
{
    if (m_buffer.size() <= 6)
        return;
    bool reRequest = false;
    const qsizetype handledEnd = scanStreamFrames(m_buffer.bytes(), [&](const frames::DeviceFrame &f) {
        if (!handleStreamFrame(f, reRequest))
            return false;
        if (!isKind(f, kind::kSetAlarmItemAnswer))
            m_v.noFrameCount = 0;
        note([f](BedObserver &o) { o.streamFrame(f); });
        return true;
    });
    // Nothing was handled; the bytes are kept, since the next receive may complete a frame.
    if (handledEnd < 0)
        return;
    m_buffer.consume(int(handledEnd));
    m_hunt->connectTimer().stop();
    // The watchdog stops the heart poll; the first frame after a reconnect brings it back.
    if (!timer(TimerId::Heart).isActive())
        timer(TimerId::Heart).start();
    if (reRequest) {
        startPoll(TimerId::Param);
        startPoll(TimerId::Wave);
    }
}

// The link's part of each report while streaming (the display and the
// record take the frame from the observer).
bool BedLink::handleStreamFrame(const frames::DeviceFrame &f, bool &reRequest)
{
    // Returning true means the kind and length are known, and stream then passes the frame on. The
    // length counts the type byte, the parameters and the checksum, so 3 means one parameter and
    // anything above 2 means there is some text to read.
    const int len = f.len();
    const auto param = [&](size_t i) { return f.param(i).value_or(0); };
    const auto text = [&] { return withoutControlBytes(QString::fromLatin1(f.text(0))); };
    const auto identityNote = [this] { note([id = m_v.identity](BedObserver &o) { o.identityChanged(id); }); };
    if (isKind(f, kind::kSetAlarmItemAnswer) && len == 4)
        return true; // an acknowledgement; the watchdog does not count it
    if (isKind(f, kind::kParamReport) || isKind(f, kind::kFamilyParamReport)) {
        // Asks again with each such report until both are known.
        if (m_v.identity.productId.isEmpty() || m_v.identity.softwareVersion.isEmpty())
            SendIdentifyBurst();
        // The re-request follows the probe of the last report (a 51 02
        // answer sets it too); a report too short to say keeps it.
        if (const auto report = frames::decodeParamReport(f); report && m_v.streamingEnabled)
            reRequest = report->noValidReading;
        return true;
    }
    if (isKind(f, kind::kWaveReport) || isKind(f, kind::kFamilyWaveReport)) {
        m_v.statusReportCount = 0;
        return true;
    }
    if (isKind(f, kind::kStatusReport) && len >= 3) {
        ++m_v.statusReportCount;
        // Parameters 1 to 3 need a length of at least 6. A clear bit starts the poll: with
        // parameter 3 at 0x00 the Param timer starts, at 0x01 it is left alone; Wave needs both
        // its bits clear.
        if (len >= 6) {
            if ((param(1) & 0x02) == 0 && (param(2) & 0x20) == 0)
                timer(TimerId::Wave).start();
            if ((param(3) & 0x01) == 0)
                timer(TimerId::Param).start();
        }
        return true;
    }
    if ((isKind(f, kind::kSetParamStreamAnswer) || isKind(f, kind::kSetWaveStreamAnswer)) && len == 3) {
        stopPoll(isKind(f, kind::kSetParamStreamAnswer) ? TimerId::Param : TimerId::Wave);
        m_hunt->connectTimer().stop();
        return true;
    }
    if (isKind(f, kind::kGetSerialNumberAnswer) && len > 2) {
        m_v.identity.serialNumber = text();
        SetBedDeviceField(m_v.bedPort, db::BedDeviceRepository::DeviceField::SerialN, m_v.identity.serialNumber);
        workerfiles::appendSerialToLockedName(m_env.appDir + QLatin1Char('/') + workerfiles::kAddrLock, m_env.bedNo,
                                              m_v.connectedAddress, m_v.identity.serialNumber);
        identityNote();
        stopPoll(TimerId::Serial);
        return true;
    }
    if (isKind(f, kind::kGetUserIdAnswer) && len > 2) {
        m_v.identity.userId = text();
        SetBedDeviceField(m_v.bedPort, db::BedDeviceRepository::DeviceField::UserID, m_v.identity.userId);
        identityNote();
        stopPoll(TimerId::UserId);
        return true;
    }
    if (isKind(f, kind::kSetDeviceClockAnswer) && len == 3) {
        if (param(0) == 1)
            stopPoll(TimerId::SetTime);
        return true;
    }
    if ((isKind(f, kind::kGetAlarmItemAnswer) && len == 4) || (isKind(f, kind::kGetAlarmBlockAnswer) && len == 8)) {
        // One answer is enough, from a single item or the whole block.
        stopPoll(TimerId::Alert);
        return true;
    }
    if (isKind(f, kind::kGetDeviceInfoAnswer) && len > 2) {
        if (const auto info = frames::decodeDeviceInfo(f)) {
            m_v.identity.softwareVersion = QString::fromLatin1(info->softwareVersion);
            m_v.identity.hardwareVersion = QString::fromLatin1(info->hardwareVersion);
            m_v.identity.productId = withoutControlBytes(QString::fromLatin1(info->productId));
            identityNote();
        }
        stopPoll(TimerId::Identify2);
        return true;
    }
    if (isKind(f, kind::kGetDeviceNameAnswer) && len > 2) {
        // A known product id is not overwritten by the name. When it was missing, the records are
        // written again to hold it.
        if (m_v.identity.productId.isEmpty()) {
            m_v.identity.productId = m_v.btName = text();
            identityNote();
            MarkBedConnected();
        }
        return true;
    }
    if (isKind(f, kind::kGetFamilyInfoAnswer) && len == 4) {
        // Looked at before the answer fills them in, since it decides whether the records are
        // written again.
        const bool wasMissing = m_v.identity.softwareVersion.isEmpty() || m_v.identity.hardwareVersion.isEmpty();
        if (const auto info = frames::decodeFamilyInfo(f)) {
            m_v.identity.softwareVersion = QString::fromLatin1(info->softwareVersion);
            m_v.identity.hardwareVersion = QString::fromLatin1(info->hardwareVersion);
            identityNote();
        }
        if (wasMissing)
            MarkBedConnected();
        return true;
    }
    if (isKind(f, kind::kFamilyStatus) && len == 3) {
        reRequest = true;
        return true;
    }
    // The link does nothing with these, but true lets them quiet the watchdog and reach the
    // observer.
    if ((isKind(f, kind::kTempReport) && len > 2) || (isKind(f, kind::kGetDeviceClockAnswer) && len == 9)
        || (isKind(f, kind::kFlowSnoreReport) && len > 2) || (isKind(f, kind::kRespRateReport) && len > 2)
        || (isKind(f, kind::kGetBatteryAnswer) && len == 3))
        return true;
    // An unknown kind or an unexpected length is not passed on and does not hold off the watchdog.
    return false;
}

} // namespace tl::live

#include "moc_bedlink.cpp"
