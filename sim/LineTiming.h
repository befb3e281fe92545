#pragma once
// Time on an asynchronous serial line: a character takes its start bit,
// data bits, parity bit and stop bits; 8 data bits, no parity and two stop
// bits make 11 bit times per byte.
#include <cstddef>

namespace velmora::sim {

inline int bitsPerCharacter(int dataBits, bool parity, int stopBits) {
  return 1 + dataBits + (parity ? 1 : 0) + stopBits;
}

// Microseconds that n characters take; computed from the count so that long
// answers do not pile up rounding errors.
inline long long charactersTimeUs(std::size_t n, int baud, int bitsPerChar = 11) {
  if (baud <= 0) return 0;
  return static_cast<long long>(n) * bitsPerChar * 1000000LL / baud;
}

}  // namespace velmora::sim
