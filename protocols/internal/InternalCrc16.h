#pragma once
// The internal meters' 16-bit check value: CRC-CCITT table (polynomial
// 1021H, MSB first, start 0) driven so that each byte is shifted in at the
// low end. No zero bytes are fed after the data, so a one- or two-byte
// message is its own CRC and the value differs from CRC-16/XMODEM.
#include <cstddef>
#include <cstdint>

#include "platform/Bytes.h"

namespace velmora {

std::uint16_t InternalCrc16(const std::uint8_t* data, std::size_t size);
inline std::uint16_t InternalCrc16(const Bytes& bytes) { return InternalCrc16(bytes.data(), bytes.size()); }

}  // namespace velmora
