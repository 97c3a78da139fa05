/*
 * Hands the contents of a data file on to the rest of the program. Continuous records go into the
 * record slots, the identifier counts into the Download_tmp table, and the ticked rows into the
 * selection to be saved. Slot i holds the record at list index i - 1, and the selection relies on
 * that numbering.
 */
#include "device/datafiles/datafileslots.h"

#include "core/database/records.h"
#include "core/database/rows.h"
#include "core/database/schema.h"

#include <algorithm>

namespace tl::datafiles {

int fillRecordSlots(const DataFileContents &contents, download::RecordSlots &recordSlots)
{
    const int count = std::min<int>(int(contents.records.size()), download::RecordSlots::kCount);
    for (int i = 1; i <= count; ++i) {
        const ContinuousRecord &from = contents.records[i - 1];
        records::TSpO2RecordFile &to = recordSlots.at(i);
        to.JH_time = from.start;
        to.speed = uint8_t(from.speed);
        to.mode = uint8_t(from.mode);
        to.Datacnt = from.sampleCount();
        for (int j = 0; j < to.Datacnt; ++j) {
            to.spo2[size_t(j)] = from.spo2[size_t(j)];
            to.pr[size_t(j)] = from.pr[size_t(j)];
        }
        // Comes after start, speed and sample count are set, since the end follows from them: 30
        // samples at speed 1 end 29 seconds after the start.
        to.updateEndTime();
        // The head's count is unsigned; a value above INT32_MAX would not fit the int, so it is
        // capped first.
        recordSlots.setByteCount(i, int(std::min<uint32_t>(from.byteCount, uint32_t(INT32_MAX))));
        recordSlots.setSampleWidth(i, 2);
    }
    return count;
}

void storeDeviceIds(db::Database &db, const DataFileContents &contents)
{
    QList<db::RowValues> rows;
    for (const DeviceIdCounts &c : contents.deviceIds)
        rows.append({{QStringLiteral("IDs"), c.id},
                     {QStringLiteral("Spo2Cont"), c.spo2Cont},
                     {QStringLiteral("Spo2Dot"), c.spo2Dot},
                     {QStringLiteral("TempDot"), c.tempDot},
                     {QStringLiteral("sel_flag"), false}});
    db::replaceRows(db, db::table::DownloadTmp, rows);
}

void storeSelFlags(db::Database &db, const QStringList &ids, const QList<bool> &selFlags)
{
    db::DownloadListRepository(db).setSelected(ids, selFlags);
}

save::Rm44Selection rm44Selection(const DataFileContents &contents, const downloadlists::DownloadSelection &ticks)
{
    using namespace downloadlists;
    save::Rm44Selection out;
    // A continuous entry is passed on by slot number, so the slots must still hold these same
    // contents, and rows past the last slot are left out. The spot entries below carry their own
    // values.
    for (int row = 0; row < contents.records.size() && row < download::RecordSlots::kCount; ++row)
        if (ticks.entryTicked(kContinuous, row))
            out.continuous.append({row + 1, contents.records[row].deviceId});
    for (int row = 0; row < contents.spotChecks.size(); ++row)
        if (ticks.entryTicked(kSpo2Spot, row)) {
            const Spo2Spot &s = contents.spotChecks[row];
            out.spotChecks.append({s.deviceId, s.time, s.spo2, s.pr, s.mode});
        }
    for (int row = 0; row < contents.temperatures.size(); ++row)
        if (ticks.entryTicked(kTemperature, row)) {
            const TemperatureSpot &t = contents.temperatures[row];
            out.temperatures.append({t.deviceId, t.time, t.raw});
        }
    return out;
}

} // namespace tl::datafiles
