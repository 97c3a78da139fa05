#pragma once

// The sleep screener's side of the set-up link on a fake HID interface: it
// answers the requests from its settings, and can be told to garble or
// withhold its answers.

#include "deviceframe.h"

#include <tl/platform/fakehidreports.h>

#include <QByteArray>
#include <QDateTime>

#include <functional>

namespace tl::sim {

class SleepScreenerSim
{
public:
    enum class Fault { None, BadCrc, ShiftedOneByte, WrongToken, Silence };

    // Attaches to the interface (its onWrite).
    explicit SleepScreenerSim(platform::FakeHidReportDevice &device);

    // Settings the device holds; the requests change them.
    QByteArray userId = "WARD 3";
    QDateTime clock = QDateTime(QDate(2026, 12, 17), QTime(4, 30, 5));
    int backlight = 3;
    int items[6] = {0, 1, 90, 50, 120, 1}; // items 1..5 (0 unused)
    QByteArray productId = "KV-71";
    QByteArray serialNumber = "SN0042";
    QByteArray statusText = "Ready";
    uint8_t version[3] = {0x12, 0x34, 0x21};

    Fault fault = Fault::None;
    bool answerErase = true;
    // Called after the disk-mode answer has been queued.
    std::function<void()> onDiskMode;
    // Called (on the writer's thread) when an erase request arrives.
    std::function<void()> onErase;

    int erases = 0;
    QList<frames::DeviceFrame> requests;

private:
    void received(const QByteArray &report);
    void answer(uint8_t token, uint8_t cmd, const QByteArray &params);

    platform::FakeHidReportDevice &m_device;
};

} // namespace tl::sim
