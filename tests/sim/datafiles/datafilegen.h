#pragma once

// Test-side writer of the data files recording oximeters (OXIMETER.DAT) and
// the combined oximeter and thermometer (RM-44.DAT) leave on their volume,
// with what the readers must find in them.

#include "device/datafiles/datafiles.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tl::sim {

struct SimDate {
    int year = 2026, month = 3, day = 14, hour = 22, minute = 5, second = 30;
};

struct OximeterDatRecord {
    SimDate date;
    int speed = 1;
    int modeByte = 1;
    std::vector<uint8_t> spo2; // pulse rate beside it, same length
    std::vector<uint8_t> pr;
    int extraByte = 0; // 1: an odd byte count B = 2n + 1
};

struct Rm44Continuous {
    SimDate date;
    int modeByte = 0; // mode - 1
    QString id;
    std::vector<uint8_t> spo2;
    std::vector<uint8_t> pr;
};
struct Rm44Temperature {
    SimDate date;
    QString id;
    int raw = 3655;
    uint32_t length = 2;
};
struct Rm44SpotCheck {
    SimDate date;
    int modeByte = 0;
    QString id;
    int spo2 = 97;
    int pr = 72;
    uint32_t length = 2;
};

struct Rm44DatContent {
    QList<Rm44Continuous> continuous;
    QList<Rm44Temperature> temperatures;
    QList<Rm44SpotCheck> spotChecks;
    // Where the first head of each section is written; its entries follow
    // one another through the section's ring (0: the ring's first position).
    std::array<uint32_t, 3> firstHead{};
};

struct GeneratedDataFile {
    QByteArray bytes;
    datafiles::DataFileContents expected; // records, spot lists and Download_tmp rows
    // Head positions per section (OXIMETER.DAT: section 0 only).
    std::array<std::vector<uint32_t>, 3> heads;
};

// OXIMETER.DAT of the full size (522,369 bytes) holding the records one after
// another through the ring from firstHead (0: the ring's first position).
GeneratedDataFile makeOximeterDat(const QList<OximeterDatRecord> &records, uint32_t firstHead = 0);
GeneratedDataFile makeRm44Dat(const Rm44DatContent &content);

// Seeded content: `count` records of `samples` samples each, dates a few
// hours apart, values in the ranges a finger gives.
QList<OximeterDatRecord> sampleOximeterRecords(int count, int samples, uint32_t seed);
// Continuous records, temperatures and spot checks of `ids` devices.
Rm44DatContent sampleRm44Content(int continuous, int samples, int temperatures, int spotChecks, int ids, uint32_t seed);

// The largest files the formats allow: the ring full of records of the most
// samples, and 1,023 entries in each spot section.
QList<OximeterDatRecord> fullOximeterRecords(uint32_t seed);
Rm44DatContent fullRm44Content(uint32_t seed);

uint8_t toBcd(int value);

} // namespace tl::sim
