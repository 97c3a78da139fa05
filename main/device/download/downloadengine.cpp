/*
 * Runs the download dialogue with the device as a state machine driven by timers from a table and
 * by answer frames from the request line. A tick of a request timer sends a request when none is
 * awaited; beginRequest records the state and starts the wait, and the answer comes back through
 * onAnswer, which picks its handler by that same state. The handler then starts the timer of the
 * next step or ends the run, while a row's give-up routine takes over when the ticks run out.
 * Entry points open a NoteQueue scope, so the observer calls they queue run once the engine's own
 * state is settled.
 */
#include "device/download/downloadengine.h"

#include "device/download/downloadlog.h"
#include "device/download/recordlist.h"

#include <tl/dateformat.h>

namespace tl::download {

// One row of the timer table. A request timer sends its request on a tick
// while none awaits an answer, counts the ticks after it, resends once at
// `resendTick` and gives up at `giveUpTick`.
struct DownloadEngine::TimerRow {
    TimerId id;
    int interval; // ms
    bool singleShot;
    int resendTick;      // 0: never resent
    int giveUpTick;      // 0: not a request timer
    bool quietTicksOnly; // a tick in which bytes came does not count
    // Null for Timer_ReadData: requestNextRecordData sends its requests, and its ticks do nothing
    // while no answer is awaited.
    void (*ask)(DownloadEngine &);
    // Called once the timer is stopped and the wait is cleared, so it may begin another request.
    void (*giveUp)(DownloadEngine &);
};

// The row is found by position, so the rows must stand in the order of the TimerId values. Times
// are ticks multiplied by the interval: Timer_RT resends after 8 x 60 = 480 ms and gives up after
// 81 x 60 = 4,860 ms. The lambdas capture nothing, which lets them convert to the plain function
// pointers of the row.
const DownloadEngine::TimerRow &DownloadEngine::timerRow(TimerId id)
{
    using E = DownloadEngine;
    // clang-format off
    static constexpr TimerRow kTable[TimerCount] = {
        // id              ms    once   resend give-up quiet  first send              give-up
        {E::Timer_Search,   400, false, 0,     0,      false, nullptr,                nullptr},
        {E::Timer_chkTime,  100, false, 1,     2,      false, [](E &e) { e.m_settings.askProbeClock(); },      [](E &e) { e.m_settings.probeClockGaveUp(); }},
        {E::Timer_chkDel,   100, false, 1,     2,      false, [](E &e) { e.m_settings.askProbeDelete(); },     [](E &e) { e.m_settings.probeDeleteGaveUp(); }},
        {E::Timer_RcdCount,  70, false, 0,     51,     false, [](E &e) { e.askRecordCount(); },     [](E &e) { e.countGaveUp(); }},
        {E::Timer_RT,        60, false, 8,     81,     false, [](E &e) { e.askNextHeader(); },      [](E &e) { e.headerGaveUp(); }},
        {E::Timer_ReadData, 1000, false, 4,    11,     true,  nullptr,                [](E &e) { e.dataGaveUp(); }},
        {E::Timer_readPrc,   50, true,  0,     0,      false, nullptr,                nullptr},
        {E::Timer_del,      100, false, 0,     31,     false, [](E &e) { e.m_settings.askDelete(); },          [](E &e) { e.m_settings.shortGaveUp(); }},
        {E::Timer_Delfd,    100, false, 0,     51,     false, [](E &e) { e.m_settings.askDeleteAll(); },       [](E &e) { e.m_settings.deleteAllGaveUp(); }},
        {E::Timer_setDate,  100, false, 0,     31,     false, [](E &e) { e.m_settings.askSetDate(); },         [](E &e) { e.m_settings.shortGaveUp(); }},
        {E::Timer_setTime,  100, false, 0,     31,     false, [](E &e) { e.m_settings.askSetTime(); },         [](E &e) { e.m_settings.shortGaveUp(); }},
        {E::Timer_time,     100, false, 0,     30,     false, [](E &e) { e.m_settings.askClock(); },           [](E &e) { e.m_settings.clockGaveUp(); }},
        {E::Timer_viTime,   500, true,  0,     0,      false, nullptr,                nullptr},
        {E::Timer_viDel,    500, true,  0,     0,      false, nullptr,                nullptr},
        {E::Timer_noDataVi, 1000, true, 0,     0,      false, nullptr,                nullptr},
    };
    // clang-format on
    return kTable[id];
}

// m_line and m_search are built from pointers held in m_env, so m_env must stay declared before
// both in the class: members are initialised in the order of their declaration, not in the order
// written here.
DownloadEngine::DownloadEngine(DownloadEnvironment env, QObject *parent)
    : QObject(parent), m_env(std::move(env)), m_line(*m_env.scheduler, *m_env.port, m_env.bridge),
      m_search({m_env.scheduler, m_env.port, m_env.configurePort, m_env.listPorts, m_env.devIniPort, m_env.awaitPorts},
               *this)
{
    // A null bridge is allowed; resetRun, stop and connectAnswered test for it.
    Q_ASSERT(m_env.scheduler && m_env.port && m_env.observer);
    // A caller may supply its own clock. With the fallback in place, later code can call m_env.now
    // without testing it.
    if (!m_env.now)
        m_env.now = [] { return tl::now(); };
    for (int id = 0; id < TimerCount; ++id) {
        const TimerRow &row = timerRow(TimerId(id));
        auto &timer = m_timers[row.id];
        // The id is captured by value, since the locals of the loop no longer exist when the timer
        // fires.
        timer = m_env.scheduler->createTimer([this, id = row.id] { onTimer(id); });
        timer->setInterval(row.interval);
        timer->setSingleShot(row.singleShot);
    }
    m_line.answer = [this](const AnswerFrame &frame) { onAnswer(frame); };
    m_line.bytesArrived = [this] {
        // Bytes that come in other states do not mark the tick as busy. requestTick reads this
        // flag and clears it.
        if (m_run.DownloadState == StateRecordData)
            m_dataArrived = true;
    };
    m_line.bridgeLinked = [this] { onBridgeLinked(); };
    m_line.lineError = [this](platform::IByteStream::Error error) {
        NoteQueue::Scope entry(m_notes);
        qCWarning(lcDownload) << "line error" << int(error);
        // Other kinds of error are logged but bring up no message.
        if (error == platform::IByteStream::Error::Line)
            post(m_env.texts.comErr);
    };
}

DownloadEngine::~DownloadEngine() = default;

bool DownloadEngine::isTimerActive(TimerId id) const { return m_timers[id]->isActive(); }

void DownloadEngine::startTimer(TimerId id) { m_timers[id]->start(); }

void DownloadEngine::stopTimer(TimerId id) { m_timers[id]->stop(); }

// The call runs later, so callers copy the values they report into the lambda; the fields may have
// moved on by then.
void DownloadEngine::notify(std::function<void()> call) { m_notes.push(std::move(call)); }

void DownloadEngine::setLinkState(LinkState state)
{
    notify([this, state] { observer().linkStateChanged(state); });
}

void DownloadEngine::post(const QString &text)
{
    const QString caption = m_env.texts.sysInfo;
    notify([this, text, caption] { observer().message(text, caption); });
}

// The bridge carries the link from its first bytes on.
void DownloadEngine::onBridgeLinked()
{
    NoteQueue::Scope entry(m_notes);
    // Set before listenForConnect, which keeps what the line already holds when the bridge carries
    // the link.
    search().HidLinkActive = true;
    m_search.cancelSteps();
    listenForConnect();
}

// -------------------------------------------------------------- port search

// The search opens the port anew for each burst (another port or rate, or
// the known port again): what was on its way before is lost with the
// close, and nothing said before can be an answer. The bridge stays open.
void DownloadEngine::listenForConnect()
{
    if (!search().HidLinkActive)
        m_line.forget();
    listenForReconnect();
}

// Split from listenForConnect because reconnect needs it without forgetting the line. The interval
// handed over is that of the search timer, 400 ms, so a change to its row changes both.
void DownloadEngine::listenForReconnect()
{
    m_run.DownloadState = StateConnect;
    m_line.beginConnects(timerRow(Timer_Search).interval);
}

void DownloadEngine::sendConnect() { m_line.sendConnect(DownloadCommand::connect()); }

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
    // resetRun has to come first, because it resets the port search and would wipe the port chosen
    // next. The ticks start last, so the first one comes 400 ms after the search has begun.
    NoteQueue::Scope entry(m_notes);
    resetRun();
    m_search.beginAtHighestPort();
    beginSearchTicks();
}

void DownloadEngine::startOnKnownPort(int port, qint32 baud)
{
    NoteQueue::Scope entry(m_notes);
    resetRun();
    m_search.beginOnKnownPort(port, baud);
    beginSearchTicks();
}

// Nothing of an earlier run is kept; the port list is read again.
void DownloadEngine::resetRun()
{
    // stop goes first: it halts the timers, detaches the line and closes both streams before the
    // state is replaced. The bridge it closed is opened again at the end, for the new search.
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

// The streams stay shared with the port test and the set-up window: the
// engine stops listening to them until its next run.
void DownloadEngine::stop()
{
    NoteQueue::Scope entry(m_notes);
    // Timers, search steps and line are silenced before the streams are closed. HeadersComplete is
    // left as it is, so after a finished listing it is the listening test in readRecords that
    // refuses to read from a stopped run.
    for (auto &timer : m_timers)
        timer->stop();
    m_search.cancelSteps();
    m_line.detach();
    m_run.AwaitingReply = false;
    m_run.DownloadState = StateIdle;
    m_env.port->close();
    if (m_env.bridge && m_env.bridge->isOpen())
        m_env.bridge->close();
}

// ------------------------------------------------------------- user steps

void DownloadEngine::readRecords(const QList<int> &recordNumbers)
{
    NoteQueue::Scope entry(m_notes);
    if (!m_run.HeadersComplete || !m_line.listening()) {
        // The listing did not end (it gave up, or the run was stopped):
        // there is nothing to read from.
        notify([this] { observer().readFinished(false); });
        return;
    }
    m_readList.clear();
    // Numbers outside the slots are dropped without a report. The others keep the caller's order,
    // which becomes the order of reading, and a number given twice is read twice.
    for (int n : recordNumbers) {
        if (RecordSlots::isValidSlot(n))
            m_readList.append(n);
    }
    if (!m_readList.isEmpty())
        m_run.CurrentRecordNo = uint16_t(m_readList.last());
    // The cursor is the index of the next entry to request. AwaitingReply is cleared below because
    // requestNextRecordData returns at once while it is set.
    m_run.ReadCursor = 0;
    m_run.LinkError = false;
    m_run.AwaitingReply = false;
    stopTimer(Timer_ReadData);
    // The first request goes out from the 50 ms timer, by the same path as those for later
    // records.
    startTimer(Timer_readPrc);
    setLinkState(LinkState::Working);
}

void DownloadEngine::readClock()
{
    NoteQueue::Scope entry(m_notes);
    m_settings.readClock();
}

void DownloadEngine::setClock(TDateTime date, TDateTime time)
{
    NoteQueue::Scope entry(m_notes);
    m_settings.setClock(date, time);
}

void DownloadEngine::cancelClock()
{
    NoteQueue::Scope entry(m_notes);
    setLinkState(LinkState::Ready);
}

void DownloadEngine::eraseDevice()
{
    NoteQueue::Scope entry(m_notes);
    m_settings.eraseDevice();
}

// ------------------------------------------------------------------ timers

void DownloadEngine::onTimer(TimerId id)
{
    NoteQueue::Scope entry(m_notes);
    const TimerRow &row = timerRow(id);
    // A row with a give-up tick is a request timer and ends here; the switch below handles the
    // others.
    if (row.giveUpTick > 0) {
        requestTick(row);
        return;
    }
    switch (id) {
    case Timer_Search:
        m_search.tick();
        break;
    case Timer_readPrc:
        // The data ticks rest between two records. While the line is still settling, this
        // single-shot timer starts itself again, so the next request is put off in steps of 50 ms.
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
    case Timer_noDataVi:
        notify([this] { observer().noDataPanelDue(); });
        break;
    default:
        break;
    }
}

void DownloadEngine::requestTick(const TimerRow &row)
{
    // The tick that sends is tick 0, and counting begins with the next. Timer_chkTime, with ticks
    // 1 and 2 at 100 ms, thus resends 100 ms after the first send and gives up after 200 ms. While
    // the line settles nothing is sent, and the next tick tries again.
    if (!m_run.AwaitingReply) {
        if (row.ask && !m_line.settling())
            row.ask(*this);
        return;
    }
    if (row.quietTicksOnly && m_dataArrived) {
        // A large record at a low rate takes longer than the resend time
        // while it streams in.
        m_dataArrived = false;
        return;
    }
    ++m_run.ReplyTicks;
    // The equality makes the resend happen once. It does not reset ReplyTicks, so the give-up time
    // runs from the first send and not from the second.
    if (m_run.ReplyTicks == row.resendTick) {
        // What came of the first send stays: its answer may be on its way.
        m_line.resend();
    } else if (m_run.ReplyTicks >= row.giveUpTick) {
        qCInfo(lcDownload) << "request" << m_line.request().toHex(' ') << "given up after" << m_line.sends() << "sends";
        // The timer and the wait are cleared before the give-up routine is called. Done
        // afterwards, this would undo any request or timer the routine had just started.
        stopTimer(row.id);
        m_run.AwaitingReply = false;
        row.giveUp(*this);
    }
}

void DownloadEngine::answered()
{
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
}

// State and command must belong together, because the state alone later decides which handler
// takes the answer and how long it may take. For record data, CurrentRecordNo must be set before
// the call, since expectationOf looks up the byte count by it.
void DownloadEngine::beginRequest(int state, const QByteArray &command)
{
    m_run.DownloadState = state;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = true;
    m_line.begin(command, expectationOf(state), answerWindowMs(state));
}

AnswerExpectation DownloadEngine::expectationOf(int state) const
{
    switch (state) {
    case StateRecordCount:
        return {AnswerForm::Count, 0};
    case StateRecordHeader:
        return {AnswerForm::Header, 0};
    case StateRecordData:
        // The expected length was stored by listHeader, so this relies on the record's header
        // having been listed first.
        return {AnswerForm::Data, m_slots.byteCount(m_run.CurrentRecordNo)};
    case StateReadClock:
        return {AnswerForm::Clock, 0};
    default:
        return {AnswerForm::Short, 0};
    }
}

// How long after its last send a request may still be answered: the time
// its timer waits before giving up.
qint64 DownloadEngine::answerWindowMs(int state) const
{
    // For example, 51 x 70 = 3,570 ms for the count and 11 x 1,000 = 11,000 ms for record data.
    auto span = [](TimerId id) { return qint64(timerRow(id).giveUpTick) * timerRow(id).interval; };
    switch (state) {
    case StateRecordCount:
        return span(Timer_RcdCount);
    case StateRecordHeader:
        return span(Timer_RT);
    case StateRecordData:
        return span(Timer_ReadData);
    case StateAskDelete:
        // One state serves both the probe and the erase itself, told apart by the timer that is
        // running: 31 x 100 = 3,100 ms for Timer_del, 2 x 100 = 200 ms for Timer_chkDel. That
        // timer must therefore still be active when beginRequest is called.
        return isTimerActive(Timer_del) ? span(Timer_del) : span(Timer_chkDel);
    case StateDeleteAll:
        return span(Timer_Delfd);
    case StateSetDate:
        return span(Timer_setDate);
    case StateSetTime:
        return span(Timer_setTime);
    case StateReadClock:
        // The same split as for erasing: 30 x 100 = 3,000 ms for Timer_time, 200 ms for the probe.
        return isTimerActive(Timer_time) ? span(Timer_time) : span(Timer_chkTime);
    default:
        return timerRow(Timer_Search).interval;
    }
}

void DownloadEngine::askRecordCount() { beginRequest(StateRecordCount, DownloadCommand::recordCount()); }

// Called on Timer_RT ticks while no header is awaited, so the headers come one by one. The number
// moves on before the request is sent, so CurrentRecordNo names the record being waited for, and
// headerAnswered files the answer under it. With three records, 1, 2 and 3 are asked for before
// finishListing stops the timer.
void DownloadEngine::askNextHeader()
{
    if (m_run.CurrentRecordNo >= m_run.DeviceRecordCount)
        return;
    ++m_run.CurrentRecordNo;
    const int position = m_run.CurrentRecordNo;
    const int maximum = m_run.DeviceRecordCount;
    notify([this, position, maximum] { observer().headerProgress(position, maximum); });
    // Stays false until finishListing, so readRecords refuses while the listing runs and after it
    // has given up.
    m_run.HeadersComplete = false;
    beginRequest(StateRecordHeader, DownloadCommand::recordHeader(m_run.CurrentRecordNo));
}

void DownloadEngine::requestNextRecordData()
{
    if (m_run.AwaitingReply || !m_run.HeadersComplete || m_run.ReadCursor >= m_readList.size())
        return;
    m_run.CurrentRecordNo = uint16_t(m_readList[m_run.ReadCursor]);
    // Moved on before the answer comes, which lets dataAnswered report the cursor as a position
    // counted from 1.
    ++m_run.ReadCursor;
    const int k = m_run.CurrentRecordNo;
    m_run.SampleWidth = m_slots.sampleWidth(k);
    // Cleared before the send, so bytes of an earlier answer cannot excuse the first quiet tick of
    // this request.
    m_dataArrived = false;
    beginRequest(StateRecordData, DownloadCommand::recordData(m_run.CurrentRecordNo));
    startTimer(Timer_ReadData);
}

// requestTick has already stopped Timer_RcdCount and cleared the wait, so only the other timers
// are dealt with here.
void DownloadEngine::countGaveUp()
{
    stopTimer(Timer_RT);
    stopTimer(Timer_ReadData);
    m_run.DownloadState = StateIdle;
    notify([this] { observer().readFinished(false); });
    setLinkState(LinkState::Failed);
    post(m_env.texts.comErr);
}

// HeadersComplete is still false at this point, so a later readRecords ends at once with
// readFinished(false).
void DownloadEngine::headerGaveUp()
{
    stopTimer(Timer_ReadData);
    m_run.DownloadState = StateIdle;
    m_run.LinkError = true;
    setLinkState(LinkState::Failed);
    post(m_env.texts.comErr);
}

// Unlike the other two give-ups, this one also asks for the window to close, and queues that after
// the message. Records read before the failure stay in their slots.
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

void DownloadEngine::reconnect()
{
    listenForReconnect();
    sendConnect();
}

// ------------------------------------------------------------------ answers

// Only an answer the line attributes to the request now awaited comes here;
// the state decides what it means, and a duplicate of one already taken
// changes nothing.
void DownloadEngine::onAnswer(const AnswerFrame &frame)
{
    NoteQueue::Scope entry(m_notes);
    switch (m_run.DownloadState) {
    case StateConnect:
        if (frame.isAck())
            connectAnswered();
        break;
    case StateRecordCount:
        recordCountAnswered(frame);
        break;
    case StateRecordHeader:
        headerAnswered(frame);
        break;
    case StateRecordData:
        dataAnswered(frame);
        break;
    case StateAskDelete:
    case StateDeleteAll:
    case StateSetDate:
    case StateSetTime:
        m_settings.shortAnswered(frame);
        break;
    case StateReadClock:
        m_settings.clockAnswered(frame);
        break;
    // In StateIdle, among others, the frame is ignored.
    default:
        break;
    }
}

void DownloadEngine::connectAnswered()
{
    // The rest of the burst is not sent, and its Acks that are on their way
    // are waited out before the next request.
    m_search.cancelSteps();
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    m_run.DownloadState = StateIdle;
    stopTimer(Timer_Search);
    // Read before the flag is set. The reconnects within a run end here too, and only the first
    // Ack of the run is announced as the device's answer and closes the bridge search.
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
    // Each connect opens one further step: the first leads to the clock probe, the second to the
    // delete probe, the third to the count. The flags are set before the probe runs, so a failed
    // probe is not repeated at the next connect. Once a count of 1 or more is known, a connect
    // starts nothing here and the headers are not listed again.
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

void DownloadEngine::recordCountAnswered(const AnswerFrame &frame)
{
    if (!m_run.AwaitingReply || frame.form != AnswerForm::Count)
        return;
    const auto answer = findCountAnswer(frame.bytes);
    if (!answer)
        return;
    // AwaitingReply stays set on this path, so Timer_RcdCount ticks on to its limit and
    // countGaveUp reports the failure.
    if (answer->status != 0) {
        // Refused: the request times out.
        m_run.LinkError = true;
        return;
    }
    answered();
    stopTimer(Timer_RcdCount);
    m_run.DownloadState = StateIdle;
    m_run.ReportedRecordCount = answer->count;
    // With 3,001 records on the device this becomes 3,000, while portCounted and the limit message
    // still carry 3,001.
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
        // A connect after a count of 0 leads to another count, so this flag holds the message to
        // one per run. The panel timer and noRecords are repeated each time.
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

void DownloadEngine::headerAnswered(const AnswerFrame &frame)
{
    if (!m_run.AwaitingReply)
        return;
    // A header frame that cannot be decoded still counts as answered: the record gets no row and
    // the listing moves on. A frame that is neither a header nor a Nak leaves the request waiting.
    if (frame.form == AnswerForm::Header) {
        if (const auto header = decodeHeaderAt(frame.bytes, 0))
            listHeader(*header);
    } else if (!frame.isNak()) {
        return;
    }
    // A refused header: the record gets no row.
    answered();
    if (m_run.CurrentRecordNo >= m_run.DeviceRecordCount)
        finishListing();
}

// The header is kept beside the slot; the slot's record is allocated when
// its data is read.
void DownloadEngine::listHeader(const RecordHeader &header)
{
    const int k = m_run.CurrentRecordNo;
    if (!RecordSlots::isValidSlot(k))
        return;
    const ListedRecord listed = listedRecordOf(header);
    m_slots.setHeader(k, listed);
    // Both values are kept for the data request: the byte count tells the line how long the answer
    // is, and the width cuts it into samples. They are stored per record because widths may differ
    // within one run.
    m_slots.setByteCount(k, header.byteCount);
    m_slots.setSampleWidth(k, header.sampleWidth);
    m_run.SampleWidth = header.sampleWidth;
    const RecordListRow row = listRowOf(k, header, listed, m_env.texts);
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

// The frame was framed by this record's byte count and its closing Ack.
void DownloadEngine::dataAnswered(const AnswerFrame &frame)
{
    if (!m_run.AwaitingReply || frame.form != AnswerForm::Data)
        return;
    const int k = m_run.CurrentRecordNo;
    const int width = m_slots.sampleWidth(k);
    // Whole samples only: 7 bytes at a width of 2 give 3, and the stray byte is left out.
    const int announced = m_slots.byteCount(k) / width;
    answered();
    if (RecordSlots::isValidSlot(k))
        decodeSamples(frame.bytes, 3, width, announced, m_slots.at(k));
    m_run.DownloadState = StateIdle;
    const int position = m_run.ReadCursor;
    const int maximum = int(m_readList.size());
    notify([this, k, position, maximum] { observer().recordRead(k, position, maximum); });
    stopTimer(Timer_ReadData);
    // The cursor already stands past the record just read. After the second of three it is 2, so
    // another request follows through Timer_readPrc; after the third it is 3 and the read is
    // complete.
    if (m_run.ReadCursor < m_readList.size()) {
        startTimer(Timer_readPrc);
        return;
    }
    m_run.CurrentRecordNo = 0;
    m_run.ReadCursor = 0;
    notify([this] { observer().readFinished(true); });
    setLinkState(LinkState::Ready);
}

} // namespace tl::download

#include "moc_downloadengine.cpp"
