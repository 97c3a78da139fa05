/*
 * Simulates the device end of the protocol in virtual time. Incoming bytes are logged and gathered
 * until a whole command can be cut out; the command is turned into an answer, which is split into
 * timed pieces on one queue. A single-shot timer hands due pieces to transmit, so nothing leaves
 * until the scheduler runs, and transmit must be set by then or the pieces are dropped. Faults or
 * a plan shape the timing and cutting, while the memory and clock change as soon as an answer is
 * built.
 */
#include "oximetermodel.h"

#include "tl/byteorder.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tl::sim {

namespace {

void appendBe16(QByteArray &out, uint16_t v)
{
    uint8_t bytes[2];
    be::put16(bytes, v);
    out.append(reinterpret_cast<const char *>(bytes), 2);
}

// Keeps the last two decimal digits, one per nibble: 58 becomes 0x58.
uint8_t toBcd(int v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// Whole command length including the two lead bytes and the code; 0 means the code is unknown.
int commandLength(uint8_t code)
{
    switch (code) {
    case 0x01:
    case 0x02:
    case 0xF9:
    case 0xFC:
    case 0xFD:
        return 3;
    case 0x03:
    case 0x04:
        return 5;
    case 0xFA:
    case 0xFB:
        return 6;
    default:
        return 0;
    }
}

// The explicit length keeps the closing zero byte, which a plain C string would lose. Ack and nak
// differ only in that last byte.
const QByteArray kAck("\x55\xAA\x01\x00", 4);
const QByteArray kNak("\x55\xAA\x01\x01", 4);

} // namespace

std::array<uint8_t, 6> SimRecord::bcdDate(const DateTimeParts &t)
{
    return {toBcd(t.year - 2000), toBcd(t.month), toBcd(t.day), toBcd(t.hour), toBcd(t.minute), toBcd(t.second)};
}

// samples * width must fit in 16 bits, since byteCount is a uint16_t. Mode 2 with width 3 gives
// the format byte 0x42: 2 << 5 is 0x40, plus 2 for three-byte samples.
SimRecord SimRecord::generate(uint32_t seed, const DateTimeParts &start, int samples, int width, int mode, int speed)
{
    SimRecord r;
    r.dateBytes = bcdDate(start);
    r.speedByte = uint8_t(speed & 0x0F);
    r.modeFormatByte = uint8_t((mode & 7) << 5 | (width == 3 ? 2 : 0));
    r.byteCount = uint16_t(samples * width);
    QRandomGenerator rng(seed);
    r.data.reserve(r.byteCount);
    for (int i = 0; i < samples; ++i) {
        // Kinds 0, 1 and 2 each come up about once in 20 samples and force the edge values below;
        // the rest keep SpO2 85..100 and a rate from 30 up.
        const int kind = int(rng.bounded(20));
        int spo2 = 85 + int(rng.bounded(16));
        int pr = width == 3 ? 30 + int(rng.bounded(300)) : 30 + int(rng.bounded(226));
        if (kind == 0)
            spo2 = 0; // probe off
        else if (kind == 1)
            pr = int(rng.bounded(30)); // below the valid range
        else if (kind == 2)
            pr = 30; // the lowest valid rate
        r.data.append(char(spo2));
        if (width == 3) {
            appendBe16(r.data, uint16_t(pr));
        } else {
            r.data.append(char(pr & 0xFF));
        }
    }
    return r;
}

void expectedSamples(const SimRecord &record, QList<int32_t> &spo2, QList<int32_t> &pr, int maxSamples)
{
    spo2.clear();
    pr.clear();
    const int width = record.sampleWidth();
    const int n = std::min(int(record.byteCount) / width, maxSamples);
    for (int i = 0; i < n; ++i) {
        const auto *p = reinterpret_cast<const uint8_t *>(record.data.constData()) + i * width;
        const int32_t s = p[0];
        const int32_t r = width == 3 ? p[1] * 256 + p[2] : p[1];
        // One bad value voids the pair: a rate of 29 gives 0/0 even with a good SpO2, while 30 is
        // kept.
        const bool valid = r > 29 && s != 0;
        spo2.append(valid ? s : 0);
        pr.append(valid ? r : 0);
    }
}

OximeterModel::OximeterModel(platform::IScheduler &scheduler)
    : m_scheduler(scheduler), m_timer(scheduler.createTimer([this] { deliverNext(); }))
{
    m_timer->setSingleShot(true);
    clock.year = 2024;
    clock.month = 5;
    clock.day = 17;
    clock.hour = 22;
    clock.minute = 30;
    clock.second = 5;
}

OximeterModel::~OximeterModel() = default;

// Includes bytes that came at the wrong rate, which never show up in commands.
QByteArray OximeterModel::allReceived() const
{
    QByteArray all;
    for (const auto &a : arrivals)
        all += a.bytes;
    return all;
}

void OximeterModel::receive(const QByteArray &bytes, qint32 hostBaud)
{
    m_bytesIn += bytes.size();
    arrivals.append({m_scheduler.nowMs(), bytes, hostBaud});
    // The check comes after the logging, so garbled bytes still count in bytesIn and arrivals. A
    // rate of 0 on either side switches it off.
    if (rate != 0 && hostBaud != 0 && hostBaud != rate)
        return; // garbled at the wrong rate: nothing is understood
    m_input += bytes;
    for (;;) {
        const int lead = int(m_input.indexOf(QByteArray("\x55\xAA", 2)));
        if (lead < 0) {
            // Keep a trailing 0x55 that may begin a command.
            m_input = m_input.endsWith('\x55') ? QByteArray("\x55", 1) : QByteArray();
            return;
        }
        m_input.remove(0, lead);
        if (m_input.size() < 3)
            return;
        const int length = commandLength(uint8_t(m_input[2]));
        if (length == 0) {
            // Dropping just the lead lets a command right behind it be found: in 55 AA 55 AA 01
            // the code reads as 55, and the remaining 55 AA 01 is then understood.
            m_input.remove(0, 2);
            continue;
        }
        if (m_input.size() < length)
            return;
        const QByteArray command = m_input.left(length);
        m_input.remove(0, length);
        handleCommand(command);
    }
}

// Expects a complete command, as receive cuts it. Faults that alter the content (count, refusals,
// nakHeaders) are applied here and so hold under a plan too; timing faults are applied later.
QByteArray OximeterModel::answer(const QByteArray &command)
{
    const auto code = uint8_t(command[2]);
    const int count = faults.reportedCount >= 0 ? faults.reportedCount : int(records.size());
    auto number = [&] { return uint8_t(command[3]) * 256 + uint8_t(command[4]); };
    switch (code) {
    case 0x01:
        return kAck;
    // The count is followed by a separate status frame: five records give 55 AA 02 00 05 55 AA 01
    // 00.
    case 0x02: {
        QByteArray a("\x55\xAA\x02", 3);
        appendBe16(a, uint16_t(count));
        a.append("\x55\xAA\x01", 3);
        a.append(char(faults.refuseCount ? 1 : 0));
        return a;
    }
    case 0x03: {
        const int n = number();
        // Numbers are 1-based, so 00 01 means records[0]. When reportedCount exceeds the memory,
        // asking for the surplus records ends in a nak here.
        if (n < 1 || n > records.size() || faults.nakHeaders.contains(n))
            return kNak;
        const SimRecord &r = records[n - 1];
        QByteArray a("\x55\xAA\x03", 3);
        for (uint8_t b : r.dateBytes)
            a.append(char(b));
        a.append(char(r.speedByte));
        a.append(char(r.modeFormatByte));
        appendBe16(a, uint16_t(r.byteCount));
        a.append(kAck);
        return a;
    }
    case 0x04: {
        const int n = number();
        if (n < 1 || n > records.size())
            return kNak;
        QByteArray a("\x55\xAA\x04", 3);
        // The data goes out as stored, whatever byteCount says, so a shortened record arrives cut
        // but still followed by an ack.
        a.append(records[n - 1].data);
        a.append(kAck);
        return a;
    }
    case 0xF9: {
        if (!hasClock)
            return kNak;
        QByteArray a("\x55\xAA\xF9", 3);
        // Clock fields travel as plain binary, unlike the BCD dates in record headers, and this
        // answer has no ack behind it.
        for (int v : {clock.year - 2000, clock.month, clock.day, clock.hour, clock.minute, clock.second})
            a.append(char(v));
        a.append(QByteArray(4, '\0'));
        return a;
    }
    case 0xFA:
        if (faults.refuseClockSetting)
            return kNak;
        clock.year = 2000 + uint8_t(command[3]);
        clock.month = uint8_t(command[4]);
        clock.day = uint8_t(command[5]);
        return kAck;
    case 0xFB:
        if (faults.refuseClockSetting)
            return kNak;
        clock.hour = uint8_t(command[3]);
        clock.minute = uint8_t(command[4]);
        clock.second = uint8_t(command[5]);
        return kAck;
    case 0xFC:
        // This command only reports whether deleting is allowed; the records go with 0xFD, which
        // looks at deleteFails alone.
        return allowsDelete ? kAck : kNak;
    case 0xFD:
        if (deleteFails)
            return kNak;
        records.clear();
        return kAck;
    default:
        return QByteArray();
    }
}

void OximeterModel::handleCommand(const QByteArray &command)
{
    commands.append(command);
    // An answer held back goes out when the next request comes.
    for (const QByteArray &held : std::exchange(m_held, {}))
        sendAnswer(held, 0);
    // A silent request is logged but never reaches answer(), so an unanswered delete or clock
    // setting changes nothing.
    if (faults.silentRequests > 0) {
        --faults.silentRequests;
        return;
    }
    if (plan) {
        const AnswerPlan p = plan(command);
        QByteArray a = p.silent ? QByteArray() : answer(command);
        if (p.reshape && !a.isEmpty())
            a = p.reshape(a);
        if (!a.isEmpty())
            sendPlanned(a, p);
        return;
    }
    const QByteArray a = answer(command);
    if (a.isEmpty())
        return;
    if (faults.lateRequests > 0) {
        --faults.lateRequests;
        // The answer is already built, so a held delete has erased the records even though its ack
        // is still waiting.
        m_held.append(a);
        return;
    }
    sendAnswer(a, uint8_t(command[2]));
    if (faults.duplicateCodes.contains(uint8_t(command[2])))
        sendAnswer(a, 0);
}

void OximeterModel::sendAnswer(QByteArray bytes, uint8_t code)
{
    // A delay set for this code counts from now; the general delay counts from the last queued
    // piece.
    int delay = faults.delayByCode.value(code, faults.answerDelayMs);
    bool fromNow = faults.delayByCode.contains(code);
    if (!m_noiseSent && !faults.noiseFirst.isEmpty()) {
        m_noiseSent = true;
        queue(faults.noiseFirst, delay);
    }
    if (!faults.burst.isEmpty() && code == faults.burstBeforeCode) {
        queue(std::exchange(faults.burst, QByteArray()), delay);
    }
    QList<int> cuts;
    for (int offset : faults.splitOffsets) {
        if (offset > 0 && offset < bytes.size())
            cuts.append(offset);
    }
    if (faults.chunkSize > 0) {
        for (int offset = faults.chunkSize; offset < bytes.size(); offset += faults.chunkSize)
            cuts.append(offset);
    }
    std::sort(cuts.begin(), cuts.end());
    // Split offsets and chunk borders are merged, and duplicates would make empty pieces. Offsets
    // 1 and 3 with chunk size 2 cut four bytes into four single ones.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    int from = 0;
    cuts.append(int(bytes.size()));
    for (int cut : cuts) {
        queue(bytes.mid(from, cut - from), delay, fromNow);
        delay = faults.chunkDelayMs;
        fromNow = false;
        from = cut;
    }
}

void OximeterModel::sendPlanned(const QByteArray &bytes, const AnswerPlan &p)
{
    QList<QByteArray> pieces;
    auto cut = [&](const QByteArray &whole) {
        const int step = p.pieceSize > 0 ? p.pieceSize : int(whole.size());
        for (int from = 0; from < whole.size(); from += step)
            pieces << whole.mid(from, step);
    };
    // Garbage and answer are cut as one run, so a piece can hold the end of one and the start of
    // the other. Ten bytes at pieceSize 4 go as 4, 4 and 2.
    cut(p.garbageBefore + bytes);
    bool first = true;
    for (const QByteArray &piece : std::as_const(pieces)) {
        queue(piece, first ? p.delayMs : p.pieceMs, first && !p.afterPrevious);
        first = false;
    }
    // The copy goes out whole and without the garbage, its lag counted from the last piece.
    if (p.copyLagMs >= 0)
        queue(bytes, p.copyLagMs);
}

void OximeterModel::queue(const QByteArray &piece, int delayMs, bool fromNow)
{
    const qint64 now = m_scheduler.nowMs();
    const qint64 last = m_queue.isEmpty() ? now : std::max(m_queue.last().dueMs, now);
    // At time 100 with the last piece due at 150, a delay of 20 gives 170 when chained, but 150
    // when counted from now, as 120 would overtake. Due times thus never fall, given delays of 0
    // or more.
    const qint64 due = fromNow ? std::max(last, now + delayMs) : last + delayMs;
    m_queue.append({due, piece});
    // A running timer is already set for the first piece, and a new one cannot be due before it.
    if (!m_timer->isActive())
        m_timer->start(int(m_queue.first().dueMs - m_scheduler.nowMs()));
}

void OximeterModel::deliverNext()
{
    while (!m_queue.isEmpty() && m_queue.first().dueMs <= m_scheduler.nowMs()) {
        // The piece leaves the queue before transmit runs, so a callback that causes new pieces to
        // be queued finds the queue consistent.
        const QByteArray piece = m_queue.takeFirst().bytes;
        m_bytesOut += piece.size();
        if (transmit)
            transmit(piece);
    }
    if (!m_queue.isEmpty())
        m_timer->start(int(m_queue.first().dueMs - m_scheduler.nowMs()));
}

} // namespace tl::sim
