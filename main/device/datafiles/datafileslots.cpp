#include "device/datafiles/datafileslots.h"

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
        to.updateEndTime();
        recordSlots.setByteCount(i, int(std::min<uint32_t>(from.byteCount, uint32_t(INT32_MAX))));
        recordSlots.setSampleWidth(i, 2);
    }
    return count;
}

} // namespace tl::datafiles
