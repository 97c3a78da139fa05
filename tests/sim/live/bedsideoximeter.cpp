/*
 * Plays the device end of the frame protocol. Bytes from the host are scanned into frames, and
 * each request is logged, then answered from the model row and the public readings; some requests
 * also start or stop the timers that stream reports. Answers and streamed reports leave by the
 * same path: send drops them when the device is silent, and m_out applies the line faults before
 * transmit gets the bytes. The constructor only prepares the timers, so nothing streams until a
 * request asks for it.
 */
#include "bedsideoximeter.h"

#include "commandtable.h"

#include <cmath>

namespace tl::sim {

namespace {

namespace tk = frames::token;

// The terminating zero is not part of the result.
std::vector<uint8_t> textBytes(const char *text)
{
    std::vector<uint8_t> b;
    for (const char *p = text; *p; ++p)
        b.push_back(uint8_t(*p));
    return b;
}

} // namespace

// Row order matters: bedsideModel returns the first match and falls back to the first row.
const QList<BedsideModel> &bedsideModels()
{
    static const QList<BedsideModel> models{
        // productId   deviceName    2nd    sw    hw    model  device temp   flow
        {"TZ-93E", "", false, 0x47, 0x12, true, true, false, false},
        {"TZ-93E", "", false, 0x50, 0x12, true, true, false, false}, // older firmware: no probe-off option
        {"RM-44", "", false, 0x21, 0x10, true, true, true, false},
        {"KV-71", "", false, 0x31, 0x11, true, false, false, true},
        {"PM-10", "", false, 0x11, 0x10, false, true, false, false}, // answers only the device request
        {"SpO2_WQT", "SpO2_WQT12", true, 0x13, 0x02, false, false, false, false},
    };
    return models;
}

// Both TZ-93E rows share their name, so this finds the 0x47 one; the 0x50 row has to be taken from
// bedsideModels() directly. The reference stays valid because the table is static.
const BedsideModel &bedsideModel(const QString &name)
{
    for (const BedsideModel &m : bedsideModels()) {
        if (name == QLatin1String(m.productId) || (m.deviceName[0] && name == QLatin1String(m.deviceName)))
            return m;
    }
    return bedsideModels().first();
}

// transmit is looked up at each delivery, so it may be set after construction; until then outgoing
// bytes are dropped. The model is copied, but the scheduler must outlive this object.
BedsideOximeter::BedsideOximeter(platform::IScheduler &scheduler, const BedsideModel &model)
    : m_scheduler(scheduler), m_model(model), m_out(scheduler, [this](const QByteArray &b) {
          if (transmit)
              transmit(b);
      })
{
    // Sets the period only; setStreams does the starting.
    auto every = [this](int ms, void (BedsideOximeter::*tick)()) {
        auto t = m_scheduler.createTimer([this, tick] { (this->*tick)(); });
        t->setInterval(ms);
        return t;
    };
    m_paramTimer = every(1000, &BedsideOximeter::paramTick);
    m_waveTimer = every(100, &BedsideOximeter::waveTick);
    m_slowTimer = every(5000, &BedsideOximeter::slowTick);
    m_flowTimer = every(40, &BedsideOximeter::flowTick);
}

BedsideOximeter::~BedsideOximeter() = default;

// One call may complete no frame or several; they are handled in order before it returns.
void BedsideOximeter::receive(const QByteArray &bytes)
{
    m_scanner.feed({reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())});
    for (const frames::DeviceFrame &f : m_scanner.takeFrames())
        handle(f);
}

void BedsideOximeter::send(const std::vector<uint8_t> &frame)
{
    // Silence affects output only: requests are still logged and still change streams and
    // settings.
    if (silent)
        return;
    m_out.send(QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
}

void BedsideOximeter::send(uint8_t tokenValue, uint8_t cmd, std::vector<uint8_t> params)
{
    send(frames::encodeFrame(tokenValue, cmd, params));
}

void BedsideOximeter::sendText(uint8_t tokenValue, uint8_t cmd, const QByteArray &text)
{
    send(tokenValue, cmd, std::vector<uint8_t>(text.begin(), text.end()));
}

// Acts only on a change, so a repeated request does not restart a running timer. Temperature and
// flow follow the parameter stream, not the wave. The phases are kept, so a stopped stream resumes
// where it left off.
void BedsideOximeter::setStreams(bool param, bool wave)
{
    if (param != m_paramOn) {
        m_paramOn = param;
        if (param) {
            m_paramTimer->start();
            if (m_model.temperature)
                m_slowTimer->start();
            if (m_model.flowSnore)
                m_flowTimer->start();
        } else {
            m_paramTimer->stop();
            m_slowTimer->stop();
            m_flowTimer->stop();
        }
    }
    if (wave != m_waveOn) {
        m_waveOn = wave;
        if (wave)
            m_waveTimer->start();
        else
            m_waveTimer->stop();
    }
}

// The order of the branches matters. Identification and family requests come first, then a
// catch-all ends the chain for the second family, so everything below it serves the first family
// only. A request that no branch takes gets no answer.
void BedsideOximeter::handle(const frames::DeviceFrame &r)
{
    const frames::CommandEntry *entry = frames::findCommand(r.token, r.cmd, r.len(), frames::kFromHost);
    // An unknown request is logged as an empty string, so the list still counts it.
    requests << (entry ? QString::fromLatin1(entry->name.data(), qsizetype(entry->name.size())) : QString());
    // A request without parameters reads as 0, which the stream requests take as off.
    const uint8_t p0 = r.params.empty() ? 0 : r.params[0];
    const uint8_t sw = m_model.softwareVersion, hw = m_model.hardwareVersion;
    const bool second = m_model.secondFamily;

    if (r.token == tk::kOximeter && r.cmd == 0x83 && m_model.answersModelInfo && !second) {
        auto p = std::vector<uint8_t>{sw, hw};
        const auto text = textBytes(m_model.productId);
        p.insert(p.end(), text.begin(), text.end());
        send(tk::kOximeter, 0x03, p);
    } else if (r.token == tk::kDevice && r.cmd == 0x81 && m_model.answersDeviceInfo && !second) {
        auto p = std::vector<uint8_t>{sw, 0x01, hw};
        const auto text = textBytes(m_model.productId);
        p.insert(p.end(), text.begin(), text.end());
        send(tk::kDevice, 0x01, p);
    } else if (r.token == tk::kFamilyName && r.cmd == 0x01 && second) {
        send(tk::kFamilyName, 0x01, textBytes(m_model.deviceName));
    } else if (r.token == tk::kFamilyInfo && r.cmd == 0x01 && second) {
        send(tk::kFamilyInfo, 0x01, {sw, hw});
    } else if (r.token == tk::kFamilyStream && r.cmd == 0x02 && second) {
        // One flag switches both streams here, and no acknowledgement is sent.
        setStreams(p0 == 1, p0 == 1);
    } else if (second) {
        // The second family knows nothing else.
    } else if (r.token == tk::kOximeter && r.cmd == 0x80) { // KeepAlive
        // The request's first parameter is echoed, followed by the probe and stream states.
        send(tk::kOximeter, 0x00,
             {p0, uint8_t(probeOff ? 0x02 : 0), uint8_t(m_waveOn ? 0x20 : 0), uint8_t(m_paramOn ? 0x01 : 0)});
    } else if (r.token == tk::kOximeter && r.cmd == 0x84) {
        // Passing the current wave state leaves that stream alone; the next branch does the
        // reverse.
        setStreams(p0 == 1, m_waveOn);
        send(tk::kOximeter, 0x04, {1});
    } else if (r.token == tk::kOximeter && r.cmd == 0x85) {
        setStreams(m_paramOn, p0 == 1);
        send(tk::kOximeter, 0x05, {1});
    } else if (r.token == tk::kDevice && r.cmd == 0x82) {
        sendText(tk::kDevice, 0x02, serialNumber.toLatin1());
    } else if (r.token == tk::kDevice && r.cmd == 0x83) {
        send(tk::kDevice, 0x03, {uint8_t(batteryTenthsVolt)});
    } else if (r.token == tk::kUserId && r.cmd == 0x81) {
        // An empty user ID gets no answer at all.
        if (!userId.isEmpty())
            sendText(tk::kUserId, 0x01, userId.toLatin1());
    } else if (r.token == tk::kOximeter && r.cmd == 0x86) {
        // The year goes high byte first: 2024 is sent as 07 E8, and the setter below reads it back
        // as 7 * 256 + 232.
        send(tk::kOximeter, 0x06,
             {uint8_t(clock.year >> 8), uint8_t(clock.year & 0xFF), uint8_t(clock.month), uint8_t(clock.day),
              uint8_t(clock.hour), uint8_t(clock.minute), uint8_t(clock.second)});
    } else if (r.token == tk::kOximeter && r.cmd == 0x87 && r.params.size() == 7) {
        const auto &q = r.params;
        clock = {q[0] * 256 + q[1], q[2], q[3], q[4], q[5], q[6]};
        send(tk::kOximeter, 0x07, {1});
    } else if (r.token == tk::kOximeter && r.cmd == 0x8C) {
        // Only a first parameter of 1 with all seven bytes writes. The answer carries the settings
        // now in force either way, so it serves reads and writes alike.
        if (p0 == 1 && r.params.size() == 7) {
            const auto &q = r.params;
            alarms = {q[1] == 1, q[2], q[3], q[4], q[5] == 1, q[6] == 1};
        }
        send(tk::kOximeter, 0x0C,
             {uint8_t(alarms.soundAlarm), alarms.spo2Low, alarms.prLow, alarms.prHigh, uint8_t(alarms.pulseSound),
              uint8_t(alarms.probeOffAlarm)});
    } else if (r.token == tk::kOximeter && (r.cmd == 0x91 || r.cmd == 0x92)) {
        const uint8_t item = p0;
        // Both tables are indexed by item number: 2 to 4 are limits, 1 and 5 are switches. Item 0
        // is in neither, so a write to it is acknowledged without effect and a read gives 0.
        uint8_t *limitSlots[] = {nullptr, nullptr, &alarms.spo2Low, &alarms.prLow, &alarms.prHigh, nullptr};
        bool *flags[] = {nullptr, &alarms.soundAlarm, nullptr, nullptr, nullptr, &alarms.pulseSound};
        // Must come before the tables are indexed, since they hold six entries.
        if (item > 5)
            return;
        if (r.cmd == 0x92 && r.params.size() >= 2) {
            if (limitSlots[item])
                *limitSlots[item] = r.params[1];
            if (flags[item])
                *flags[item] = r.params[1] == 1;
            send(tk::kOximeter, 0x12, {item, 1});
            return;
        }
        const uint8_t value = limitSlots[item] ? *limitSlots[item] : flags[item] ? uint8_t(*flags[item]) : 0;
        send(tk::kOximeter, 0x11, {item, value});
    }
}

void BedsideOximeter::paramTick()
{
    // Mode 1 gives 0x40, or 0x42 with the probe off.
    const uint8_t status = uint8_t((probeOff ? 0x02 : 0) | ((mode & 3) << 6));
    const uint8_t tokenValue = m_model.secondFamily ? tk::kFamilyParam : tk::kOximeter;
    const uint8_t cmd = 0x01;
    // With the probe off, SpO2 and pulse rate go out as 0 while perfusion and battery keep their
    // values. The pulse rate is sent low byte first.
    send(tokenValue, cmd,
         {uint8_t(probeOff ? 0 : spo2), uint8_t((probeOff ? 0 : pulseRate) & 0xFF),
          uint8_t((probeOff ? 0 : pulseRate) >> 8), uint8_t(perfusionTenths), status,
          uint8_t(batteryTenthsVolt & 0x1F)});
}

void BedsideOximeter::waveTick()
{
    // Five samples of 20 ms: a pulse wave at the pulse rate, its beat
    // marked on the sample where a period begins.
    const int period = pulseRate > 0 ? std::max(1, 3000 / pulseRate) : 50; // samples per beat
    std::vector<uint8_t> samples;
    // The phase runs on between ticks, so a beat spans several frames: at 72 beats a minute it
    // lasts 3000 / 72 = 41 samples.
    for (int k = 0; k < 5; ++k, ++m_wavePhase) {
        const int pos = m_wavePhase % period;
        const double x = double(pos) / period;
        // The pulse peaks a fifth into the beat at 20 + 90 = 110, which fits in seven bits and
        // leaves bit 7 for the beat mark. The first sample of a beat is 25, sent as 0x99.
        const int value = probeOff ? 0 : int(20 + 90 * std::exp(-std::pow((x - 0.2) / 0.12, 2)));
        samples.push_back(uint8_t((value & 0x7F) | (pos == 0 && !probeOff ? 0x80 : 0)));
    }
    send(m_model.secondFamily ? tk::kFamilyWave : tk::kOximeter, m_model.secondFamily ? 0x01 : 0x02, samples);
}

void BedsideOximeter::slowTick()
{
    const int raw = temperatureHundredths;
    // High byte first: 3705 is sent as 0E 79. The unit flag only labels the value; nothing is
    // converted.
    send(tk::kTemperature, 0x01, {uint8_t(fahrenheit ? 1 : 0), uint8_t(raw >> 8), uint8_t(raw & 0xFF)});
}

void BedsideOximeter::flowTick()
{
    ++m_flowPhase;
    const int flow = int(2000 + 1500 * std::sin(m_flowPhase * 0.1));
    // 25 ticks of 40 ms make a second, so one second in four is loud.
    const int snore = (m_flowPhase / 25) % 4 == 0 ? 900 : 50;
    send(tk::kRespiration, 0x01,
         {uint8_t(flow & 0xFF), uint8_t(flow >> 8), uint8_t(snore & 0xFF), uint8_t(snore >> 8)});
    // Sent once per 25 ticks, after that tick's flow frame.
    if (m_flowPhase % 25 == 0)
        send(tk::kRespiration, 0x02, {16});
}

} // namespace tl::sim
