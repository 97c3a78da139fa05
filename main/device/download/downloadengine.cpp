#include "device/download/downloadengine.h"

#include <tl/dateformat.h>

namespace tl::download {

namespace {

// Intervals in milliseconds and whether the timer fires once.
struct TimerSpec {
    int interval;
    bool singleShot;
};

constexpr TimerSpec kTimerSpecs[DownloadEngine::TimerCount] = {
    {400, false},  // Timer_Search
    {100, false},  // Timer_chkTime
    {100, false},  // Timer_chkDel
    {70, false},   // Timer_RcdCount
    {60, false},   // Timer_RT
    {1000, false}, // Timer_ReadData
    {50, true},    // Timer_readPrc
    {100, false},  // Timer_del
    {100, false},  // Timer_Delfd
    {100, false},  // Timer_setDate
    {100, false},  // Timer_setTime
    {100, false},  // Timer_time
    {500, true},   // Timer_viTime
    {500, true},   // Timer_viDel
    {1000, true},  // Timer_noDataVi
};

// Reply-tick limits of the request timers.
constexpr int kCountGiveUp = 50;
constexpr int kHeaderResend = 8;
constexpr int kHeaderGiveUp = 80;
constexpr int kDataResend = 4;
constexpr int kDataGiveUp = 10;
constexpr int kShortGiveUp = 30;
constexpr int kDeleteAllGiveUp = 50;
constexpr int kClockGiveUp = 30;

} // namespace

qint32 searchBaud(int step)
{
    switch (step) {
    case 1: return 38400;
    case 2: return 115200;
    case 3: return 19200;
    default: return 0;
    }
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

private:
    DownloadEngine &m_e;
};

DownloadEngine::DownloadEngine(DownloadEnvironment env, QObject *parent)
    : QObject(parent)
    , m_env(std::move(env))
{
    Q_ASSERT(m_env.scheduler && m_env.port && m_env.observer);
    if (!m_env.now)
        m_env.now = [] { return tl::now(); };
    if (!m_env.devIniPort)
        m_env.devIniPort = [] { return 0; };
    if (!m_env.listPorts)
        m_env.listPorts = [] { return QList<platform::SerialPortEntry>(); };
    for (int id = 0; id < TimerCount; ++id) {
        m_timers[id] = m_env.scheduler->createTimer([this, id] { onTimer(TimerId(id)); });
        m_timers[id]->setInterval(kTimerSpecs[id].interval);
        m_timers[id]->setSingleShot(kTimerSpecs[id].singleShot);
    }
    m_stepTimer = m_env.scheduler->createTimer([this] {
        Entry entry(*this);
        runSteps();
    });
    m_stepTimer->setSingleShot(true);
    connect(m_env.port, &platform::IByteStream::received, this, &DownloadEngine::onPortBytes);
    connect(m_env.port, &platform::IByteStream::errorOccurred, this,
            [this](platform::IByteStream::Error error, const QString &) { onPortError(error); });
}

DownloadEngine::~DownloadEngine()
{
    m_env.port->disconnect(this);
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

void DownloadEngine::setRecordButtonsEnabled(bool enabled)
{
    observer().buttonEnabled(DownloadButton::Save, enabled);
    observer().buttonEnabled(DownloadButton::Clock, enabled);
    observer().buttonEnabled(DownloadButton::Delete, enabled);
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

void DownloadEngine::sendDownloadCommand(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_search.HidLinkActive) {
        if (m_bridge.write)
            m_bridge.write(bytes);
        return;
    }
    if (m_env.port->write(bytes))
        m_bytesSent += bytes.size();
}

void DownloadEngine::onPortBytes(const QByteArray &bytes)
{
    Entry entry(*this);
    // While the bridge carries the link the serial port is not listened to.
    if (m_search.HidLinkActive)
        return;
    receive(bytes);
}

void DownloadEngine::feedBridge(const QByteArray &bytes)
{
    Entry entry(*this);
    receive(bytes);
}

void DownloadEngine::bridgeLinked()
{
    m_search.HidLinkActive = true;
    m_run.DownloadState = StateConnect;
}

void DownloadEngine::onPortError(platform::IByteStream::Error error)
{
    Entry entry(*this);
    if (error == platform::IByteStream::Error::Line)
        post(m_env.texts.comErr);
}

void DownloadEngine::closePort()
{
    m_env.port->close();
}

bool DownloadEngine::openPort()
{
    return m_env.port->open();
}

QString DownloadEngine::devicePathOf(int portNumber) const
{
    for (const auto &entry : m_ports) {
        if (entry.number == portNumber)
            return entry.devicePath;
    }
    return QString();
}

void DownloadEngine::configure(int portNumber, qint32 baud)
{
    if (baud > 0)
        m_portBaud = baud;
    if (m_env.configurePort)
        m_env.configurePort(devicePathOf(portNumber), m_portBaud);
}

void DownloadEngine::emptyReceive()
{
    m_assembly.clear();
    m_ring.reset();
}

// ------------------------------------------------------------------ starts

void DownloadEngine::startSearch()
{
    Entry entry(*this);
    resetRun();
    if (m_ports.isEmpty()) {
        // Lets the device-type window's time-out fire.
        m_search.SearchRounds = 1;
    } else {
        selectSearchIndex(int(m_ports.size()) - 1);
    }
    beginSearchTicks();
}

void DownloadEngine::startOnKnownPort(int port, qint32 baud)
{
    Entry entry(*this);
    resetRun();
    m_search.ConnectedPort = port;
    m_search.ConnectedBaud = baud;
    m_search.SearchPort = port;
    if (baud > 0)
        m_portBaud = baud;
    beginSearchTicks();
}

// Nothing of an earlier run is kept; the port list is read again.
void DownloadEngine::resetRun()
{
    stop();
    m_run = DownloadRunState();
    m_search = PortSearchState();
    m_slots.clear();
    m_ring.clear();
    m_assembly.clear();
    rebuildPortList();
}

// The clock and delete buttons stay hidden until the device's answers show
// that it has them.
void DownloadEngine::beginSearchTicks()
{
    notify([this] {
        observer().buttonVisible(DownloadButton::Clock, false);
        observer().buttonEnabled(DownloadButton::Clock, false);
        observer().buttonVisible(DownloadButton::Delete, false);
        observer().buttonEnabled(DownloadButton::Delete, false);
    });
    startTimer(Timer_Search);
}

void DownloadEngine::stop()
{
    Entry entry(*this);
    for (auto &timer : m_timers)
        timer->stop();
    m_stepTimer->stop();
    m_steps.clear();
    closePort();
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
    m_assembly.clear();
    m_ring.reset();
    m_run.AwaitingReply = false;
    stopTimer(Timer_ReadData);
    startTimer(Timer_readPrc);
}

void DownloadEngine::readClock()
{
    Entry entry(*this);
    m_run.AwaitingReply = false;
    notify([this] { setRecordButtonsEnabled(false); });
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
    notify([this] { observer().busyCursor(true); });
}

void DownloadEngine::cancelClock()
{
    Entry entry(*this);
    notify([this] { setRecordButtonsEnabled(true); });
}

void DownloadEngine::eraseDevice()
{
    Entry entry(*this);
    m_search.DeleteAllRequested = true;
    m_run.DeleteChecked = true;
    m_run.AwaitingReply = false;
    startTimer(Timer_del);
    notify([this] { observer().busyCursor(true); });
}

// ------------------------------------------------------------------ timers

void DownloadEngine::onTimer(TimerId id)
{
    Entry entry(*this);
    switch (id) {
    case Timer_Search: timerSearch(); break;
    case Timer_chkTime:
    case Timer_chkDel: timerProbe(id); break;
    case Timer_RcdCount: timerRecordCount(); break;
    case Timer_RT: timerRT(); break;
    case Timer_ReadData: timerReadData(); break;
    case Timer_readPrc:
        stopTimer(Timer_ReadData);
        requestNextRecordData();
        break;
    case Timer_del: timerRequest(id, StateAskDelete, DownloadCommand::askDelete(), kShortGiveUp); break;
    case Timer_Delfd: timerRequest(id, StateDeleteAll, DownloadCommand::deleteAll(), kDeleteAllGiveUp); break;
    case Timer_setDate: timerRequest(id, StateSetDate, m_setDateFrame, kShortGiveUp); break;
    case Timer_setTime: timerRequest(id, StateSetTime, m_setTimeFrame, kShortGiveUp); break;
    case Timer_time: timerTime(); break;
    case Timer_viTime: {
        const bool visible = m_run.DeviceHasClock;
        notify([this, visible] { observer().buttonVisible(DownloadButton::Clock, visible); });
        break;
    }
    case Timer_viDel: {
        const bool visible = m_run.DeviceAllowsDelete;
        notify([this, visible] { observer().buttonVisible(DownloadButton::Delete, visible); });
        break;
    }
    case Timer_noDataVi: notify([this] { observer().noDataPanelShown(); }); break;
    case TimerCount: break;
    }
}

// The clock and delete probes: asked on the first and second tick, given up
// on the third, after which the search reconnects and the run goes on.
void DownloadEngine::timerProbe(TimerId id)
{
    ++m_probeTicks;
    const bool clock = id == Timer_chkTime;
    if (m_probeTicks <= 2) {
        if (clock)
            askClock();
        else
            askShort(StateAskDelete, DownloadCommand::askDelete(), 10);
        return;
    }
    if (clock)
        m_run.ClockChecked = true;
    stopTimer(id);
    const DownloadButton button = clock ? DownloadButton::Clock : DownloadButton::Delete;
    notify([this, button] { observer().buttonEnabled(button, false); });
    startTimer(Timer_Search);
}

void DownloadEngine::timerRecordCount()
{
    if (!m_run.AwaitingReply) {
        m_run.DownloadState = StateRecordCount;
        m_assembly.clear();
        m_run.ReplyTicks = 0;
        m_run.AwaitingReply = true;
        sendDownloadCommand(DownloadCommand::recordCount());
        return;
    }
    if (++m_run.ReplyTicks > kCountGiveUp) {
        stopTimer(Timer_RT);
        stopTimer(Timer_ReadData);
        stopTimer(Timer_RcdCount);
        notify([this] { observer().readFinished(false); });
        post(m_env.texts.comErr);
    }
}

void DownloadEngine::timerRT()
{
    if (!m_run.AwaitingReply) {
        if (m_run.CurrentRecordNo >= m_run.DeviceRecordCount)
            return;
        ++m_run.CurrentRecordNo;
        const int position = m_run.CurrentRecordNo;
        const int maximum = m_run.DeviceRecordCount;
        notify([this, position, maximum] { observer().headerProgress(position, maximum); });
        m_run.HeadersComplete = false;
        m_run.DownloadState = StateRecordHeader;
        // An answer that came late for the previous record must not be
        // taken for this one.
        emptyReceive();
        m_run.ReplyTicks = 0;
        m_run.AwaitingReply = true;
        sendDownloadCommand(DownloadCommand::recordHeader(m_run.CurrentRecordNo));
        return;
    }
    ++m_run.ReplyTicks;
    if (m_run.ReplyTicks == kHeaderResend) {
        sendDownloadCommand(DownloadCommand::recordHeader(m_run.CurrentRecordNo));
    } else if (m_run.ReplyTicks > kHeaderGiveUp) {
        stopTimer(Timer_RT);
        stopTimer(Timer_ReadData);
        m_run.LinkError = true;
        post(m_env.texts.comErr);
        notify([this] { observer().busyCursor(false); });
    }
}

// Counts only the ticks in which no byte of the answer came: a large record
// at a low rate takes longer than the resend time while it streams in.
void DownloadEngine::timerReadData()
{
    if (!m_run.AwaitingReply)
        return;
    if (m_dataArrived) {
        m_dataArrived = false;
        return;
    }
    ++m_run.ReplyTicks;
    if (m_run.ReplyTicks == kDataResend) {
        resendRecordDataRequest();
    } else if (m_run.ReplyTicks > kDataGiveUp) {
        stopTimer(Timer_ReadData);
        stopTimer(Timer_RT);
        m_run.LinkError = true;
        m_run.AwaitingReply = false;
        m_run.DownloadState = StateIdle;
        m_run.ReadCursor = 0;
        notify([this] { observer().readFinished(false); });
        post(m_env.texts.comErr);
        notify([this] {
            observer().busyCursor(false);
            observer().closeRequested();
        });
    }
}

void DownloadEngine::timerRequest(TimerId id, int state, const QByteArray &command, int limit)
{
    if (!m_run.AwaitingReply) {
        emptyReceive();
        askShort(state, command, 10);
        return;
    }
    if (++m_run.ReplyTicks > limit) {
        stopTimer(id);
        if (id == Timer_Delfd)
            stopTimer(Timer_del);
        m_run.AwaitingReply = false;
        notify([this] { observer().busyCursor(false); });
        post(m_env.texts.comErr);
    }
}

void DownloadEngine::timerTime()
{
    if (!m_run.AwaitingReply) {
        askClock();
        return;
    }
    if (++m_run.ReplyTicks < kClockGiveUp)
        return;
    stopTimer(Timer_time);
    if (!m_run.ClockChecked) {
        notify([this] { observer().buttonVisible(DownloadButton::Clock, false); });
        m_run.ClockChecked = true;
        reconnect();
    } else {
        m_run.AwaitingReply = false;
        post(m_env.texts.comErr);
        notify([this] { observer().busyCursor(false); });
    }
}

// A request whose answer is a short fixed-size frame gathered in the
// collector.
void DownloadEngine::askShort(int state, const QByteArray &command, int answerSize)
{
    m_run.DownloadState = state;
    m_collector.clear();
    m_collectorSize = answerSize;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = true;
    sendDownloadCommand(command);
}

void DownloadEngine::askClock()
{
    askShort(StateReadClock, DownloadCommand::readClock(), 20);
}

void DownloadEngine::requestNextRecordData()
{
    if (m_run.AwaitingReply || !m_run.HeadersComplete || m_run.ReadCursor >= m_readList.size())
        return;
    stopTimer(Timer_ReadData);
    m_run.CurrentRecordNo = uint16_t(m_readList[m_run.ReadCursor]);
    ++m_run.ReadCursor;
    const int k = m_run.CurrentRecordNo;
    m_run.SampleWidth = m_slots.sampleWidth(k);
    m_run.DownloadState = StateRecordData;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = true;
    m_dataBuffer.clear();
    m_dataArrived = false;
    // Room for the whole announced answer and a bufferful of noise before it.
    const int samples = m_slots.byteCount(k) / m_run.SampleWidth;
    m_dataLimit = samples * m_run.SampleWidth + kDataAnswerOverhead + RxAssemblyLimit;
    emptyReceive();
    sendDownloadCommand(DownloadCommand::recordData(m_run.CurrentRecordNo));
    startTimer(Timer_ReadData);
}

void DownloadEngine::resendRecordDataRequest()
{
    m_run.DownloadState = StateRecordData;
    m_dataBuffer.clear();
    m_assembly.clear();
    sendDownloadCommand(DownloadCommand::recordData(m_run.CurrentRecordNo));
}

void DownloadEngine::reconnect()
{
    m_run.DownloadState = StateConnect;
    emptyReceive();
    sendDownloadCommand(DownloadCommand::connect());
}

} // namespace tl::download
