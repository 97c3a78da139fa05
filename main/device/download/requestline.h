#pragma once

#include "device/download/downloadcommand.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/scheduler.h>

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>

namespace tl::download {

// What a send waits for: the form of its answer, and for a data request
// the record's byte count.
struct AnswerExpectation {
    AnswerForm form = AnswerForm::Short;
    int dataBytes = 0;

    // Whether `frame` can be this send's answer (a header or clock request
    // may also be refused with a Nak).
    bool fits(const AnswerFrame &frame) const;
};

// The line to the device as the download engine uses it: the stream that
// carries the link (the serial port, or the HID bridge once the device
// answered through it), the received bytes cut into answers, and a ledger
// of the sends that still owe their answer.
//
// The device answers its commands in turn, each once; answers carry no
// request number. So an answer belongs to the oldest send that still owes
// one of its form: a request sent k times may be answered up to k times,
// and answers to an earlier request that come late are dropped, never
// taken for the request now awaited. The sends before the one answered got
// no answer (the device has moved on), and the ledger forgets them; an
// answer that no send owes is dropped.
//
// After its answer a request settles before the next one goes out: until
// every send was answered or the answer window after the last send passed,
// and until the line was quiet for a moment (a copy of an answer the line
// repeats comes right behind it).
class RequestLine : public QObject
{
    Q_OBJECT

public:
    RequestLine(platform::IScheduler &scheduler, platform::IByteStream &port, platform::IByteStream *bridge);
    ~RequestLine() override;

    // An answer attributed to the request now awaited (the first one, or a
    // duplicate of a resend); every other answer is dropped here.
    std::function<void(const AnswerFrame &)> answer;
    // Bytes came for the request now awaited (a long answer streams in).
    std::function<void()> bytesArrived;
    // The bridge handed over its first bytes: it carries the link now.
    std::function<void()> bridgeLinked;
    std::function<void(platform::IByteStream::Error)> lineError;

    bool bridgeCarriesLink() const { return m_bridgeLinked; }
    // A new run: nothing owed, the serial port carries the link again, and
    // the line listens.
    void reset();
    // The run ended: bytes and errors of the streams are ignored until the
    // next reset (the port test and other windows share them).
    void detach();
    bool listening() const { return m_listening; }
    // Another port or rate in the search: nothing said before on this line
    // can be an answer.
    void forget();

    // A new request: sent now, answered within `windowMs` of its last send.
    void begin(const QByteArray &command, AnswerExpectation expect, qint64 windowMs);
    // The awaited request once more.
    void resend();
    // A run of DownloadConnect sends (a burst, or one per search tick) as
    // one request; the device answers each with an Ack.
    void beginConnects(qint64 windowMs);
    void sendConnect(const QByteArray &command);
    // True while answers of the last request may still come, or the line
    // is not quiet yet.
    bool settling() const;
    // Received bytes that form no answer yet are dropped.
    void empty() { m_pending.clear(); }

    const QByteArray &request() const { return m_request; }
    int sends() const { return m_current.sends; }
    int answers() const { return m_current.answers; }
    // Sends of earlier requests whose answers may still come.
    int owedEarlier() const;
    // Answers dropped as late or repeated since the last reset.
    int dropped() const { return m_dropped; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    qint64 bytesSent() const { return m_bytesSent; }

private:
    struct Owed {
        int serial = 0;
        AnswerExpectation expect;
    };
    struct Request {
        int serial = 0;
        AnswerExpectation expect;
        int sends = 0;
        int answers = 0;
        qint64 lastSendMs = 0;
        qint64 windowMs = 0;
        bool connects = false;
    };

    void onPortBytes(const QByteArray &bytes);
    void onBridgeBytes(const QByteArray &bytes);
    void receive(const QByteArray &bytes);
    void takeAnswers();
    void attribute(const AnswerFrame &frame);
    QList<int> dataSizes() const;
    void newRequest(AnswerExpectation expect, qint64 windowMs);
    bool sendOwed(const QByteArray &bytes);
    bool write(const QByteArray &bytes);
    qint64 now() const { return m_scheduler.nowMs(); }

    platform::IScheduler &m_scheduler;
    platform::IByteStream &m_port;
    platform::IByteStream *m_bridge;
    bool m_bridgeLinked = false;
    // Until a run stops: nothing is owed before the first run, so what comes
    // then is dropped.
    bool m_listening = true;
    bool m_receiving = false;
    QByteArray m_pending;

    QByteArray m_request;
    Request m_current;
    int m_nextSerial = 1;
    std::deque<Owed> m_owed;
    // Byte counts of data answers asked for lately, so a repeated data
    // answer is taken off whole (its closing Ack is not a short answer).
    QList<int> m_recentDataSizes;
    qint64 m_lastBytesMs = -1;
    int m_dropped = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
};

} // namespace tl::download
