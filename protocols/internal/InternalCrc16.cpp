/*
 * Computes the check value of internal frames with a 256-entry table built at compile time.
 */
#include "protocols/internal/InternalCrc16.h"

#include <array>

namespace velmora {

namespace {

// Entry i: the CRC of the single byte i, shifted through x^16 + x^12 + x^5 + 1.
constexpr std::array<std::uint16_t, 256> makeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i << 8;
    // Bits above bit 15 stay in r until the cast: for i = 1, seven shifts give 8000H and the
    // eighth 11021H, stored as 1021H.
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000u) ? ((r << 1) ^ 0x1021u) : (r << 1);
    table[i] = static_cast<std::uint16_t>(r);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0x1021 && kTable[2] == 0x2042 && kTable[255] == 0x1EF0);

}  // namespace

std::uint16_t InternalCrc16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t r = 0;
  for (std::size_t n = 0; n < size; ++n) {
    // Saved first, because the shift pushes this byte out. The bytes 01 00 00 give 0001H, 0100H,
    // then 0000H ^ kTable[1] = 1021H.
    const std::uint8_t high = static_cast<std::uint8_t>(r >> 8);
    r = static_cast<std::uint16_t>((r << 8) | data[n]);
    r = static_cast<std::uint16_t>(r ^ kTable[high]);
  }
  return r;
}

}  // namespace velmora
