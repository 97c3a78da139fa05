#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tl::frames {

// CRC-8/MAXIM (Dallas 1-Wire): reflected polynomial 0x8C, initial value 0,
// no final XOR. Closes every device frame and the Bluetooth adapter's text
// commands.
uint8_t Crc8Maxim(const uint8_t *bytes, size_t count);

// The 256-entry table behind Crc8Maxim: crc := table[crc ^ byte].
const std::array<uint8_t, 256> &crc8MaximTable();

} // namespace tl::frames
