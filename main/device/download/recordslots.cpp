/*
 * Keeps parallel tables indexed by record number, in which headers are stored cheaply and a full
 * record is built from its header on first access. Set the header before asking for the record,
 * since a later header discards it.
 */
#include "device/download/recordslots.h"

#include <algorithm>

namespace tl::download {

// One extra element lets k index directly; element 0 stays unused.
RecordSlots::RecordSlots() : m_slots(kCount + 1), m_headers(kCount + 1) { m_widths.fill(2); }

RecordSlots::~RecordSlots() = default;

records::TSpO2RecordFile &RecordSlots::at(int k)
{
    Q_ASSERT(isValidSlot(k));
    auto &slot = m_slots[size_t(k)];
    if (!slot) {
        slot = std::make_unique<records::TSpO2RecordFile>();
        const ListedRecord &h = m_headers[size_t(k)];
        slot->JH_time = h.JH_time;
        slot->End_time = h.End_time;
        slot->Datacnt = h.Datacnt;
        slot->speed = h.speed;
        slot->mode = h.mode;
    }
    return *slot;
}

const ListedRecord &RecordSlots::header(int k) const
{
    // Static, so the reference returned for an invalid k stays valid.
    static const ListedRecord none;
    return isValidSlot(k) ? m_headers[size_t(k)] : none;
}

void RecordSlots::setHeader(int k, const ListedRecord &header)
{
    if (!isValidSlot(k))
        return;
    // References and pointers from at() or find() for this slot dangle afterwards; its byte count
    // and sample width stay.
    m_headers[size_t(k)] = header;
    // A record read before under an older header starts again.
    m_slots[size_t(k)].reset();
}

const records::TSpO2RecordFile *RecordSlots::find(int k) const
{
    return isValidSlot(k) ? m_slots[size_t(k)].get() : nullptr;
}

void RecordSlots::setByteCount(int k, int count)
{
    if (isValidSlot(k))
        m_byteCounts[size_t(k)] = count;
}

void RecordSlots::setSampleWidth(int k, int width)
{
    // Any width other than 3 is stored as 2.
    if (isValidSlot(k))
        m_widths[size_t(k)] = uint8_t(width == 3 ? 3 : 2);
}

int RecordSlots::allocatedCount() const
{
    int n = 0;
    for (const auto &slot : m_slots)
        n += slot ? 1 : 0;
    return n;
}

void RecordSlots::clear()
{
    for (auto &slot : m_slots)
        slot.reset();
    std::fill(m_headers.begin(), m_headers.end(), ListedRecord());
    m_byteCounts.fill(0);
    m_widths.fill(2);
}

} // namespace tl::download
