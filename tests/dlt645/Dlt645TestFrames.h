#pragma once
// Meter answers for the 645 tests, built here byte by byte so that a slip in
// the station's own frame builder cannot hide in them.
#include <cstdint>
#include <string>

#include "platform/Bytes.h"
#include "tests/support/Hex.h"

namespace velmora::test {

// Meter 000000000001 on the wire, A0 first.
inline const Bytes kMeter1{0x01, 0x00, 0x00, 0x00, 0x00, 0x00};

// 68, address, 68, control, L, data as given (already on-wire, +33H), sum, 16.
inline Bytes meterFrame(std::uint8_t control, const Bytes& wireData, const Bytes& address = kMeter1) {
  Bytes f{0x68};
  f.insert(f.end(), address.begin(), address.end());
  f.push_back(0x68);
  f.push_back(control);
  f.push_back(static_cast<std::uint8_t>(wireData.size()));
  f.insert(f.end(), wireData.begin(), wireData.end());
  unsigned sum = 0;
  for (std::uint8_t b : f) sum += b;
  f.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  f.push_back(0x16);
  return f;
}

inline Bytes meterFrame(std::uint8_t control, const std::string& wireData, const Bytes& address = kMeter1) {
  return meterFrame(control, hexBytes(wireData), address);
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace velmora::test
