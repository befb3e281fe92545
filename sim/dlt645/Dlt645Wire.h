#pragma once
// DL/T 645 frames as a meter's firmware sees them: FE wake-up bytes are
// skipped, a frame is 68H, six address bytes (lowest pair first), 68H, the
// control code, the length L, L data bytes each carried plus 33H, the sum of
// everything before it and 16H. Written for the simulator, apart from the
// station's own frame code.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace velmora::sim {

using Dlt645Address = std::array<std::uint8_t, 6>;  // A0 first, as on the wire

// "000000000001" (A5 first, as printed on the meter) as wire bytes.
std::optional<Dlt645Address> dlt645AddressFromText(const std::string& text);
std::string dlt645AddressText(const Dlt645Address& a);

struct Dlt645Request {
  Dlt645Address address{};
  std::uint8_t control = 0;
  Bytes data;   // with the 33H taken off
  Bytes frame;  // as heard, from 68H to 16H
};

// Collects a request byte by byte; a frame with a wrong sum or end byte is
// dropped as a meter drops it, and the search goes on at the next 68H.
class Dlt645RequestReader {
 public:
  std::optional<Dlt645Request> push(std::uint8_t byte);
  void reset() { buffer_.clear(); }

 private:
  Bytes buffer_;
};

// An answer frame; data given without the 33H. badSum corrupts the check byte.
Bytes dlt645Frame(const Dlt645Address& address, std::uint8_t control, const Bytes& data, bool badSum = false);

}  // namespace velmora::sim
