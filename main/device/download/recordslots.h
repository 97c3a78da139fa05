#pragma once

#include "storage/records/spo2record.h"

#include <array>
#include <memory>
#include <vector>

namespace tl::download {

// What a record's header told about it, kept for every listed record
// without its 82 KB of samples.
struct ListedRecord {
    TDateTime JH_time = 0;
    TDateTime End_time = 0;
    int32_t Datacnt = 0;
    uint8_t speed = 0;
    uint8_t mode = 1;
    // False when the header's date was no date ("Error:" in the list):
    // such a record has no start time to be stored under.
    bool dateValid = true;
};

// RecordSlots with RecordByteCounts: record k of the device (1..3000) is
// built in slot k. A slot's record is allocated when its data is read (3000
// records up front would take 246 MB); listing keeps only the header, and
// each slot keeps its own sample width so records of two- and three-byte
// devices decode side by side.
class RecordSlots
{
public:
    static constexpr int kCount = 3000;

    RecordSlots();
    ~RecordSlots();

    static bool isValidSlot(int k) { return k >= 1 && k <= kCount; }

    // The record of slot k, allocated when first asked for and filled with
    // the slot's header; the samples start at zero.
    records::TSpO2RecordFile &at(int k);
    // The record of slot k when it was ever used; null otherwise.
    const records::TSpO2RecordFile *find(int k) const;

    const ListedRecord &header(int k) const;
    void setHeader(int k, const ListedRecord &header);

    int byteCount(int k) const { return isValidSlot(k) ? m_byteCounts[size_t(k)] : 0; }
    void setByteCount(int k, int count);
    int sampleWidth(int k) const { return isValidSlot(k) ? m_widths[size_t(k)] : 2; }
    void setSampleWidth(int k, int width);

    int allocatedCount() const;
    // Frees every slot.
    void clear();

private:
    std::vector<std::unique_ptr<records::TSpO2RecordFile>> m_slots;
    std::vector<ListedRecord> m_headers;
    std::array<int32_t, kCount + 1> m_byteCounts{};
    std::array<uint8_t, kCount + 1> m_widths{};
};

} // namespace tl::download
