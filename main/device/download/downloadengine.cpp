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

QString timeText(const QString &formatDate, TDateTime t)
{
    return formatDateTime(formatDate + QStringLiteral(" HH:MM:SS"), t);
}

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
    , m_line(*m_env.scheduler, *m_env.port, m_env.bridge)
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
    m_line.parse = [this] { parseDownloadReply(); };
    m_line.bridgeLinked = [this] { onBridgeLinked(); };
    m_line.lineError = [this](platform::IByteStream::Error error) {
        Entry entry(*this);
        qCWarning(lcDownload) << "line error" << int(error);
        if (error == platform::IByteStream::Error::Line)
            post(m_env.texts.comErr);
    };
}

DownloadEngine::~DownloadEngine() = default;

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

// The bridge carries the link from its first bytes on.
void DownloadEngine::onBridgeLinked()
{
    Entry entry(*this);
    search().HidLinkActive = true;
    m_search.cancelSteps();
    listenForConnect();
}

// -------------------------------------------------------------- port search

void DownloadEngine::listenForConnect()
{
    m_run.DownloadState = StateConnect;
    m_line.beginConnects();
}

void DownloadEngine::sendConnect()
{
    m_line.sendConnect(DownloadCommand::connect());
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
    m_line.reset();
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
    m_line.empty();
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
        if (m_line.settling())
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
        if (row.ask && !m_line.settling())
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
        if (m_run.DownloadState == StateRecordData) {
            m_dataBuffer.clear();
            m_line.assembly().clear();
        }
        m_line.resend();
    } else if (m_run.ReplyTicks >= row.giveUpTick) {
        qCInfo(lcDownload) << "request" << m_line.request().toHex(' ') << "given up after" << m_line.sends()
                           << "sends";
        stopTimer(row.id);
        m_run.AwaitingReply = false;
        (this->*row.giveUp)();
    }
}

void DownloadEngine::answered()
{
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    m_line.answered();
}

void DownloadEngine::beginRequest(int state, const QByteArray &command)
{
    m_run.DownloadState = state;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = true;
    m_line.begin(command);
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
    m_line.empty();
    listenForConnect();
    sendConnect();
}

// ------------------------------------------------------------------ answers

void DownloadEngine::parseDownloadReply()
{
    while (m_line.ring().available() > 0) {
        m_line.assembly().fillFrom(m_line.ring());
        switch (m_run.DownloadState) {
        case StateConnect: parseConnect(); break;
        case StateRecordCount: parseRecordCount(); break;
        case StateRecordHeader: parseRecordHeader(); break;
        case StateRecordData: parseRecordData(); break;
        case StateAskDelete:
        case StateDeleteAll:
        case StateSetDate:
        case StateSetTime: parseShortAnswer(); break;
        case StateReadClock: parseClock(); break;
        default: break;
        }
    }
}

void DownloadEngine::parseConnect()
{
    if (m_line.assembly().size() < kAckSize)
        return;
    if (findPattern(m_line.assembly().bytes(), downloadAck()) < 0)
        return;
    m_line.assembly().clear();
    // The rest of the burst is not sent, and its Acks that are on their way
    // are waited out before the next request.
    m_search.cancelSteps();
    m_line.connectAnswered();
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    m_run.DownloadState = StateIdle;
    stopTimer(Timer_Search);
    const bool first = !search().DeviceAnswered;
    search().DeviceAnswered = true;
    if (first)
        notify([this] { observer().deviceAnswered(); });
    if (!search().HidLinkActive) {
        // The device is on this port: the bridge search ends.
        if (first && m_env.bridge)
            m_env.bridge->close();
        m_search.answeredOnPort();
        const int port = search().ConnectedPort;
        const qint32 baud = m_search.portBaud();
        const TDateTime at = m_env.now();
        notify([this, port, baud, at] { observer().portAnswered(port, baud, at); });
    }
    if (!m_run.ClockChecked) {
        m_run.ClockChecked = true;
        startTimer(Timer_chkTime);
    } else if (!m_run.DeleteChecked) {
        m_run.DeleteChecked = true;
        startTimer(Timer_chkDel);
    } else if (m_run.DeviceRecordCount < 1) {
        startTimer(Timer_RcdCount);
    }
}

void DownloadEngine::parseRecordCount()
{
    if (!m_run.AwaitingReply || m_line.assembly().size() < kCountAnswerSize)
        return;
    const auto answer = findCountAnswer(m_line.assembly().bytes());
    if (!answer)
        return;
    if (answer->status != 0) {
        // Refused: the request times out.
        m_line.assembly().clear();
        m_run.LinkError = true;
        return;
    }
    answered();
    stopTimer(Timer_RcdCount);
    m_run.DownloadState = StateIdle;
    m_line.assembly().clear();
    m_run.ReportedRecordCount = answer->count;
    m_run.DeviceRecordCount = qMin(answer->count, RecordSlots::kCount);
    if (!search().HidLinkActive) {
        const int port = search().ConnectedPort;
        const int count = answer->count;
        const TDateTime at = m_env.now();
        notify([this, port, count, at] { observer().portCounted(port, count, at); });
    }
    if (answer->count > RecordSlots::kCount && !m_run.RecordLimitShown) {
        m_run.RecordLimitShown = true;
        post(m_env.texts.recordLimit.arg(answer->count));
    }
    if (answer->count == 0) {
        stopTimer(Timer_RT);
        if (!m_run.NoDataShown) {
            post(m_env.texts.noData);
            m_run.NoDataShown = true;
        }
        startTimer(Timer_noDataVi);
        notify([this] { observer().noRecords(); });
        setLinkState(LinkState::Ready);
        return;
    }
    startTimer(Timer_RT);
}

void DownloadEngine::parseRecordHeader()
{
    const QByteArray &data = m_line.assembly().bytes();
    if (!m_run.AwaitingReply || data.size() < kAckSize)
        return;
    for (int i = 0; i + kAckSize <= data.size(); ++i) {
        if (const auto header = decodeHeaderAt(data, i)) {
            listHeader(*header);
            m_line.assembly().consume(i + kHeaderAnswerSize);
        } else if (data.mid(i, kAckSize) == downloadNak()) {
            // A refused header: the record gets no row.
            m_line.assembly().consume(i + kAckSize);
        } else {
            continue;
        }
        answered();
        if (m_run.CurrentRecordNo >= m_run.DeviceRecordCount)
            finishListing();
        return;
    }
}

// The header is kept beside the slot; the slot's record is allocated when
// its data is read.
void DownloadEngine::listHeader(const RecordHeader &header)
{
    const int k = m_run.CurrentRecordNo;
    if (!RecordSlots::isValidSlot(k))
        return;
    ListedRecord listed;
    listed.JH_time = header.startTime;
    listed.speed = header.speed;
    listed.mode = header.mode;
    listed.Datacnt = qMin(header.announcedSamples(), int(records::TSpO2RecordFile::kMaxSamples));
    listed.End_time = listed.JH_time + (listed.Datacnt - 1) * double(listed.speed) / 86400.0;
    m_slots.setHeader(k, listed);
    m_slots.setByteCount(k, header.byteCount);
    m_slots.setSampleWidth(k, header.sampleWidth);
    m_run.SampleWidth = header.sampleWidth;

    RecordListRow row;
    row.recordNo = k;
    row.dateValid = header.dateValid;
    row.startText = header.dateValid ? timeText(m_env.texts.FormatDate, listed.JH_time)
                                     : QStringLiteral("Error:") + header.dateDigitsText();
    row.endText = timeText(m_env.texts.FormatDate, listed.End_time);
    row.modeText = m_env.texts.ModeNames[listed.mode - 1];
    row.speedText = QString::number(listed.speed) + QChar(' ') + m_env.texts.strSec;
    notify([this, row] { observer().recordListed(row); });
}

void DownloadEngine::finishListing()
{
    stopTimer(Timer_ReadData);
    stopTimer(Timer_RT);
    m_run.HeadersComplete = true;
    m_run.DownloadState = StateIdle;
    notify([this] { observer().listingFinished(); });
    setLinkState(LinkState::Ready);
}

void DownloadEngine::parseRecordData()
{
    if (!m_run.AwaitingReply)
        return;
    const int room = m_dataLimit - int(m_dataBuffer.size());
    if (room > 0 && !m_line.assembly().isEmpty()) {
        m_dataBuffer.append(m_line.assembly().takeFront(room));
        m_dataArrived = true;
    }
    const int k = m_run.CurrentRecordNo;
    const int width = m_slots.sampleWidth(k);
    const int announced = m_slots.byteCount(k) / width;
    const int needed = announced * width + kDataAnswerOverhead;
    if (m_dataBuffer.size() < needed)
        return;
    static const QByteArray lead("\x55\xAA\x04", 3);
    const int found = findPattern(m_dataBuffer, lead);
    if (found < 0 || m_dataBuffer.size() - found < needed)
        return;

    answered();
    if (RecordSlots::isValidSlot(k)) {
        auto &slot = m_slots.at(k);
        const int count = qMin(announced, int(records::TSpO2RecordFile::kMaxSamples));
        const auto *p = reinterpret_cast<const uint8_t *>(m_dataBuffer.constData()) + found + 3;
        for (int i = 0; i < count; ++i, p += width) {
            const Sample s = decodeSample(p, width);
            slot.spo2[size_t(i)] = s.spo2;
            slot.pr[size_t(i)] = s.pr;
        }
    }
    m_run.DownloadState = StateIdle;
    m_dataBuffer.clear();
    m_line.empty();
    const int position = m_run.ReadCursor;
    const int maximum = int(m_readList.size());
    notify([this, k, position, maximum] { observer().recordRead(k, position, maximum); });
    stopTimer(Timer_ReadData);
    if (m_run.ReadCursor < m_readList.size()) {
        startTimer(Timer_readPrc);
        return;
    }
    m_run.CurrentRecordNo = 0;
    m_run.ReadCursor = 0;
    notify([this] { observer().readFinished(true); });
    setLinkState(LinkState::Ready);
}

void DownloadEngine::parseShortAnswer()
{
    if (!m_run.AwaitingReply)
        return;
    const int take = m_collectorSize - int(m_line.collector().size());
    if (take > 0)
        m_line.collector().append(m_line.assembly().takeFront(take));
    if (m_line.collector().size() < kAckSize)
        return;
    const int answer = findShortAnswer(m_line.collector());
    if (answer < 0) {
        if (m_line.collector().size() >= m_collectorSize)
            m_line.collector().clear();
        return;
    }
    const bool ack = answer == 0;
    const int state = m_run.DownloadState;
    answered();
    m_run.DownloadState = StateIdle;
    m_line.empty();
    switch (state) {
    case StateAskDelete: {
        stopTimer(Timer_del);
        stopTimer(Timer_chkDel);
        m_run.DeviceAllowsDelete = ack;
        startTimer(Timer_viDel);
        const bool erase = search().DeleteAllRequested;
        search().DeleteAllRequested = false;
        if (ack && erase) {
            startTimer(Timer_Delfd);
            break;
        }
        if (erase)
            setLinkState(LinkState::Ready);
        m_run.DeleteChecked = true;
        reconnect();
        break;
    }
    case StateDeleteAll:
        stopTimer(Timer_Delfd);
        if (!ack) {
            setLinkState(LinkState::Failed);
            post(m_env.texts.comErr);
        } else {
            setLinkState(LinkState::Ready);
            post(m_env.texts.lblDelOk);
            notify([this] { observer().deviceErased(); });
        }
        break;
    case StateSetDate:
    case StateSetTime:
        stopTimer(state == StateSetDate ? Timer_setDate : Timer_setTime);
        if (!ack) {
            // The device refused the setting.
            notify([this] { observer().clockAnswered({ClockEvent::Kind::Refused, 0, QString()}); });
            setLinkState(LinkState::Failed);
            post(m_env.texts.comErr);
        } else if (state == StateSetDate) {
            startTimer(Timer_setTime);
        } else {
            notify([this] { observer().clockAnswered({ClockEvent::Kind::Set, 0, QString()}); });
            setLinkState(LinkState::Ready);
            post(m_env.texts.lblTimeSet);
        }
        break;
    default: break;
    }
}

void DownloadEngine::parseClock()
{
    if (!m_run.AwaitingReply)
        return;
    const int take = m_collectorSize - int(m_line.collector().size());
    if (take > 0)
        m_line.collector().append(m_line.assembly().takeFront(take));
    const bool asked = isTimerActive(Timer_time);
    if (findPattern(m_line.collector(), downloadNak()) >= 0) {
        // No clock on this device.
        answered();
        m_run.ClockChecked = true;
        stopTimer(Timer_time);
        stopTimer(Timer_chkTime);
        m_run.DeviceHasClock = false;
        startTimer(Timer_viTime);
        if (asked)
            setLinkState(LinkState::Ready);
        reconnect();
        return;
    }
    if (m_line.collector().size() <= 12)
        return;
    const auto clock = findClockAnswer(m_line.collector());
    if (!clock) {
        // A full collector without an answer starts again.
        if (m_line.collector().size() >= m_collectorSize)
            m_line.collector().clear();
        return;
    }
    answered();
    stopTimer(Timer_time);
    stopTimer(Timer_chkTime);
    m_run.DeviceHasClock = true;
    startTimer(Timer_viTime);
    if (clock->valid) {
        m_run.DeviceClockTime = clock->time;
        const ClockEvent shown{ClockEvent::Kind::Read, clock->time, timeText(m_env.texts.FormatDate, clock->time)};
        notify([this, shown] { observer().clockAnswered(shown); });
    }
    m_run.ClockChecked = true;
    reconnect();
    if (asked)
        setLinkState(LinkState::Ready);
}

} // namespace tl::download
