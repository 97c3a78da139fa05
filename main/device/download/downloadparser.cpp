// ParseDownloadReply: the receive side of the download protocol. Every
// parse takes an answer only while its request awaits one.

#include "device/download/downloadengine.h"

#include "device/download/downloadlog.h"

#include <tl/dateformat.h>

namespace tl::download {

namespace {

QString timeText(const QString &formatDate, TDateTime t)
{
    return formatDateTime(formatDate + QStringLiteral(" HH:MM:SS"), t);
}

} // namespace

// A receive event larger than the ring is fed to it in pieces, each parsed
// before the next, so no complete answer is thrown away.
void DownloadEngine::receive(const QByteArray &bytes)
{
    m_bytesReceived += bytes.size();
    m_lastBytesMs = m_env.scheduler->nowMs();
    qCDebug(lcDownload) << "received" << bytes.size() << "bytes:" << bytes.left(64).toHex(' ');
    for (qsizetype from = 0; from < bytes.size(); from += RxRingSize) {
        const QByteArray piece = bytes.mid(from, RxRingSize);
        // When the piece does not fit behind what the ring still holds, the older bytes are
        // dropped and the piece starts the ring afresh.
        if (!m_ring.append(piece)) {
            m_ring.reset();
            m_ring.append(piece);
        }
        parseDownloadReply();
    }
}

// Moves received bytes from the ring into the assembly and hands them to the parser of the current
// state until the ring is empty. The state is read again on each pass, because a parser that
// completes an answer sets it to idle and later bytes must not be taken for the same request.
void DownloadEngine::parseDownloadReply()
{
    while (m_ring.available() > 0) {
        m_assembly.fillFrom(m_ring);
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

// Takes the Ack of a connect and picks the next step of the start-up sequence. The connect state
// alone admits an answer here, so going idle below keeps the remaining Acks of a burst from
// running this a second time.
void DownloadEngine::parseConnect()
{
    if (m_assembly.size() < kAckSize)
        return;
    if (findPattern(m_assembly.bytes(), downloadAck()) < 0)
        return;
    m_assembly.clear();
    // The rest of the burst is not sent, and its Acks that are on their way
    // are waited out before the next request.
    m_search.cancelSteps();
    // After a single connect its one Ack has just been consumed, so there is nothing left to wait
    // out.
    if (m_connectsSent > 1)
        settleAfter(m_firstConnectMs, m_lastConnectMs);
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    m_run.DownloadState = StateIdle;
    stopTimer(Timer_Search);
    // Taken before the flag is set: the engine reconnects after its probes, and only the first
    // answer may report the device and close the bridge.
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
        // Port, baud and time are copied into the callback, so the observer gets the values of
        // this moment even if they change before it runs.
        const TDateTime at = m_env.now();
        notify([this, port, baud, at] { observer().portAnswered(port, baud, at); });
    }
    // Each connect starts one step: the first the clock probe, the next the delete probe, the one
    // after that the record count. The probe parsers call reconnect, which leads back here. The
    // flags are set before the probe is answered, so a silent device is not probed again on the
    // next connect.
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
    if (!m_run.AwaitingReply || m_assembly.size() < kCountAnswerSize)
        return;
    // Without a complete answer the assembly is left as it is, so the rest can arrive with a later
    // event.
    const auto answer = findCountAnswer(m_assembly.bytes());
    if (!answer)
        return;
    if (answer->status != 0) {
        // Refused: the request times out.
        m_assembly.clear();
        m_run.LinkError = true;
        return;
    }
    answered();
    stopTimer(Timer_RcdCount);
    m_run.DownloadState = StateIdle;
    m_assembly.clear();
    // The reported count is kept for the messages, while the working count is capped so that no
    // header is requested beyond the last slot. With 3000 slots, a report of 3200 keeps 3200 here
    // and lists 3000.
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
        // The text is shown once, but the observer is told of an empty device each time.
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

// Takes one header or one Nak from the assembly, whichever stands first. Bytes in front of it are
// consumed with it, so noise cannot shift the next answer: a header at offset 2 consumes 2 +
// kHeaderAnswerSize bytes. If neither is found nothing is consumed, and a header that is still
// incomplete waits for its remaining bytes.
void DownloadEngine::parseRecordHeader()
{
    const QByteArray &data = m_assembly.bytes();
    if (!m_run.AwaitingReply || data.size() < kAckSize)
        return;
    for (int i = 0; i + kAckSize <= data.size(); ++i) {
        if (const auto header = decodeHeaderAt(data, i)) {
            listHeader(*header);
            m_assembly.consume(i + kHeaderAnswerSize);
        } else if (data.mid(i, kAckSize) == downloadNak()) {
            // A refused header: the record gets no row.
            m_assembly.consume(i + kAckSize);
        } else {
            continue;
        }
        answered();
        // Record numbers start at 1, so with three records the answer to number 3 ends the
        // listing, even when that answer is a refusal.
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
    // The cap matches the room in a slot; a longer record is listed with the samples that can be
    // stored.
    listed.Datacnt = qMin(header.announcedSamples(), int(records::TSpO2RecordFile::kMaxSamples));
    // The last sample lies Datacnt - 1 intervals after the first, and 86400 turns seconds into
    // days. 3601 samples at 1 second end 3600 seconds, or 1/24 day, after the start.
    listed.End_time = listed.JH_time + (listed.Datacnt - 1) * double(listed.speed) / 86400.0;
    m_slots.setHeader(k, listed);
    // The byte count stays uncapped, because parseRecordData must wait for the whole answer,
    // including samples that will not be stored.
    m_slots.setByteCount(k, header.byteCount);
    m_slots.setSampleWidth(k, header.sampleWidth);
    m_run.SampleWidth = header.sampleWidth;

    RecordListRow row;
    row.recordNo = k;
    row.dateValid = header.dateValid;
    row.startText = header.dateValid ? timeText(m_env.texts.FormatDate, listed.JH_time)
                                     : QStringLiteral("Error:") + header.dateDigitsText();
    row.endText = timeText(m_env.texts.FormatDate, listed.End_time);
    // Modes count from 1, so mode 1 takes entry 0; with three names the mode must be 1 to 3 here.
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

// Gathers the data answer of one record across as many receive events as it takes, decodes it into
// the slot and then starts the next record or ends the read. The listing must have run before,
// since the byte count and the sample width, which is a divisor here, come from the record's
// header.
void DownloadEngine::parseRecordData()
{
    if (!m_run.AwaitingReply)
        return;
    const int room = m_dataLimit - int(m_dataBuffer.size());
    if (room > 0 && !m_assembly.isEmpty()) {
        m_dataBuffer.append(m_assembly.takeFront(room));
        m_dataArrived = true;
    }
    const int k = m_run.CurrentRecordNo;
    const int width = m_slots.sampleWidth(k);
    // Whole samples only: 7 bytes at width 2 give 3 samples, and the odd byte is not waited for.
    const int announced = m_slots.byteCount(k) / width;
    const int needed = announced * width + kDataAnswerOverhead;
    if (m_dataBuffer.size() < needed)
        return;
    static const QByteArray lead("\x55\xAA\x04", 3);
    const int found = findPattern(m_dataBuffer, lead);
    // The lead may follow stray bytes, so the full length is counted from where it was found: with
    // 100 bytes needed and the lead at 5, the buffer must hold 105.
    if (found < 0 || m_dataBuffer.size() - found < needed)
        return;

    answered();
    if (RecordSlots::isValidSlot(k)) {
        auto &slot = m_slots.at(k);
        // Samples beyond the slot's capacity were received but are dropped here.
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
    emptyReceive();
    // Copied now because ReadCursor is reset below when the list is done.
    const int position = m_run.ReadCursor;
    const int maximum = int(m_readList.size());
    notify([this, k, position, maximum] { observer().recordRead(k, position, maximum); });
    stopTimer(Timer_ReadData);
    // The cursor already counts the record just read. In a list of three, 1 and 2 lead to another
    // request and 3 ends the read.
    if (m_run.ReadCursor < m_readList.size()) {
        startTimer(Timer_readPrc);
        return;
    }
    m_run.CurrentRecordNo = 0;
    m_run.ReadCursor = 0;
    notify([this] { observer().readFinished(true); });
    setLinkState(LinkState::Ready);
}

// Handles the Ack or refusal of four commands: the delete probe, the erase, and the setting of
// date and time. Bytes gather in a small collector until one of the two answers can be recognised.
void DownloadEngine::parseShortAnswer()
{
    if (!m_run.AwaitingReply)
        return;
    const int take = m_collectorSize - int(m_collector.size());
    if (take > 0)
        m_collector.append(m_assembly.takeFront(take));
    if (m_collector.size() < kAckSize)
        return;
    const int answer = findShortAnswer(m_collector);
    if (answer < 0) {
        // A full collector takes no more bytes, so without this clearing a run of noise would
        // block the real answer.
        if (m_collector.size() >= m_collectorSize)
            m_collector.clear();
        return;
    }
    const bool ack = answer == 0;
    // Kept because the state goes idle before the switch that depends on it.
    const int state = m_run.DownloadState;
    answered();
    m_run.DownloadState = StateIdle;
    emptyReceive();
    switch (state) {
    case StateAskDelete: {
        stopTimer(Timer_del);
        stopTimer(Timer_chkDel);
        m_run.DeviceAllowsDelete = ack;
        startTimer(Timer_viDel);
        // The request is cleared as it is read, so a later probe cannot start an erase the user
        // did not ask for again.
        const bool erase = search().DeleteAllRequested;
        search().DeleteAllRequested = false;
        // An allowed erase goes straight on to the erase command. Otherwise this was a plain probe
        // or the erase was refused, and the reconnect below carries the start-up sequence on.
        if (ack && erase) {
            startTimer(Timer_Delfd);
            break;
        }
        if (erase)
            setLinkState(LinkState::Ready);
        // Set before the reconnect, or parseConnect would start the delete probe once more instead
        // of going on to the record count.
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
    const int take = m_collectorSize - int(m_collector.size());
    if (take > 0)
        m_collector.append(m_assembly.takeFront(take));
    // Tells a clock read the user asked for from the start-up probe, which runs on Timer_chkTime.
    // It must be taken before the timers are stopped below, and only an asked read returns the
    // link to Ready.
    const bool asked = isTimerActive(Timer_time);
    // Looked for before the length test, which would hold back a refusal shorter than a clock
    // answer.
    if (findPattern(m_collector, downloadNak()) >= 0) {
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
    if (m_collector.size() <= 12)
        return;
    const auto clock = findClockAnswer(m_collector);
    if (!clock) {
        // A full collector without an answer starts again.
        if (m_collector.size() >= m_collectorSize)
            m_collector.clear();
        return;
    }
    answered();
    stopTimer(Timer_time);
    stopTimer(Timer_chkTime);
    m_run.DeviceHasClock = true;
    startTimer(Timer_viTime);
    // A clock that answers with an invalid time still counts as present; only the reading is not
    // reported.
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
