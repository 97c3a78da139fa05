// ParseDownloadReply: the receive side of the download protocol.

#include "device/download/downloadengine.h"

#include <tl/dateformat.h>

namespace tl::download {

namespace {

QString timeText(const QString &formatDate, TDateTime t)
{
    return formatDateTime(formatDate + QStringLiteral(" HH:MM:SS"), t);
}

} // namespace

void DownloadEngine::receive(const QByteArray &bytes)
{
    m_bytesReceived += bytes.size();
    if (bytes.size() > RxRingSize || !m_ring.append(bytes)) {
        // A burst larger than the ring: what of the answer it held is
        // lost, so the buffers start again.
        m_ring.reset();
        m_assembly.clear();
        return;
    }
    parseDownloadReply();
}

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

void DownloadEngine::parseConnect()
{
    if (m_assembly.size() < kAckSize)
        return;
    if (findPattern(m_assembly.bytes(), downloadAck()) < 0)
        return;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    m_assembly.clear();
    // Acks of the rest of a connect burst change nothing.
    m_run.DownloadState = StateIdle;
    stopTimer(Timer_Search);
    const bool first = !m_search.DeviceAnswered;
    m_search.DeviceAnswered = true;
    m_search.ConnectedBaud = m_portBaud;
    if (m_bridge.stopSupervision)
        m_bridge.stopSupervision();
    if (first)
        notify([this] { observer().deviceAnswered(); });
    if (!m_search.HidLinkActive) {
        m_search.ConnectedPort = m_search.SearchPort;
        const int port = m_search.ConnectedPort;
        const qint32 baud = m_portBaud;
        const TDateTime at = m_env.now();
        notify([this, port, baud, at] { observer().portAnswered(port, baud, at); });
    }
    if (!m_run.ClockChecked) {
        m_run.ClockChecked = true;
        m_probeTicks = 0;
        startTimer(Timer_chkTime);
    } else if (!m_run.DeleteChecked) {
        m_run.DeleteChecked = true;
        m_probeTicks = 0;
        startTimer(Timer_chkDel);
    } else if (m_run.DeviceRecordCount < 1) {
        startTimer(Timer_RcdCount);
    }
}

void DownloadEngine::parseRecordCount()
{
    if (m_assembly.size() < kCountAnswerSize)
        return;
    const auto answer = findCountAnswer(m_assembly.bytes());
    if (!answer)
        return;
    if (answer->status != 0) {
        // Refused: the request times out.
        m_assembly.clear();
        m_run.LinkError = true;
        return;
    }
    if (m_bridge.stopSupervision)
        m_bridge.stopSupervision();
    m_run.ReportedRecordCount = answer->count;
    m_run.DeviceRecordCount = qMin(answer->count, RecordSlots::kCount);
    if (!m_search.HidLinkActive) {
        const int port = m_search.ConnectedPort;
        const int count = answer->count;
        const TDateTime at = m_env.now();
        notify([this, port, count, at] { observer().portCounted(port, count, at); });
    }
    if (answer->count > RecordSlots::kCount && !m_run.RecordLimitShown) {
        m_run.RecordLimitShown = true;
        post(m_env.texts.recordLimit.arg(answer->count));
    }
    if (answer->count == 0) {
        stopTimer(Timer_RcdCount);
        stopTimer(Timer_RT);
        if (!m_run.NoDataShown) {
            post(m_env.texts.noData);
            m_run.NoDataShown = true;
        }
        startTimer(Timer_noDataVi);
        notify([this] {
            observer().noRecords();
            setRecordButtonsEnabled(true);
        });
        m_assembly.consume(answer->position + kCountAnswerSize);
        return;
    }
    stopTimer(Timer_RcdCount);
    m_run.DownloadState = StateIdle;
    m_assembly.clear();
    m_run.AwaitingReply = false;
    startTimer(Timer_RT);
}

void DownloadEngine::parseRecordHeader()
{
    const QByteArray &data = m_assembly.bytes();
    if (data.size() < kAckSize)
        return;
    bool answered = false;
    for (int i = 0; i + kAckSize <= data.size() && !answered; ++i) {
        if (const auto header = decodeHeaderAt(data, i)) {
            const int k = m_run.CurrentRecordNo;
            if (RecordSlots::isValidSlot(k)) {
                auto &slot = m_slots.at(k);
                slot.JH_time = header->startTime;
                slot.speed = header->speed;
                slot.mode = header->mode;
                slot.Datacnt = qMin(header->announcedSamples(), int(records::TSpO2RecordFile::kMaxSamples));
                slot.End_time = slot.JH_time + (slot.Datacnt - 1) * double(slot.speed) / 86400.0;
                m_slots.setByteCount(k, header->byteCount);
                m_slots.setSampleWidth(k, header->sampleWidth);
                m_run.SampleWidth = header->sampleWidth;

                RecordListRow row;
                row.recordNo = k;
                row.dateValid = header->dateValid;
                row.startText = header->dateValid ? timeText(m_env.texts.FormatDate, slot.JH_time)
                                                  : QStringLiteral("Error:") + header->dateDigitsText();
                row.endText = timeText(m_env.texts.FormatDate, slot.End_time);
                row.modeText = m_env.texts.ModeNames[slot.mode - 1];
                row.speedText = QString::number(slot.speed) + QChar(' ') + m_env.texts.strSec;
                notify([this, row] { observer().recordListed(row); });
            }
            m_assembly.consume(i + kHeaderAnswerSize);
            answered = true;
        } else if (data.mid(i, kAckSize) == downloadNak()) {
            // A refused header: the record gets no row.
            m_assembly.consume(i + kAckSize);
            answered = true;
        }
    }
    if (!answered)
        return;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    if (m_run.CurrentRecordNo >= m_run.DeviceRecordCount)
        finishListing();
}

void DownloadEngine::finishListing()
{
    stopTimer(Timer_ReadData);
    stopTimer(Timer_RT);
    m_run.HeadersComplete = true;
    m_run.DownloadState = StateIdle;
    notify([this] {
        observer().listingFinished();
        setRecordButtonsEnabled(true);
    });
}

void DownloadEngine::parseRecordData()
{
    const int room = m_dataLimit - int(m_dataBuffer.size());
    if (room > 0 && !m_assembly.isEmpty()) {
        m_dataBuffer.append(m_assembly.takeFront(room));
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

    m_run.ReplyTicks = 0;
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
    m_run.AwaitingReply = false;
    m_run.DownloadState = StateIdle;
    m_dataBuffer.clear();
    emptyReceive();
    const int position = m_run.ReadCursor;
    const int maximum = int(m_readList.size());
    notify([this, position, maximum] { observer().readProgress(position, maximum); });
    stopTimer(Timer_ReadData);
    if (m_run.ReadCursor < m_readList.size()) {
        startTimer(Timer_readPrc);
    } else {
        m_run.CurrentRecordNo = 0;
        m_run.ReadCursor = 0;
        notify([this] {
            observer().readFinished(true);
            observer().busyCursor(false);
        });
    }
}

void DownloadEngine::parseShortAnswer()
{
    const int take = m_collectorSize - int(m_collector.size());
    if (take > 0)
        m_collector.append(m_assembly.takeFront(take));
    if (m_collector.size() < kAckSize)
        return;
    const int answer = findShortAnswer(m_collector);
    if (answer < 0) {
        if (m_collector.size() >= m_collectorSize)
            m_collector.clear();
        return;
    }
    const bool ack = answer == 0;
    const int state = m_run.DownloadState;
    m_run.ReplyTicks = 0;
    m_run.AwaitingReply = false;
    m_run.DownloadState = StateIdle;
    emptyReceive();
    m_collector.clear();
    switch (state) {
    case StateAskDelete:
        notify([this] { observer().busyCursor(false); });
        stopTimer(Timer_del);
        stopTimer(Timer_chkDel);
        m_run.DeviceAllowsDelete = ack;
        startTimer(Timer_viDel);
        if (ack && m_search.DeleteAllRequested) {
            m_search.DeleteAllRequested = false;
            notify([this] { observer().busyCursor(true); });
            startTimer(Timer_Delfd);
        } else {
            m_run.DeleteChecked = true;
            reconnect();
        }
        break;
    case StateDeleteAll:
        notify([this] { observer().busyCursor(false); });
        stopTimer(Timer_Delfd);
        if (!ack) {
            post(m_env.texts.comErr);
        } else {
            post(m_env.texts.lblDelOk);
            notify([this] { observer().deviceErased(); });
        }
        break;
    case StateSetDate:
        stopTimer(Timer_setDate);
        if (ack)
            startTimer(Timer_setTime);
        break;
    case StateSetTime:
        stopTimer(Timer_setTime);
        if (ack) {
            notify([this] {
                observer().busyCursor(false);
                observer().clockSet();
                setRecordButtonsEnabled(true);
            });
            post(m_env.texts.lblTimeSet);
        }
        break;
    default: break;
    }
}

void DownloadEngine::parseClock()
{
    const int take = m_collectorSize - int(m_collector.size());
    if (take > 0)
        m_collector.append(m_assembly.takeFront(take));
    if (findPattern(m_collector, downloadNak()) >= 0) {
        // No clock on this device.
        notify([this] { observer().busyCursor(false); });
        m_run.ClockChecked = true;
        stopTimer(Timer_time);
        stopTimer(Timer_chkTime);
        m_run.DeviceHasClock = false;
        startTimer(Timer_viTime);
        m_collector.clear();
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
    m_run.ReplyTicks = 0;
    stopTimer(Timer_time);
    stopTimer(Timer_chkTime);
    m_run.DeviceHasClock = true;
    startTimer(Timer_viTime);
    m_run.AwaitingReply = false;
    if (clock->valid) {
        m_run.DeviceClockTime = clock->time;
        const QString text = timeText(m_env.texts.FormatDate, clock->time);
        const TDateTime time = clock->time;
        notify([this, time, text] { observer().deviceClockShown(time, text); });
    }
    m_run.ClockChecked = true;
    m_collector.clear();
    reconnect();
    notify([this] { observer().busyCursor(false); });
}

} // namespace tl::download
