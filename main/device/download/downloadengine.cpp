#include "device/download/downloadengine.h"

#include "device/download/downloadlog.h"

#include <tl/dateformat.h>

namespace tl::download {

// One row of the timer table. A request timer sends its request on a tick
// while none awaits an answer, counts the ticks after it, resends once at
// `resendTick` and gives up at `giveUpTick`.
struct DownloadEngine::TimerRow {
    TimerId id;
    int interval; // ms
    bool singleShot;
    int resendTick; // 0: never resent
    int giveUpTick; // 0: not a request timer
    bool quietTicksOnly; // a tick in which bytes came does not count
    void (DownloadEngine::*ask)();
    void (DownloadEngine::*giveUp)();
};

namespace {

// After an answer to a request sent more than once, the next request waits
// this long beyond the spread of the sends, and for this much quiet.
constexpr qint64 kSettleMarginMs = 250;
constexpr qint64 kQuietMs = 250;

} // namespace

const DownloadEngine::TimerRow &DownloadEngine::timerRow(TimerId id)
{
    using E = DownloadEngine;
    // clang-format off
    static constexpr TimerRow kTable[TimerCount] = {
        // id              ms    once   resend give-up quiet  first send              give-up
        {E::Timer_Search,   400, false, 0,     0,      false, nullptr,                nullptr},
        {E::Timer_chkTime,  100, false, 1,     2,      false, &E::askProbeClock,      &E::probeClockGaveUp},
        {E::Timer_chkDel,   100, false, 1,     2,      false, &E::askProbeDelete,     &E::probeDeleteGaveUp},
        {E::Timer_RcdCount,  70, false, 0,     51,     false, &E::askRecordCount,     &E::countGaveUp},
        {E::Timer_RT,        60, false, 8,     81,     false, &E::askNextHeader,      &E::headerGaveUp},
        {E::Timer_ReadData, 1000, false, 4,    11,     true,  nullptr,                &E::dataGaveUp},
        {E::Timer_readPrc,   50, true,  0,     0,      false, nullptr,                nullptr},
        {E::Timer_del,      100, false, 0,     31,     false, &E::askDelete,          &E::shortGaveUp},
        {E::Timer_Delfd,    100, false, 0,     51,     false, &E::askDeleteAll,       &E::deleteAllGaveUp},
        {E::Timer_setDate,  100, false, 0,     31,     false, &E::askSetDate,         &E::shortGaveUp},
        {E::Timer_setTime,  100, false, 0,     31,     false, &E::askSetTime,         &E::shortGaveUp},
        {E::Timer_time,     100, false, 0,     30,     false, &E::askClock,           &E::clockGaveUp},
        {E::Timer_viTime,   500, true,  0,     0,      false, nullptr,                nullptr},
        {E::Timer_viDel,    500, true,  0,     0,      false, nullptr,                nullptr},
        {E::Timer_noDataVi, 1000, true, 0,     0,      false, nullptr,                nullptr},
    };
    // clang-format on
    return kTable[id];
}

// Marks the engine busy with one event; the observer hears about it when
// the outermost event returns.
class DownloadEngine::Entry
{
public:
    explicit Entry(DownloadEngine &e) : m_e(e) { ++m_e.m_depth; }
    ~Entry()
    {
        if (--m_e.m_depth == 0)
            m_e.flushNotes();
    }
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;

private:
    DownloadEngine &m_e;
};

DownloadEngine::DownloadEngine(DownloadEnvironment env, QObject *parent)
    : QObject(parent)
    , m_env(std::move(env))
    , m_search({m_env.scheduler, m_env.port, m_env.configurePort, m_env.listPorts, m_env.devIniPort}, *this)
{
    Q_ASSERT(m_env.scheduler && m_env.port && m_env.observer);
    if (!m_env.now)
        m_env.now = [] { return tl::now(); };
    for (int id = 0; id < TimerCount; ++id) {
        const TimerRow &row = timerRow(TimerId(id));
        auto &timer = m_timers[row.id];
        timer = m_env.scheduler->createTimer([this, id = row.id] { onTimer(id); });
        timer->setInterval(row.interval);
        timer->setSingleShot(row.singleShot);
    }
    connect(m_env.port, &platform::IByteStream::received, this, &DownloadEngine::onPortBytes);
    connect(m_env.port, &platform::IByteStream::errorOccurred, this,
            [this](platform::IByteStream::Error error, const QString &) { onStreamError(error); });
    if (m_env.bridge) {
        connect(m_env.bridge, &platform::IByteStream::received, this, &DownloadEngine::onBridgeBytes);
        connect(m_env.bridge, &platform::IByteStream::errorOccurred, this,
                [this](platform::IByteStream::Error error, const QString &) {
                    if (search().HidLinkActive)
                        onStreamError(error);
                });
    }
}

DownloadEngine::~DownloadEngine()
{
    m_env.port->disconnect(this);
    if (m_env.bridge)
        m_env.bridge->disconnect(this);
}

bool DownloadEngine::isTimerActive(TimerId id) const
{
    return m_timers[id]->isActive();
}

void DownloadEngine::startTimer(TimerId id)
{
    m_timers[id]->start();
}

void DownloadEngine::stopTimer(TimerId id)
{
    m_timers[id]->stop();
}

void DownloadEngine::notify(std::function<void()> call)
{
    m_notes.push_back(std::move(call));
    if (m_depth == 0)
        flushNotes();
}

void DownloadEngine::setLinkState(LinkState state)
{
    notify([this, state] { observer().linkStateChanged(state); });
}

void DownloadEngine::post(const QString &text)
{
    const QString caption = m_env.texts.sysInfo;
    notify([this, text, caption] { observer().message(text, caption); });
}

void DownloadEngine::flushNotes()
{
    // A call may pump events and so come back here; the queue keeps order.
    while (!m_notes.empty()) {
        auto call = std::move(m_notes.front());
        m_notes.pop_front();
        call();
    }
}

// ---------------------------------------------------------------- transport

void DownloadEngine::send(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    qCDebug(lcDownload) << "send" << bytes.toHex(' ');
    platform::IByteStream *stream = search().HidLinkActive && m_env.bridge ? m_env.bridge : m_env.port;
    if (stream->write(bytes))
        m_bytesSent += bytes.size();
}

void DownloadEngine::onPortBytes(const QByteArray &bytes)
{
    Entry entry(*this);
    // While the bridge carries the link the serial port is not listened to.
    if (search().HidLinkActive)
        return;
    receive(bytes);
}

// The bridge hands over bytes only from the device's first Ack on.
void DownloadEngine::onBridgeBytes(const QByteArray &bytes)
{
    Entry entry(*this);
    if (!search().HidLinkActive) {
        qCInfo(lcDownload) << "the bridge carries the link";
        search().HidLinkActive = true;
        m_search.cancelSteps();
        m_env.port->close();
        listenForConnect();
    }
    receive(bytes);
}

void DownloadEngine::onStreamError(platform::IByteStream::Error error)
{
    Entry entry(*this);
    qCWarning(lcDownload) << "stream error" << int(error);
    if (error == platform::IByteStream::Error::Line)
        post(m_env.texts.comErr);
}

void DownloadEngine::emptyReceive()
{
    m_assembly.clear();
    m_ring.reset();
    m_collector.clear();
}

// -------------------------------------------------------------- port search

void DownloadEngine::listenForConnect()
{
    m_run.DownloadState = StateConnect;
    m_assembly.clear();
    m_connectsSent = 0;
}

void DownloadEngine::sendConnect()
{
    if (m_connectsSent++ == 0)
        m_firstConnectMs = m_env.scheduler->nowMs();
    m_lastConnectMs = m_env.scheduler->nowMs();
    send(DownloadCommand::connect());
}

void DownloadEngine::searchPortSelected(int index)
{
    notify([this, index] { observer().searchPortSelected(index); });
}

void DownloadEngine::searchGaveUp()
{
    stopTimer(Timer_Search);
    setLinkState(LinkState::Failed);
    post(m_env.texts.failConn);
}

// ------------------------------------------------------------------ starts

void DownloadEngine::startSearch()
{
    Entry entry(*this);
    resetRun();
    m_search.beginAtHighestPort();
    beginSearchTicks();
}

void DownloadEngine::startOnKnownPort(int port, qint32 baud)
{
    Entry entry(*this);
    resetRun();
    m_search.beginOnKnownPort(port, baud);
    beginSearchTicks();
}

// Nothing of an earlier run is kept; the port list is read again.
void DownloadEngine::resetRun()
{
    stop();
    m_run = DownloadRunState();
    m_search.reset();
    m_slots.clear();
    m_ring.clear();
    m_assembly.clear();
    m_settleUntilMs = 0;
    m_sends = 0;
    if (m_env.bridge && m_env.bridge->open())
        qCInfo(lcDownload) << "bridge search started";
}

// What the device offers is not known until it answers the probes.
void DownloadEngine::beginSearchTicks()
{
    setLinkState(LinkState::Searching);
    startTimer(Timer_Search);
}

void DownloadEngine::stop()
{
    Entry entry(*this);
    for (auto &timer : m_timers)
        timer->stop();
    m_search.cancelSteps();
    m_env.port->close();
}

// ------------------------------------------------------------- user steps

void DownloadEngine::readRecords(const QList<int> &recordNumbers)
{
    Entry entry(*this);
    m_readList.clear();
    for (int n : recordNumbers) {
        if (RecordSlots::isValidSlot(n))
            m_readList.append(n);
    }
    if (!m_readList.isEmpty())
        m_run.CurrentRecordNo = uint16_t(m_readList.last());
    m_run.ReadCursor = 0;
    m_run.LinkError = false;
    m_run.AwaitingReply = false;
    emptyReceive();
    stopTimer(Timer_ReadData);
    startTimer(Timer_readPrc);
    setLinkState(LinkState::Working);
}

void DownloadEngine::readClock()
{
    Entry entry(*this);
    m_run.AwaitingReply = false;
    setLinkState(LinkState::Working);
    startTimer(Timer_time);
}

void DownloadEngine::setClock(TDateTime date, TDateTime time)
{
    Entry entry(*this);
    const DateTimeParts d = decodeDateTime(date);
    const DateTimeParts t = decodeDateTime(time);
    m_setDateFrame = DownloadCommand::setDate(d.year, d.month, d.day);
    m_setTimeFrame = DownloadCommand::setTime(t.hour, t.minute, t.second);
    m_run.AwaitingReply = false;
    startTimer(Timer_setDate);
    setLinkState(LinkState::Working);
}

void DownloadEngine::cancelClock()
{
    Entry entry(*this);
    setLinkState(LinkState::Ready);
}

void DownloadEngine::eraseDevice()
{
    Entry entry(*this);
    search().DeleteAllRequested = true;
    m_run.DeleteChecked = true;
    m_run.AwaitingReply = false;
    startTimer(Timer_del);
    setLinkState(LinkState::Working);
}

// ------------------------------------------------------------------ timers

void DownloadEngine::onTimer(TimerId id)
{
    Entry entry(*this);
    const TimerRow &row = timerRow(id);
    if (row.giveUpTick > 0) {
        requestTick(row);
        return;
    }
    switch (id) {
    case Timer_Search: m_search.tick(); break;
    case Timer_readPrc:
        stopTimer(Timer_ReadData);
        if (settling())
            startTimer(Timer_readPrc);
        else
            requestNextRecordData();
        break;
    case Timer_viTime: {
        const bool offered = m_run.DeviceHasClock;
        notify([this, offered] { observer().featureProbed(DeviceFeature::Clock, offered); });
        break;
    }
    case Timer_viDel: {
        const bool offered = m_run.DeviceAllowsDelete;
        notify([this, offered] { observer().featureProbed(DeviceFeature::Erase, offered); });
        break;
    }
    case Timer_noDataVi: notify([this] { observer().noDataPanelDue(); }); break;
    default: break;
    }
}

void DownloadEngine::requestTick(const TimerRow &row)
{
    if (!m_run.AwaitingReply) {
        if (row.ask && !settling())
            (this->*row.ask)();
        return;
    }
    if (row.quietTicksOnly && m_dataArrived) {
        // A large record at a low rate takes longer than the resend time
        // while it streams in.
        m_dataArrived = false;
        return;
    }
    ++m_run.ReplyTicks;
    if (m_run.ReplyTicks == row.resendTick) {
        resend();
    } else if (m_run.ReplyTicks >= row.giveUpTick) {
        qCInfo(lcDownload) << "request" << m_request.toHex(' ') << "given up after" << m_sends << "sends";
        stopTimer(row.id);
        m_run.AwaitingReply = false;
        m_sends = 0;
        (this->*row.giveUp)();
    }
}

// Bytes still coming after an answer to a request sent more than once are
// the duplicates: the next request waits for them and for a quiet line.
bool DownloadEngine::settling() const
{
    if (m_settleUntilMs == 0)
        return false;
    const qint64 now = m_env.scheduler->nowMs();
    return now < m_settleUntilMs || now - m_lastBytesMs < kQuietMs;
}

void DownloadEngine::settleAfter(qint64 firstSendMs, qint64 lastSendMs)
{
    m_settleUntilMs = m_env.scheduler->nowMs() + (lastSendMs - firstSendMs) + kSettleMarginMs;
    qCInfo(lcDownload) << "waiting for duplicate answers until" << m_settleUntilMs << "ms";
}

void DownloadEngine::answered()
{
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    if (m_sends > 1)
        settleAfter(m_firstSendMs, m_lastSendMs);
    m_sends = 0;
}

// A request whose answer starts a fresh receive: whatever came before it
// (late answers, the rest of a burst) is dropped.
void DownloadEngine::beginRequest(int state, const QByteArray &command)
{
    emptyReceive();
    m_settleUntilMs = 0;
    m_run.DownloadState = state;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = true;
    m_request = command;
    m_sends = 1;
    m_firstSendMs = m_lastSendMs = m_env.scheduler->nowMs();
    send(command);
}

void DownloadEngine::resend()
{
    qCInfo(lcDownload) << "resend" << m_request.toHex(' ');
    if (m_run.DownloadState == StateRecordData) {
        m_dataBuffer.clear();
        m_assembly.clear();
    }
    ++m_sends;
    m_lastSendMs = m_env.scheduler->nowMs();
    send(m_request);
}

void DownloadEngine::askProbeClock()
{
    askClock();
}

void DownloadEngine::askProbeDelete()
{
    m_collectorSize = 10;
    beginRequest(StateAskDelete, DownloadCommand::askDelete());
}

void DownloadEngine::askRecordCount()
{
    beginRequest(StateRecordCount, DownloadCommand::recordCount());
}

void DownloadEngine::askNextHeader()
{
    if (m_run.CurrentRecordNo >= m_run.DeviceRecordCount)
        return;
    ++m_run.CurrentRecordNo;
    const int position = m_run.CurrentRecordNo;
    const int maximum = m_run.DeviceRecordCount;
    notify([this, position, maximum] { observer().headerProgress(position, maximum); });
    m_run.HeadersComplete = false;
    beginRequest(StateRecordHeader, DownloadCommand::recordHeader(m_run.CurrentRecordNo));
}

void DownloadEngine::askDelete()
{
    askProbeDelete();
}

void DownloadEngine::askDeleteAll()
{
    m_collectorSize = 10;
    beginRequest(StateDeleteAll, DownloadCommand::deleteAll());
}

void DownloadEngine::askSetDate()
{
    m_collectorSize = 10;
    beginRequest(StateSetDate, m_setDateFrame);
}

void DownloadEngine::askSetTime()
{
    m_collectorSize = 10;
    beginRequest(StateSetTime, m_setTimeFrame);
}

void DownloadEngine::askClock()
{
    m_collectorSize = 20;
    beginRequest(StateReadClock, DownloadCommand::readClock());
}

void DownloadEngine::requestNextRecordData()
{
    if (m_run.AwaitingReply || !m_run.HeadersComplete || m_run.ReadCursor >= m_readList.size())
        return;
    m_run.CurrentRecordNo = uint16_t(m_readList[m_run.ReadCursor]);
    ++m_run.ReadCursor;
    const int k = m_run.CurrentRecordNo;
    m_run.SampleWidth = m_slots.sampleWidth(k);
    m_dataBuffer.clear();
    m_dataArrived = false;
    // Room for the whole announced answer and a bufferful of noise before it.
    const int samples = m_slots.byteCount(k) / m_run.SampleWidth;
    m_dataLimit = samples * m_run.SampleWidth + kDataAnswerOverhead + RxAssemblyLimit;
    beginRequest(StateRecordData, DownloadCommand::recordData(m_run.CurrentRecordNo));
    startTimer(Timer_ReadData);
}

void DownloadEngine::probeClockGaveUp()
{
    m_run.ClockChecked = true;
    notify([this] { observer().featureProbed(DeviceFeature::Clock, false); });
    startTimer(Timer_Search);
}

void DownloadEngine::probeDeleteGaveUp()
{
    notify([this] { observer().featureProbed(DeviceFeature::Erase, false); });
    startTimer(Timer_Search);
}

void DownloadEngine::countGaveUp()
{
    stopTimer(Timer_RT);
    stopTimer(Timer_ReadData);
    m_run.DownloadState = StateIdle;
    notify([this] { observer().readFinished(false); });
    setLinkState(LinkState::Failed);
    post(m_env.texts.comErr);
}

void DownloadEngine::headerGaveUp()
{
    stopTimer(Timer_ReadData);
    m_run.DownloadState = StateIdle;
    m_run.LinkError = true;
    setLinkState(LinkState::Failed);
    post(m_env.texts.comErr);
}

void DownloadEngine::dataGaveUp()
{
    stopTimer(Timer_RT);
    m_run.LinkError = true;
    m_run.DownloadState = StateIdle;
    m_run.ReadCursor = 0;
    notify([this] { observer().readFinished(false); });
    setLinkState(LinkState::Failed);
    post(m_env.texts.comErr);
    notify([this] { observer().closeRequested(); });
}

void DownloadEngine::shortGaveUp()
{
    m_run.DownloadState = StateIdle;
    setLinkState(LinkState::Failed);
    post(m_env.texts.comErr);
}

void DownloadEngine::deleteAllGaveUp()
{
    stopTimer(Timer_del);
    shortGaveUp();
}

void DownloadEngine::clockGaveUp()
{
    if (!m_run.ClockChecked) {
        notify([this] { observer().featureProbed(DeviceFeature::Clock, false); });
        m_run.ClockChecked = true;
        reconnect();
        return;
    }
    m_run.DownloadState = StateIdle;
    setLinkState(LinkState::Failed);
    post(m_env.texts.comErr);
}

void DownloadEngine::reconnect()
{
    emptyReceive();
    listenForConnect();
    sendConnect();
}

} // namespace tl::download
