/*
 * Every report the host writes is checked for a frame, logged and dispatched by token and command;
 * reads answer from the public settings and writes change them. Answers pass through one function,
 * which applies the chosen fault and queues the report on the device.
 */
#include "sleepscreenersim.h"

namespace tl::sim {

SleepScreenerSim::SleepScreenerSim(platform::FakeHidReportDevice &device) : m_device(device)
{
    // The device's callback holds a pointer to this object, which must outlive any further writes.
    m_device.onWrite = [this](const QByteArray &report) { received(report); };
}

void SleepScreenerSim::answer(uint8_t token, uint8_t cmd, const QByteArray &params)
{
    if (fault == Fault::Silence)
        return;
    // Swapped before encoding, so the frame is well formed apart from its token.
    if (fault == Fault::WrongToken)
        token = 0x77; // a token no answer carries
    std::vector<uint8_t> p(params.begin(), params.end());
    auto bytes = frames::encodeFrame(token, cmd, p);
    // Changed after encoding, so the last byte no longer fits the frame.
    if (fault == Fault::BadCrc)
        bytes.back() ^= 0x5A;
    QByteArray data(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    if (fault == Fault::ShiftedOneByte)
        data.prepend('\0');
    // Fills short reports with zeros to 64 bytes; longer data is not cut.
    data.append(QByteArray(64 - std::min<qsizetype>(64, data.size()), '\0'));
    m_device.queueInput(data);
}

void SleepScreenerSim::received(const QByteArray &report)
{
    // The frame starts after the report's first byte.
    const QByteArray frameBytes = report.mid(1);
    const auto span = std::span(reinterpret_cast<const uint8_t *>(frameBytes.constData()), size_t(frameBytes.size()));
    const auto step = frames::examineFrame(span, frames::kFromHost);
    if (step.status != frames::ScanStatus::Frame)
        return;
    const frames::DeviceFrame f = frames::frameAt(span, step.length);
    requests.append(f);
    // Missing parameters read as 0.
    const auto p = [&](size_t i) { return f.param(i).value_or(0); };
    auto bytesOf = [](std::initializer_list<int> v) {
        QByteArray b;
        for (int x : v)
            b.append(char(x));
        return b;
    };
    // Token in the high byte, command in the low: 0xF0 and 0x81 make 0xF081. Answers carry the
    // command less 0x80, here 0x01.
    switch ((f.token << 8) | f.cmd) {
    case 0xF081:
        answer(0xF0, 0x01, bytesOf({version[0], version[1], version[2]}) + productId);
        break;
    case 0xF082:
        answer(0xF0, 0x02, serialNumber);
        break;
    case 0xF084:
        answer(0xF0, 0x04, bytesOf({backlight}));
        break;
    case 0xF085:
        backlight = p(0);
        break;
    case 0xF086:
        answer(0xF0, 0x06, statusText);
        break;
    case 0xF087:
        answer(0xF0, 0x07, bytesOf({1}));
        if (onDiskMode)
            onDiskMode();
        break;
    case 0xE181:
        answer(0xE1, 0x01, userId);
        break;
    case 0xE182:
        userId = QByteArray(reinterpret_cast<const char *>(f.params.data()), qsizetype(f.params.size()));
        break;
    case 0x0F86: {
        const QDate d = clock.date();
        const QTime t = clock.time();
        // The year goes high byte first: 2026 is sent as 7 and 234, and 7 * 256 + 234 restores it
        // below.
        answer(0x0F, 0x06,
               bytesOf({d.year() >> 8, d.year() & 0xFF, d.month(), d.day(), t.hour(), t.minute(), t.second()}));
        break;
    }
    case 0x0F87:
        clock = QDateTime(QDate(p(0) * 256 + p(1), p(2), p(3)), QTime(p(4), p(5), p(6)));
        answer(0x0F, 0x07, bytesOf({1}));
        break;
    case 0x0F91:
        // An item number above 5 gets no answer here, while the write below is answered but stores
        // nothing.
        if (p(0) <= 5)
            answer(0x0F, 0x11, bytesOf({p(0), items[p(0)]}));
        break;
    case 0x0F92:
        if (p(0) <= 5)
            items[p(0)] = p(1);
        answer(0x0F, 0x12, bytesOf({p(0), 0}));
        break;
    case 0x4B81:
        ++erases;
        if (onErase)
            onErase();
        // Tested after the callback, so onErase can still decide whether an answer follows.
        if (answerErase)
            answer(0x4B, 0x01, bytesOf({100}));
        break;
    default:
        break;
    }
}

} // namespace tl::sim
