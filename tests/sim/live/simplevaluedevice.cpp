/*
 * Sends value frames on a one-second timer or on demand and sorts the host's answers by their
 * check byte. What it sends passes through the faulty line before it reaches transmit, so
 * framesSent counts frames sent, not frames that arrived. Incoming bytes gather in one buffer,
 * from which receive() takes complete answers however they were cut.
 */
#include "simplevaluedevice.h"

#include "crc8maxim.h"
#include "live/simple/valueframe.h"

namespace tl::sim {

SimpleValueDevice::SimpleValueDevice(platform::IScheduler &scheduler)
    : m_scheduler(scheduler), m_out(scheduler, [this](const QByteArray &b) {
          if (transmit)
              transmit(b);
      })
{
    m_timer = m_scheduler.createTimer([this] {
        QByteArray b;
        for (int i = 0; i < framesPerSend; ++i)
            b += live::simple::encodeValueFrame(uint8_t(spo2), uint8_t(pulseRate));
        framesSent += framesPerSend;
        m_out.send(b);
    });
    m_timer->setInterval(1000);
}

SimpleValueDevice::~SimpleValueDevice() = default;

void SimpleValueDevice::start() { m_timer->start(); }
void SimpleValueDevice::stop() { m_timer->stop(); }

void SimpleValueDevice::sendFrame(int spo2Value, int pulseRateValue, bool badCrc)
{
    QByteArray b = live::simple::encodeValueFrame(uint8_t(spo2Value), uint8_t(pulseRateValue));
    // Changes one bit of the last byte, so the frame keeps its length and values and fails on its
    // check byte alone.
    if (badCrc)
        b.back() = char(b.back() ^ 0x01);
    ++framesSent;
    m_out.send(b);
}

void SimpleValueDevice::sendFrames(const QList<std::pair<int, int>> &values)
{
    QByteArray b;
    for (const auto &[s, p] : values)
        b += live::simple::encodeValueFrame(uint8_t(s), uint8_t(p));
    framesSent += int(values.size());
    m_out.send(b);
}

void SimpleValueDevice::receive(const QByteArray &bytes)
{
    m_rx += bytes;
    for (;;) {
        const qsizetype start = m_rx.indexOf(char(0xA5));
        if (start < 0) {
            m_rx.clear();
            return;
        }
        m_rx.remove(0, start);
        if (m_rx.size() < live::simple::kAnswerSize)
            return;
        const auto *p = reinterpret_cast<const uint8_t *>(m_rx.constData());
        // An A5 without these fixed bytes behind it was no start. Dropping that single byte lets
        // the search find a real answer right after it.
        if (p[1] != 0x04 || p[2] != 0x04 || p[3] != 0x01) {
            m_rx.remove(0, 1);
            continue;
        }
        if (frames::Crc8MaximAlt(p, 5) == p[5])
            answers.append(p[4]);
        else
            ++badAnswers;
        m_rx.remove(0, live::simple::kAnswerSize);
    }
}

} // namespace tl::sim
