#pragma once

// The device side of the live frames: a wireless bedside oximeter that
// answers the identification requests of its model, streams parameter,
// wave and (by model) temperature, flow/snore and respiration-rate reports
// once asked, answers keep-alives with status reports and keeps its alarm
// settings, serial number, user ID and clock. Models are rows of a table;
// the second family (SpO2_WQT) answers the family requests and streams
// under its own tokens.

#include "linefaults.h"

#include "deviceframe.h"
#include "framemessages.h"

#include <tl/platform/scheduler.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tl::sim {

struct BedsideModel {
    const char *productId;  // model text of the model answer; product text of the device answer
    const char *deviceName; // name of the device-name answer (second family), else ""
    bool secondFamily = false;
    uint8_t softwareVersion = 0x47; // two nibbles: 4.7
    uint8_t hardwareVersion = 0x12;
    bool answersModelInfo = true;
    bool answersDeviceInfo = true;
    bool temperature = false;
    bool flowSnore = false;
};

// The table of models the simulator plays.
const QList<BedsideModel> &bedsideModels();
// A row by its product text or device name; the first row when unknown.
const BedsideModel &bedsideModel(const QString &name);

class BedsideOximeter
{
public:
    BedsideOximeter(platform::IScheduler &scheduler, const BedsideModel &model);
    ~BedsideOximeter();

    // Bytes from the host.
    void receive(const QByteArray &bytes);
    // Where the device's bytes go (set by the transport).
    std::function<void(const QByteArray &)> transmit;
    // Faults on the way out.
    void setFaults(const LineFaults &faults) { m_out.setFaults(faults); }

    // What the device measures now.
    int spo2 = 97;
    int pulseRate = 72;
    int perfusionTenths = 35;
    bool probeOff = false;
    int mode = 1;               // 0..2, sent in status bits 7-6
    int batteryTenthsVolt = 28; // bits 4-0 of the battery byte
    int temperatureHundredths = 3705;
    bool fahrenheit = false;
    QString serialNumber = QStringLiteral("SN0001");
    QString userId;
    frames::AlarmBlock alarms{true, 90, 50, 120, true, true};
    // Sends nothing at all (a device that hangs), answers included.
    bool silent = false;

    const BedsideModel &model() const { return m_model; }
    bool paramStreamOn() const { return m_paramOn; }
    bool waveStreamOn() const { return m_waveOn; }
    // Every request received, by name of the command table ("KeepAlive").
    QStringList requests;
    frames::DeviceClock clock;

private:
    void handle(const frames::DeviceFrame &request);
    void send(const std::vector<uint8_t> &frame);
    void send(uint8_t tokenValue, uint8_t cmd, std::vector<uint8_t> params);
    void sendText(uint8_t tokenValue, uint8_t cmd, const QByteArray &text);
    void setStreams(bool param, bool wave);
    void paramTick();
    void waveTick();
    void slowTick();
    void flowTick();

    platform::IScheduler &m_scheduler;
    BedsideModel m_model;
    frames::FrameScanner m_scanner{4096, frames::kFromHost};
    FaultyLine m_out;
    bool m_paramOn = false;
    bool m_waveOn = false;
    int m_wavePhase = 0;
    int m_flowPhase = 0;
    std::unique_ptr<platform::ITimer> m_paramTimer; // 1 s
    std::unique_ptr<platform::ITimer> m_waveTimer;  // 100 ms, five samples each
    std::unique_ptr<platform::ITimer> m_slowTimer;  // 5 s: temperature
    std::unique_ptr<platform::ITimer> m_flowTimer;  // 40 ms: flow and snore, respiration rate each second
};

} // namespace tl::sim
