#include "device/download/recordslots.h"

namespace tl::download {

RecordSlots::RecordSlots()
    : m_slots(kCount + 1)
{
    m_widths.fill(2);
}

RecordSlots::~RecordSlots() = default;

records::TSpO2RecordFile &RecordSlots::at(int k)
{
    Q_ASSERT(isValidSlot(k));
    auto &slot = m_slots[size_t(k)];
    if (!slot)
        slot = std::make_unique<records::TSpO2RecordFile>();
    return *slot;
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
    m_byteCounts.fill(0);
    m_widths.fill(2);
}

} // namespace tl::download
