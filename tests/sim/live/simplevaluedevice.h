#pragma once

// The simple wireless SpO2 device: once a second it sends one value frame
// (SpO2, pulse rate, the CRC of its own table) and expects the host's
// answer, A5 04 04 01 <status> <CRC>; it counts the answers as they come.
// It can send a frame with a wrong check byte, two frames in one write, or
// fall silent.

#include "linefaults.h"

#include <tl/platform/scheduler.h>

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

namespace tl::sim {

class SimpleValueDevice
{
public:
    explicit SimpleValueDevice(platform::IScheduler &scheduler);
    ~SimpleValueDevice();

    // Bytes from the host.
    void receive(const QByteArray &bytes);
    // Where the device's bytes go (set by the transport).
    std::function<void(const QByteArray &)> transmit;
    void setFaults(const LineFaults &faults) { m_out.setFaults(faults); }
    // Bytes still on their way to the host.
    int pendingBytes() const { return m_out.pendingBytes(); }

    // One frame a second while streaming.
    void start();
    void stop();
    // Sends one frame now, with a wrong check byte when asked.
    void sendFrame(int spo2, int pulseRate, bool badCrc = false);
    // Several frames in one write: (SpO2, pulse rate) each.
    void sendFrames(const QList<std::pair<int, int>> &values);

    int spo2 = 97;
    int pulseRate = 72;
    // Frames per send (two: both in one write).
    int framesPerSend = 1;

    // The answers' status bytes, in order (0 accepted, 1 CRC error);
    // answers whose own check byte is wrong are counted apart.
    QList<int> answers;
    int badAnswers = 0;
    int framesSent = 0;

private:
    platform::IScheduler &m_scheduler;
    FaultyLine m_out;
    std::unique_ptr<platform::ITimer> m_timer;
    QByteArray m_rx;
};

} // namespace tl::sim
