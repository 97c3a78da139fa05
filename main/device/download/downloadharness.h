/*
 * Wires a download engine to a simulated port, a device model and a recording observer that share
 * one scheduler, so minutes of protocol time pass without real waiting. A test starts a request,
 * then steps the scheduler until the observer has recorded an outcome or a virtual limit runs out.
 * Afterwards it can check which commands reached the device and compare the filled slots with the
 * device's records. Reading works from the rows a listing left in the observer, so the listing
 * comes first.
 */
#pragma once

// A download engine against simulated serial ports in virtual time.

#include "device/download/downloadengine.h"

#include "oximetermodel.h"
#include "recordingobserver.h"
#include "simserialports.h"

#include <tl/platform/virtualscheduler.h>

#include <gtest/gtest.h>

#include <memory>

namespace tl::download::test {

inline DateTimeParts at(int year, int month, int day, int hour, int minute, int second)
{
    DateTimeParts t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

struct Harness {
    platform::VirtualScheduler scheduler;
    sim::SimSerialPort port;
    sim::RecordingObserver observer{&scheduler};
    // Copied out on each listPorts call, so a test may still add ports after construction.
    QList<platform::SerialPortEntry> ports;
    std::unique_ptr<DownloadEngine> engine;
    // The device on COM3 unless a test adds its own ports.
    sim::OximeterModel device{scheduler};

    explicit Harness(bool withDevice = true)
    {
        if (withDevice) {
            port.attach(QStringLiteral("/sim/3"), &device);
            ports.append(sim::portEntry(3, QStringLiteral("/sim/3")));
        }
        DownloadEnvironment env;
        env.scheduler = &scheduler;
        env.port = &port;
        // The callbacks capture this harness, so it must stay at one address for as long as the
        // engine lives.
        env.configurePort = [this](const QString &path, qint32 baud) { port.configure(path, baud); };
        env.listPorts = [this] { return ports; };
        // Milliseconds become days, the unit of TDateTime: 43,200,000 ms gives 0.5.
        env.now = [this] { return scheduler.nowMs() / 86'400'000.0; };
        env.observer = &observer;
        env.texts = sim::namedTexts();
        engine = std::make_unique<DownloadEngine>(env);
    }

    // Advances virtual time in small steps until `done` holds.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs = 600'000)
    {
        const qint64 end = scheduler.nowMs() + limitMs;
        // The condition is tested before the limit, so one that comes true on the last step still
        // counts, and one that already holds advances no time.
        while (!done()) {
            if (scheduler.nowMs() >= end)
                return false;
            scheduler.advance(5);
        }
        return true;
    }

    bool listAll()
    {
        engine->startSearch();
        return runUntil([this] { return observer.listed || observer.noRecordsSeen; });
    }

    bool readAll()
    {
        QList<int> numbers;
        for (const auto &row : observer.rows)
            numbers << row.recordNo;
        // Cleared before the request, or the result of an earlier read would end the wait at once.
        observer.readDone = 0;
        engine->readRecords(numbers);
        return runUntil([this] { return observer.readDone != 0; });
    }

    // Commands of one code the device received, with their times.
    QList<qint64> commandTimes(uint8_t code) const
    {
        QList<qint64> times;
        for (const auto &a : device.arrivals) {
            // Each offset is tried, so an arrival holding two matching commands yields its time
            // twice. The three bytes must lie within one arrival.
            for (int i = 0; i + 2 < a.bytes.size(); ++i) {
                if (uint8_t(a.bytes[i]) == 0x55 && uint8_t(a.bytes[i + 1]) == 0xAA && uint8_t(a.bytes[i + 2]) == code)
                    times << a.atMs;
            }
        }
        return times;
    }
};

// The slot holds exactly what the device's record says.
inline ::testing::AssertionResult slotMatches(const RecordSlots &recordSlots, int k, const sim::SimRecord &record)
{
    const auto *slot = recordSlots.find(k);
    if (!slot)
        return ::testing::AssertionFailure() << "slot " << k << " never filled";
    QList<int32_t> spo2, pr;
    sim::expectedSamples(record, spo2, pr);
    if (slot->Datacnt != spo2.size())
        return ::testing::AssertionFailure()
               << "slot " << k << " Datacnt " << slot->Datacnt << " expected " << spo2.size();
    for (int i = 0; i < spo2.size(); ++i) {
        if (slot->spo2[size_t(i)] != spo2[i] || slot->pr[size_t(i)] != pr[i])
            return ::testing::AssertionFailure()
                   << "slot " << k << " sample " << i << ": " << slot->spo2[size_t(i)] << "/" << slot->pr[size_t(i)]
                   << " expected " << spo2[i] << "/" << pr[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace tl::download::test
