/*
 * Runs the link to one device over a serial byte stream. A port hunt opens the port; received
 * bytes pass through m_ring into m_buffer, and the link state decides whether parse() looks for an
 * identity or for stream frames. A matching identity starts monitoring: poll timers repeat
 * requests until an answer or a tick limit stops them, and a watchdog reopens the port or hunts
 * again when frames stay away. The hunt shares m_v, m_sendSteps spaces out queued writes, and
 * observer calls go out as queued notes. Received bytes are ignored until open() has marked the
 * window active.
 */
#include "live/link/livelink.h"

#include "live/link/livelog.h"

#include <crc8maxim.h>
#include <deviceframe.h>
#include <sppadapter.h>

#include <tl/workerfiles.h>

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <span>

namespace tl::live {
namespace {

constexpr int kWatchdogMs = 3000;
constexpr int kWatchdogTicks = 3; // past this: twelve seconds without a frame
constexpr int kStepMs = 50;
constexpr int kAlarmStepMs = 30;
constexpr uint8_t kKeepAliveCount = 0x05;

QString text(const std::string &s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

namespace kind = frames::kind;

bool startsWithWqt(const QString &s) { return s.startsWith(QLatin1String("SpO2_WQT")); }

} // namespace

// The low five bits, when not all zero, are tenths of a volt; otherwise the top two bits are a
// level from 0 to 3. So 0x9C has low bits 28 and gives "2.8V", while 0xC0 gives "3".
QString batteryText(uint8_t byte)
{
    return (byte & 0x1F) != 0 ? QString::asprintf("%3.1f", (byte & 0x1F) / 10.0) + QLatin1Char('V')
                              : QString::number(byte >> 6);
}

ModelOptions modelOptions(const QString &productId, const QString &softwareVersion)
{
    // Major number before the first ".", minor up to the next one; both 0
    // when they are not numbers or there is no ".".
    int major = 0;
    int minor = 0;
    const qsizetype dot = softwareVersion.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        bool ok = false;
        major = softwareVersion.left(dot).toInt(&ok);
        if (!ok)
            major = 0;
        // Only the part up to the next "." counts, and it is compared as a number: "4.10.2" gives
        // major 4 and minor 10, which passes the test for 7 below.
        const QString rest = softwareVersion.mid(dot + 1);
        minor = rest.section(QLatin1Char('.'), 0, 0).toInt(&ok);
        if (!ok)
            minor = 0;
    }
    ModelOptions o;
    o.probeOffAlarm = major >= 4 && minor >= 7 && productId.startsWith(QLatin1String("TZ-93E"));
    if (productId.startsWith(QLatin1String("RM-44"))) {
        o.soundAlarm = false;
        o.pulseSound = false;
    } else if (productId.startsWith(QLatin1String("KV-71"))) {
        o.pulseSound = false;
    }
    return o;
}

// One timer of the link with its tick count. A poll timer sends on each
// tick and stops itself after `lastTick` ticks (0: never).
struct LiveLink::Poll {
    std::unique_ptr<platform::ITimer> timer;
    // Ticks since the last start, whether or not a request went out on them, so lastTick limits
    // time rather than successful writes.
    int ticks = 0;
    int lastTick = 0;
};

LiveLink::LiveLink(LiveEnvironment env, QObject *parent) : QObject(parent), m_env(std::move(env))
{
    struct Row {
        TimerId id;
        int intervalMs;
        int lastTick;
    };
    // Hunt, OpenWait and Connect are not listed because LiveHunt owns those timers. A row's limit
    // times its interval is how long it keeps asking: DeviceInfo runs 6 ticks of 100 ms,
    // ParamStream 11 ticks of 1200 ms.
    static constexpr Row kRows[] = {
        {TimerId::Watchdog, kWatchdogMs, 0}, {TimerId::Identify, 300, 0},
        {TimerId::DeviceInfo, 100, 6},       {TimerId::ParamStream, 1200, 11},
        {TimerId::WaveStream, 500, 11},      {TimerId::KeepAlive, 2000, 0},
        {TimerId::Serial, 200, 7},           {TimerId::SetClock, 1000, 6},
        {TimerId::UserId, 1000, 7},          {TimerId::Alarm, 500, 6},
    };
    for (const Row &row : kRows) {
        auto poll = std::make_unique<Poll>();
        const TimerId id = row.id;
        // The callback captures the id by value because it outlives this loop. Each tick opens a
        // note scope of its own, since it enters from the scheduler and not through open(),
        // close() or received().
        poll->timer = m_env.scheduler->createTimer([this, id] {
            NoteQueue::Scope scope(m_notes);
            if (id == TimerId::Watchdog)
                watchdogTick();
            else
                pollTick(id);
        });
        poll->timer->setInterval(row.intervalMs);
        poll->lastTick = row.lastTick;
        m_timers[size_t(id)] = std::move(poll);
    }
    // LiveHunt keeps references to m_env, m_v and m_notes, so these members must stay in place for
    // as long as the hunt exists.
    m_hunt = std::make_unique<LiveHunt>(m_env, m_v, static_cast<LiveHuntHost &>(*this), m_notes);
    m_sendSteps = std::make_unique<platform::StepQueue>(*m_env.scheduler);
    connect(m_env.port, &platform::IByteStream::received, this, &LiveLink::received);
}

// Disconnected here because the QObject base would do it only after the members are destroyed, and
// received() uses those members.
LiveLink::~LiveLink() { m_env.port->disconnect(this); }

bool LiveLink::isTimerActive(TimerId id) const
{
    switch (id) {
    case TimerId::Hunt:
        return m_hunt->huntTimer().isActive();
    case TimerId::OpenWait:
        return m_hunt->openWaitTimer().isActive();
    case TimerId::Connect:
        return m_hunt->connectTimer().isActive();
    // The remaining ids must have a row in the constructor's table, as the entry is dereferenced
    // without a check.
    default:
        return m_timers[size_t(id)]->timer->isActive();
    }
}

int LiveLink::ticks(TimerId id) const
{
    return id == TimerId::Connect ? m_hunt->connectTicks() : m_timers[size_t(id)]->ticks;
}

void LiveLink::note(std::function<void(LiveObserver &)> call)
{
    if (!m_env.observer)
        return;
    // Callers capture what they report by value, so a note that runs later still tells the state
    // at the moment it was made.
    m_notes.push([observer = m_env.observer, call = std::move(call)] { call(*observer); });
}

QString LiveLink::devIniPath() const { return workerfiles::BtMessageFiles(m_env.appDir).path(workerfiles::kDev); }

void LiveLink::setState(LiveLinkState state)
{
    // Every parameter and wave poll tick that sends sets Streaming again; this test keeps the
    // observer from hearing of it each time.
    if (m_state == state)
        return;
    m_state = state;
    qCInfo(lcLive) << "link state" << int(state);
    note([state](LiveObserver &o) { o.linkStateChanged(state); });
}

// ---- open and close -----------------------------------------------------------

void LiveLink::open()
{
    NoteQueue::Scope scope(m_notes);
    m_ring.reset();
    // Assigned in place, since the hunt holds a reference to this object. windowActive has to be
    // set after this line or the assignment would wipe it, and received() and watchdogTick() do
    // nothing without it.
    m_v = LiveLinkVars();
    m_identity = DeviceIdentity();
    m_v.windowActive = true;
    const workerfiles::BtMessageFiles files(m_env.appDir);
    // Without this file the name stays as LiveLinkVars starts it, and identification relies on the
    // accepted names and on what the device answers.
    if (files.exists(workerfiles::kDev)) {
        const workerfiles::DeviceEntry dev = workerfiles::readDevice(files.path(workerfiles::kDev), 1);
        m_v.btName = dev.device;
        m_v.btComm = dev.com;
        m_v.addr = dev.address;
    }
    if (files.exists(workerfiles::kBtd))
        m_v.acceptedNames =
            workerfiles::splitAcceptedNames(workerfiles::readBtd(files.path(workerfiles::kBtd)).devName);
    setState(LiveLinkState::Idle);
    m_buffer.clear();
    m_hunt->start();
    m_timers[size_t(TimerId::Watchdog)]->timer->start();
}

void LiveLink::close()
{
    NoteQueue::Scope scope(m_notes);
    // Cleared first so that bytes arriving during the farewell below are dropped by received().
    m_v.windowActive = false;
    setState(LiveLinkState::Idle);
    m_v.comOpen = false;
    stopAllTimers();
    // Requests still queued from monitoring are dropped, or they would be written in between the
    // adapter commands that follow.
    m_sendSteps->cancel();
    if (m_env.port->isOpen()) {
        // The port stays open until the last step because sendSpp() writes only to an open port.
        // The first disconnect goes at once, the second after 50 ms, scan off after 100 ms and the
        // close after 150 ms.
        sendSpp(frames::kSppDisconnect);
        m_sendSteps->then(kStepMs, [this] { sendSpp(frames::kSppDisconnect); });
        m_sendSteps->then(kStepMs, [this] { sendSpp(frames::kSppScanOff); });
        m_sendSteps->then(kStepMs, [this] { m_env.port->close(); });
    }
    const workerfiles::BtMessageFiles files(m_env.appDir);
    // With the device file gone, the next open() starts without a stored name, port or address
    // unless the file has been written again.
    files.remove(workerfiles::kDev);
    files.remove(workerfiles::kAddrSel);
}

void LiveLink::stopAllTimers()
{
    m_hunt->stopAll();
    // Only ids from the constructor's table have a Poll, so empty slots are skipped.
    for (const auto &poll : m_timers)
        if (poll)
            poll->timer->stop();
}

void LiveLink::clearLinkBuffers()
{
    setState(LiveLinkState::Idle);
    // Both stores must be emptied: parse() refills m_buffer from m_ring, so old bytes left in the
    // ring would come back and be read as if they belonged to the next connection.
    m_buffer.clear();
    m_ring.reset();
}

void LiveLink::watchdogTick()
{
    if (!m_v.windowActive)
        return;
    // Ticks 1 to 3 return here and the fourth goes on, which is 4 x 3 s = 12 s. Good frames reset
    // the count in stream(), and so does the start of monitoring.
    if (++m_v.noFrameCount <= kWatchdogTicks)
        return;
    m_v.noFrameCount = 0;
    m_v.tryFlag = false;
    m_hunt->openWaitTimer().stop();
    m_v.fcnt = 0;
    m_v.thCnt = 0;
    // StartLiveMonitoring() records portOpen and addrOpen. With a recorded address that has no "("
    // the same port is reopened and the adapter is asked to connect again; otherwise the port is
    // given up and hunted for anew.
    const bool adapter = m_v.portOpen > 0 && !m_v.addrOpen.isEmpty() && !m_v.addrOpen.contains(QLatin1Char('('));
    qCInfo(lcLive) << "twelve seconds without a frame:" << (adapter ? "reconnecting" : "hunting again");
    note([adapter](LiveObserver &o) { o.noSignal(adapter); });
    if (!adapter) {
        m_env.port->close();
        clearLinkBuffers();
        // While comOpen is false the monitoring polls send nothing and parseScanReports() may look
        // at adapter reports again.
        m_v.comOpen = false;
        stopPoll(TimerId::ParamStream);
        stopPoll(TimerId::WaveStream);
        m_hunt->connectTimer().stop();
        m_hunt->start();
        return;
    }
    // On this path the buffers and the link state are left alone, so a link that was streaming
    // goes on reading stream frames without identifying the device again.
    m_env.port->close();
    m_env.port->open();
    m_hunt->connectTimer().stop();
    stopPoll(TimerId::ParamStream);
    stopPoll(TimerId::WaveStream);
    m_hunt->startConnectRequest(kReconnectMs);
    // Needed before the polls below are of use, because pollTick() sends stream requests only
    // while comOpen is set.
    m_v.comOpen = true;
    startPoll(TimerId::ParamStream);
    startPoll(TimerId::WaveStream);
}

// ---- what the hunt asks of the link ---------------------------------------------

void LiveLink::huntSetState(LiveLinkState state) { setState(state); }
void LiveLink::huntEmptyBuffer() { m_buffer.clear(); }
void LiveLink::huntSendSpp(std::string_view textToSend) { sendSpp(textToSend); }
void LiveLink::huntStopIdentify() { stopPoll(TimerId::Identify); }
void LiveLink::huntStartIdentify() { startPoll(TimerId::Identify); }

void LiveLink::huntPortOpened(int portNumber, qint32 baud)
{
    note([portNumber, baud](LiveObserver &o) { o.portOpened(portNumber, baud); });
}

// The open-wait gave up: "--", the no-signal alarm, the link dropped and
// the watchdog started again.
void LiveLink::huntGaveUp()
{
    note([](LiveObserver &o) { o.noSignal(false); });
    setState(LiveLinkState::Idle);
    m_env.port->close();
    // A zero count gives the link four more watchdog ticks before the watchdog acts again.
    m_v.noFrameCount = 0;
    clearLinkBuffers();
    m_v.comOpen = false;
    m_timers[size_t(TimerId::Watchdog)]->timer->start();
}

// ---- requests -----------------------------------------------------------------

bool LiveLink::send(const std::vector<uint8_t> &bytes)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    qCDebug(lcLive) << "send" << data.toHex(' ');
    // False means either a closed port or a failed write. Callers that must notice a lost link
    // clear comOpen on it; the others leave the matter to the next poll tick or the watchdog.
    return m_env.port->isOpen() && m_env.port->write(data);
}

void LiveLink::sendSpp(std::string_view textToSend)
{
    // Adapter command errors are ignored.
    if (m_env.port->isOpen())
        send(frames::SppCommand(textToSend));
}

// The first request goes out at once, and only if it was written are the other four queued. With
// an idle queue they follow after 50, 100, 150 and 200 ms; behind other queued steps they come
// later.
void LiveLink::sendIdentifyBurst()
{
    if (!send(frames::getModelInfoFrame()))
        return;
    // A failed write ends the burst.
    auto next = std::make_shared<bool>(true);
    // The steps run after this function has returned, so each owns its frame bytes and they share
    // the success flag through a shared_ptr.
    auto step = [this, next](std::vector<uint8_t> bytes) {
        return [this, next, bytes = std::move(bytes)] {
            if (*next)
                *next = send(bytes);
        };
    };
    m_sendSteps->then(kStepMs, step(frames::getDeviceInfoFrame()));
    m_sendSteps->then(kStepMs, step(frames::getDeviceNameFrame()));
    m_sendSteps->then(kStepMs, step(frames::getFamilyInfoFrame()));
    m_sendSteps->then(kStepMs, step(frames::setFamilyStreamFrame(true)));
}

// A nonzero start count uses up part of the limit in advance: starting WaveStream at 5 leaves 6 of
// its 11 ticks.
void LiveLink::startPoll(TimerId id, int ticks)
{
    Poll &p = *m_timers[size_t(id)];
    p.ticks = ticks;
    p.timer->start();
}

void LiveLink::stopPoll(TimerId id) { m_timers[size_t(id)]->timer->stop(); }

void LiveLink::restartStreams()
{
    startPoll(TimerId::ParamStream);
    startPoll(TimerId::WaveStream);
}

void LiveLink::pollTick(TimerId id)
{
    Poll &p = *m_timers[size_t(id)];
    // Counted even when the port is closed, so a poll with a limit also ends while nothing can be
    // sent.
    ++p.ticks;
    // Identify has to work before monitoring sets comOpen, and DeviceInfo is let through in the
    // same way. All other polls wait for comOpen.
    const bool needsMonitoring = id != TimerId::Identify && id != TimerId::DeviceInfo;
    const bool sending = m_env.port->isOpen() && (!needsMonitoring || m_v.comOpen);
    if (sending) {
        switch (id) {
        case TimerId::Identify:
            sendIdentifyBurst();
            break;
        case TimerId::DeviceInfo:
            send(frames::getDeviceInfoFrame());
            break;
        case TimerId::ParamStream:
            // A failed write clears comOpen, which silences the monitoring polls from their next
            // tick on, until monitoring starts again or the watchdog reconnects.
            if (!send(frames::setParamStreamFrame(true)))
                m_v.comOpen = false;
            // This is the step that moves the link out of Identifying, so from the next parse() on
            // the buffer is read by stream().
            setState(LiveLinkState::Streaming);
            m_sendSteps->then(kStepMs, [this] { send(frames::setFamilyStreamFrame(true)); });
            break;
        case TimerId::WaveStream:
            if (!send(frames::setWaveStreamFrame(true)))
                m_v.comOpen = false;
            setState(LiveLinkState::Streaming);
            break;
        case TimerId::KeepAlive:
            // Leaves only the switch; the tick itself is still counted below.
            if (!m_v.windowActive)
                break;
            if (!send(frames::keepAliveFrame(kKeepAliveCount))) {
                m_v.comOpen = false;
                m_v.noFrameCount = 10; // the watchdog fires at its next tick
            }
            break;
        case TimerId::Serial:
            send(frames::getSerialNumberFrame());
            break;
        case TimerId::SetClock: {
            // The environment can supply the time; without such a function the system's local time
            // is sent.
            const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTime();
            const QDate d = now.date();
            const QTime t = now.time();
            send(frames::setDeviceClockFrame({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()}));
            break;
        }
        case TimerId::UserId:
            send(frames::getUserIdFrame());
            break;
        case TimerId::Alarm:
            requestAlarmBlock();
            break;
        default:
            break;
        }
    }
    // Each status report raises the count and each wave report clears it, so 4 means four status
    // reports in a row without a wave between them. It stands outside the sending block and is
    // looked at on every keep-alive tick, 2 s apart.
    if (id == TimerId::KeepAlive && m_v.windowActive && m_v.statusReportCount >= 4) {
        // Status reports without waves: six more stream requests each.
        m_v.statusReportCount = 0;
        startPoll(TimerId::WaveStream, 5);
        startPoll(TimerId::ParamStream, 5);
    }
    // Tested after sending, so the last allowed tick still sends: a limit of 6 gives up to six
    // requests, not five.
    if (p.lastTick > 0 && p.ticks >= p.lastTick)
        p.timer->stop();
}

// One round asks for items 1 to 5 singly and then twice for the whole block. On an idle queue the
// writes fall at 0, 30, 60, 90, 120, 150 and 180 ms, well inside the 500 ms between two ticks of
// the Alarm poll.
void LiveLink::requestAlarmBlock()
{
    if (!m_env.port->isOpen())
        return;
    // Behind other queued requests (another query, the settings being
    // written) the first item keeps its 30 ms too.
    if (m_sendSteps->isBusy())
        m_sendSteps->then(kAlarmStepMs, [this] { send(*frames::getAlarmItemFrame(1)); });
    else
        send(*frames::getAlarmItemFrame(1));
    for (int item = 2; item <= 5; ++item)
        m_sendSteps->then(kAlarmStepMs, [this, item] {
            // The frame builder returns an optional, so an item number it has no frame for is
            // skipped.
            if (auto bytes = frames::getAlarmItemFrame(item))
                send(*bytes);
        });
    m_sendSteps->then(kAlarmStepMs, [this] { send(frames::getAlarmBlockFrame()); });
    m_sendSteps->then(kAlarmStepMs, [this] { send(frames::getAlarmBlockFrame()); });
}

void LiveLink::setAlarmBlock(const frames::AlarmBlock &block)
{
    if (m_env.port->isOpen())
        send(frames::setAlarmBlockFrame(block));
}

// Writes the five items, then the whole block, then reads back through the Alarm poll. With an
// idle queue the items go at 0, 30, 60, 90 and 120 ms and the block at 170 ms. Nothing is queued
// if the port is closed.
void LiveLink::applyAlarmSettings(const frames::AlarmBlock &block)
{
    if (!m_env.port->isOpen())
        return;
    const std::pair<int, uint8_t> items[] = {{1, uint8_t(block.soundAlarm ? 1 : 0)},
                                             {5, uint8_t(block.pulseSound ? 1 : 0)},
                                             {2, block.spo2Low},
                                             {3, block.prLow},
                                             {4, block.prHigh}};
    // Each step sends only while the ones before it were written; behind
    // other queued requests the first item waits its 30 ms too.
    auto ok = std::make_shared<bool>(true);
    int delay = m_sendSteps->isBusy() ? kAlarmStepMs : 0;
    for (const auto &[item, value] : items) {
        // Item number and value are copied into the step, because the local array is gone by the
        // time most steps run.
        m_sendSteps->then(delay, [this, ok, item = item, value = value] {
            if (*ok)
                *ok = send(*frames::setAlarmItemFrame(item, value));
        });
        delay = kAlarmStepMs;
    }
    m_sendSteps->then(50, [this, ok, block] {
        if (*ok)
            send(frames::setAlarmBlockFrame(block));
        // Done even when a write failed: the Alarm poll then brings back what the device really
        // holds, and the stream requests start again.
        startPoll(TimerId::Alarm);
        restartStreams();
    });
}

// ---- receive side -------------------------------------------------------------

void LiveLink::received(const QByteArray &bytes)
{
    // The m_parsing test turns away a nested call while parse() runs: identify() and stream() hold
    // references to the bytes of m_buffer, which must not change under their loops.
    if (!m_v.windowActive || m_parsing)
        return;
    qCDebug(lcLive) << "received" << bytes.size() << "bytes:" << bytes.left(64).toHex(' ');
    NoteQueue::Scope scope(m_notes);
    feedReceived(m_ring, m_buffer, bytes, [this] { parse(); });
}

void LiveLink::parse()
{
    m_parsing = true;
    m_buffer.fillFrom(m_ring);
    // The state is read once per run. When identify() switches to streaming, its frames are still
    // in the buffer, and the next run hands them to stream(). In any other state the buffer is
    // only filled.
    if (m_state == LiveLinkState::Identifying)
        identify();
    else if (m_state == LiveLinkState::Streaming)
        stream();
    m_parsing = false;
}

namespace {

// A whole frame with a good CRC at bytes[i]: its length, else 0.
size_t goodFrameAt(const QByteArray &buffer, qsizetype i)
{
    const auto *b = reinterpret_cast<const uint8_t *>(buffer.constData());
    const qsizetype n = buffer.size();
    // Four bytes must be there before the length at offset 3 can be read.
    if (i + 4 > n || b[i] != frames::kFrameStart0 || b[i + 1] != frames::kFrameStart1)
        return 0;
    // The length byte leaves out the first four bytes. A value of 3 makes a frame of 7 bytes: the
    // CRC is taken over the first 6 and compared with the seventh.
    const size_t total = size_t(b[i + 3]) + 4;
    if (b[i + 3] < 2 || i + qsizetype(total) > n)
        return 0; // truncated: looked at again when more bytes came
    return frames::Crc8Maxim(b + i, total - 1) == b[i + qsizetype(total) - 1] ? total : 0;
}

frames::DeviceFrame frameIn(const QByteArray &buffer, qsizetype i, size_t total)
{
    return frames::frameAt(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(buffer.constData()) + i, total),
                           total);
}

} // namespace

void LiveLink::parseScanReports()
{
    // Scan reports matter only while a device is still being looked for: not during monitoring,
    // and not when dev.ini exists and gave a port number.
    if (m_v.comOpen || (QFileInfo(devIniPath()).isFile() && m_v.btComm != 0))
        return;
    const QByteArray &b = m_buffer.bytes();
    const std::string_view textView(b.constData(), size_t(b.size()));
    if (b.size() <= 30 || !frames::looksLikeSppScanReport(textView))
        return;
    m_v.scanReplySeen = true;
    frames::SppScanFilter filter;
    for (const QString &name : m_v.acceptedNames)
        filter.acceptedNames.push_back(name.toStdString());
    // Without any accepted names every reported device qualifies, rather than none.
    filter.emptyListAcceptsAll = true;
    const frames::SppScanResult result = frames::readSppScanReports(textView, filter);
    // Of several qualifying reports the last one wins. It needs a name and an address of more than
    // 5 characters, or nothing is sent.
    const frames::SppScanDevice *last = result.last();
    if (!last || last->name.empty() || last->address.size() <= 5)
        return;
    m_v.addr = text(last->address);
    m_v.btName = text(last->name);
    qCInfo(lcLive) << "adapter reports" << m_v.addr << m_v.btName;
    note([address = m_v.addr, name = m_v.btName](LiveObserver &o) { o.adapterDeviceFound(address, name); });
    // The scan is switched off before the connect command goes out. The timer restarted below then
    // repeats the request at its interval; it need not send at once, as one was sent just now.
    sendSpp(frames::kSppScanOff);
    sendSpp(frames::sppConnectText(last->address));
    m_hunt->restartConnectRequest();
}

void LiveLink::noteIdentity()
{
    note([identity = m_identity](LiveObserver &o) { o.identityChanged(identity); });
}

// Identification: nothing is removed from the buffer, so each run sees it
// from its start again; the first good answer of these kinds ends the run.
void LiveLink::identify()
{
    parseScanReports();
    const QByteArray &b = m_buffer.bytes();
    if (b.size() <= 7)
        return;
    for (qsizetype i = 0; i + 7 <= b.size(); ++i) {
        const size_t total = goodFrameAt(b, i);
        if (total == 0)
            continue;
        const frames::DeviceFrame f = frameIn(b, i, total);
        const int len = f.len();
        bool start = false;
        // True when an accepted name or the known device name starts with "SpO2_WQT", or when no
        // device name is known at all.
        const auto acceptsFamily = [this] {
            return std::any_of(m_v.acceptedNames.begin(), m_v.acceptedNames.end(), startsWithWqt)
                   || startsWithWqt(m_v.btName) || m_v.btName.isEmpty();
        };
        if (isKind(f, kind::kGetModelInfoAnswer) && len > 2) {
            const auto info = frames::decodeModelInfo(f);
            // A frame with a good CRC whose content does not decode is passed over, and the search
            // goes on at the next byte.
            if (!info)
                continue;
            m_v.cursor.moveOn();
            m_identity.softwareVersion = text(info->softwareVersion);
            m_identity.hardwareVersion = text(info->hardwareVersion);
            m_identity.productId = text(info->modelName);
            nameMatch(true);
            return;
        }
        if (isKind(f, kind::kGetDeviceInfoAnswer) && len > 2) {
            const auto info = frames::decodeDeviceInfo(f);
            if (!info)
                continue;
            m_v.cursor.moveOn();
            m_identity.softwareVersion = text(info->softwareVersion);
            m_identity.hardwareVersion = text(info->hardwareVersion);
            m_identity.productId = text(info->productId);
            nameMatch(false);
            return;
        }
        if (isKind(f, kind::kFamilyStatus) && len == 3) {
            m_v.cursor.moveOn();
            start = acceptsFamily();
        } else if (isKind(f, kind::kGetDeviceNameAnswer) && len > 2) {
            m_v.cursor.moveOn();
            const QString name = text(f.text(0));
            // The name also becomes the product id, so later name checks and the observer see the
            // same text in both fields.
            m_identity.productId = m_identity.btName = m_v.btName = m_v.nameOpen = name;
            noteIdentity();
            // Empty entries are left out because every string contains the empty string, so one
            // blank entry would admit any device.
            start = startsWithWqt(name)
                    || std::any_of(m_v.acceptedNames.begin(), m_v.acceptedNames.end(),
                                   [&](const QString &e) { return !e.isEmpty() && name.contains(e); });
        } else if (isKind(f, kind::kGetFamilyInfoAnswer) && len == 4) {
            const auto info = frames::decodeFamilyInfo(f);
            if (!info)
                continue;
            m_v.cursor.moveOn();
            // The answer was recognised, so the run ends here, but the identity stays unchanged
            // and monitoring does not start.
            if (!acceptsFamily())
                return;
            m_identity.softwareVersion = text(info->softwareVersion);
            m_identity.hardwareVersion = text(info->hardwareVersion);
            noteIdentity();
            start = true;
        } else {
            continue;
        }
        if (start) {
            m_v.noFrameCount = 0;
            StartLiveMonitoring();
        }
        return;
    }
}

// Completes the device name from the accepted names if it is missing, reports the identity, and
// starts monitoring when that name fits the product id.
void LiveLink::nameMatch(bool fromModelInfo)
{
    const ModelOptions options = modelOptions(m_identity.productId, m_identity.softwareVersion);
    note([options](LiveObserver &o) { o.modelOptionsChanged(options); });
    m_v.bt40 = workerfiles::isAdapterAddress(m_v.addr);
    // The first accepted name found inside the product id counts, and it fills btName only if that
    // is still empty.
    for (const QString &entry : std::as_const(m_v.acceptedNames)) {
        if (!entry.isEmpty() && m_identity.productId.contains(entry)) {
            if (m_v.btName.isEmpty())
                m_v.btName = entry;
            break;
        }
    }
    // Keeps the connect request going for a device reached by adapter. If the names match below,
    // StartLiveMonitoring() stops it again.
    if (m_v.bt40)
        m_hunt->restartConnectRequest();
    m_identity.btName = m_v.btName;
    noteIdentity();
    // Only the part before the first ":" is compared, so "RM-44:0012" is looked up as "RM-44". An
    // empty key has to be refused, since any product id contains it.
    const QString key = m_v.btName.section(QLatin1Char(':'), 0, 0);
    if (key.isEmpty() || !m_identity.productId.contains(key))
        return;
    m_v.noFrameCount = 0;
    StartLiveMonitoring();
    // The identity so far holds the model name as product id. The device info answer, handled
    // while streaming, replaces it and stops this poll.
    if (fromModelInfo)
        startPoll(TimerId::DeviceInfo);
}

void LiveLink::StartLiveMonitoring()
{
    qCInfo(lcLive) << "monitoring" << m_identity.productId << "on COM" << m_v.portNumber;
    // Has to be set before the pollTick() call below, which otherwise would neither send the
    // request nor move the link to streaming.
    m_v.comOpen = true;
    m_hunt->openWaitTimer().stop();
    // The connection as it stands is recorded here; the watchdog later uses port and address to
    // choose between reconnecting and hunting.
    m_v.portOpen = m_v.portNumber;
    m_v.baudOpen = m_v.baud;
    m_v.addrOpen = m_v.addr;
    m_v.nameOpen = m_v.btName;
    m_v.noFrameCount = 0;
    m_hunt->huntTimer().stop();
    stopPoll(TimerId::Identify);
    m_hunt->connectTimer().stop();
    m_v.streamingEnabled = true;
    note([](LiveObserver &o) { o.monitoringStarted(); });
    // Cleared before the direct pollTick(), which then counts as tick 1 of 11 and leaves ten for
    // the timer. Both timers are started directly further down because startPoll() would overwrite
    // that count.
    m_timers[size_t(TimerId::WaveStream)]->ticks = 0;
    m_timers[size_t(TimerId::ParamStream)]->ticks = 0;
    pollTick(TimerId::ParamStream); // one request at once; the link moves to streaming
    m_timers[size_t(TimerId::WaveStream)]->timer->start();
    m_timers[size_t(TimerId::ParamStream)]->timer->start();
    m_timers[size_t(TimerId::Watchdog)]->timer->start();
    startPoll(TimerId::KeepAlive);
    // These four ask for data wanted once; handleStreamFrame() stops each when its answer arrives,
    // and the tick limit does so otherwise.
    for (TimerId id : {TimerId::Serial, TimerId::UserId, TimerId::SetClock, TimerId::Alarm})
        startPoll(id);
}

// Streaming: every good frame of a known kind is handled and the search
// goes on after it; the handled bytes go in one move at the end.
void LiveLink::stream()
{
    const QByteArray &b = m_buffer.bytes();
    if (b.size() <= 6)
        return;
    // End of the last handled frame. With 3 stray bytes, a frame of 7 and 4 bytes of the next one
    // this becomes 10: the stray bytes go with the frame and the 4 stay until the rest arrives.
    qsizetype handledEnd = -1;
    enum class Probe { None, On, Off } lastProbe = Probe::None;
    for (qsizetype i = 0; i + 5 <= b.size();) {
        const size_t total = goodFrameAt(b, i);
        if (total == 0) {
            ++i;
            continue;
        }
        const frames::DeviceFrame f = frameIn(b, i, total);
        // An unhandled kind moves the search by one byte only, so a frame that begins inside these
        // bytes can still be found.
        if (!handleStreamFrame(f)) {
            ++i;
            continue;
        }
        if (isKind(f, kind::kFamilyStatus)) {
            lastProbe = Probe::Off;
        } else if (isKind(f, kind::kParamReport) || isKind(f, kind::kFamilyParamReport)) {
            // Later frames overwrite the verdict, so only the newest one in this run decides about
            // the restart below. A report that does not decode counts as On.
            const auto report = frames::decodeParamReport(f);
            lastProbe = report && report->noValidReading ? Probe::Off : Probe::On;
        }
        m_v.noFrameCount = 0;
        i += qsizetype(total);
        handledEnd = i;
    }
    if (handledEnd < 0)
        return;
    // Removed only after the loop, because i and b refer to the buffer as it was when the loop
    // began.
    m_buffer.consume(int(handledEnd));
    if (lastProbe == Probe::Off) {
        // With no valid reading at the end of the run, both streams are requested anew until their
        // answers stop the polls.
        m_timers[size_t(TimerId::ParamStream)]->ticks = 0;
        m_timers[size_t(TimerId::WaveStream)]->ticks = 0;
        restartStreams();
    }
}

// True means the frame is used up, even if its content did not decode; stream() then skips it
// whole and resets the watchdog count. False leaves it to be searched byte by byte.
bool LiveLink::handleStreamFrame(const frames::DeviceFrame &f)
{
    const int len = f.len();
    const auto param = [&](size_t i) { return f.param(i).value_or(0); };
    if (isKind(f, kind::kParamReport) || isKind(f, kind::kFamilyParamReport)) {
        // Monitoring can start from a family status or family info answer, neither of which brings
        // a product id, so it is asked for again while reports come in.
        if (m_identity.productId.isEmpty())
            sendIdentifyBurst();
        note([](LiveObserver &o) { o.probeSignalSeen(); });
        if (m_v.streamingEnabled)
            if (const auto report = frames::decodeParamReport(f))
                note([r = *report](LiveObserver &o) { o.paramReport(r); });
        return true;
    }
    if (isKind(f, kind::kWaveReport) || isKind(f, kind::kFamilyWaveReport)) {
        note([](LiveObserver &o) { o.probeSignalSeen(); });
        m_v.statusReportCount = 0;
        if (m_v.streamingEnabled)
            if (auto samples = frames::decodeWaveReport(f))
                note([s = std::move(*samples)](LiveObserver &o) { o.waveSamples(s); });
        return true;
    }
    if (isKind(f, kind::kStatusReport) && len >= 3) {
        ++m_v.statusReportCount;
        const auto report = frames::decodeStatusReport(f);
        if (report)
            note([r = *report](LiveObserver &o) { o.statusReport(r); });
        // A missing parameter reads as 0, which would look like a stream that is off; the length
        // test keeps short reports from starting the polls.
        if (len > 5) {
            // Wave requests start only when both bits are clear, parameter requests when bit 0 of
            // param(3) is clear. With param(1) to param(3) at 00 20 00 only the parameter poll
            // starts.
            if ((param(1) & 0x02) == 0 && (param(2) & 0x20) == 0)
                startPoll(TimerId::WaveStream);
            if ((param(3) & 0x01) == 0)
                startPoll(TimerId::ParamStream);
        }
        return true;
    }
    if (isKind(f, kind::kSetParamStreamAnswer) && len == 3) {
        stopPoll(TimerId::ParamStream);
        return true;
    }
    if (isKind(f, kind::kSetWaveStreamAnswer) && len == 3) {
        stopPoll(TimerId::WaveStream);
        return true;
    }
    if (isKind(f, kind::kGetSerialNumberAnswer) && len > 2) {
        m_identity.serialNumber = text(f.text(0));
        noteIdentity();
        stopPoll(TimerId::Serial);
        return true;
    }
    if (isKind(f, kind::kTempReport) && len > 2) {
        if (const auto report = frames::decodeTempReport(f))
            note([r = *report](LiveObserver &o) { o.tempReport(r); });
        return true;
    }
    if (isKind(f, kind::kSetDeviceClockAnswer) && len == 3) {
        // Only the answer value 1 ends the clock poll; after any other value it sends the time
        // again until its tick limit.
        if (param(0) == 1)
            stopPoll(TimerId::SetClock);
        return true;
    }
    if ((isKind(f, kind::kGetDeviceClockAnswer) && len == 9) || (isKind(f, kind::kSetAlarmItemAnswer) && len == 4))
        return true; // consumed; nothing to show
    if (isKind(f, kind::kGetAlarmItemAnswer) && len == 4) {
        if (const auto item = frames::decodeAlarmItem(f))
            note([i = *item](LiveObserver &o) { o.alarmItem(i); });
        // One item answer is enough to stop further rounds. The steps of the current round are
        // already queued in m_sendSteps and still go out.
        stopPoll(TimerId::Alarm);
        return true;
    }
    if (isKind(f, kind::kGetUserIdAnswer) && len > 2) {
        m_identity.userId = text(f.text(0));
        noteIdentity();
        stopPoll(TimerId::UserId);
        return true;
    }
    if (isKind(f, kind::kGetAlarmBlockAnswer) && len == 8) {
        if (const auto block = frames::decodeAlarmBlock(f))
            note([a = *block](LiveObserver &o) { o.alarmBlock(a); });
        stopPoll(TimerId::Alarm);
        return true;
    }
    if (isKind(f, kind::kFlowSnoreReport) && len > 2) {
        if (const auto sample = frames::decodeFlowSnoreReport(f))
            note([s = *sample](LiveObserver &o) { o.flowSnore(s); });
        return true;
    }
    if (isKind(f, kind::kRespRateReport) && len > 2) {
        note([rate = int(param(0))](LiveObserver &o) { o.respRate(rate); });
        return true;
    }
    if (isKind(f, kind::kGetBatteryAnswer) && len == 3) {
        note([value = int(param(0))](LiveObserver &o) { o.battery(value); });
        return true;
    }
    if (isKind(f, kind::kGetDeviceInfoAnswer) && len > 2) {
        if (const auto info = frames::decodeDeviceInfo(f)) {
            m_identity.softwareVersion = text(info->softwareVersion);
            m_identity.hardwareVersion = text(info->hardwareVersion);
            m_identity.productId = text(info->productId);
            const ModelOptions options = modelOptions(m_identity.productId, m_identity.softwareVersion);
            note([options](LiveObserver &o) { o.modelOptionsChanged(options); });
            noteIdentity();
        }
        // Stopped even if the answer did not decode, so a device with an unreadable answer is not
        // asked over and over.
        stopPoll(TimerId::DeviceInfo);
        return true;
    }
    if (isKind(f, kind::kGetDeviceNameAnswer) && len >= 3) {
        m_identity.productId = m_identity.btName = m_v.btName = m_v.nameOpen = text(f.text(0));
        noteIdentity();
        return true;
    }
    if (isKind(f, kind::kGetFamilyInfoAnswer) && len == 4) {
        if (const auto info = frames::decodeFamilyInfo(f)) {
            m_identity.softwareVersion = text(info->softwareVersion);
            m_identity.hardwareVersion = text(info->hardwareVersion);
            noteIdentity();
        }
        m_v.streamingEnabled = true;
        return true;
    }
    if (isKind(f, kind::kFamilyStatus) && len == 3) {
        // Bit 3 alone decides: 0x0C reports true, 0x07 reports false.
        note([off = (param(0) & 0x08) != 0](LiveObserver &o) { o.familyProbe(off); });
        return true;
    }
    return false;
}

} // namespace tl::live

#include "moc_livelink.cpp"
