#pragma once
// Request frames as the station puts them on the line, and a way to hand
// them to one simulated device byte by byte.
#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "sim/internal/InternalWire.h"
#include "sim/SimDevice.h"
#include "tests/support/Hex.h"

namespace velmora::sim::test {

using velmora::test::hexBytes;
inline Bytes hex(const std::string& text) { return hexBytes(text); }

// FE FE FE "BBBBS" address command data CRC "E".
inline Bytes request(const std::string& address, std::uint8_t command, const Bytes& data = {}) {
  const MeterAddress to = addressFromText(address).value();
  Bytes covered(to.begin(), to.end());
  covered.push_back(command);
  covered.insert(covered.end(), data.begin(), data.end());
  const std::uint16_t crc = meterCrc16(covered);
  Bytes frame = hex("FE FE FE 42 42 42 42 53");
  frame.insert(frame.end(), covered.begin(), covered.end());
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(0x45);
  return frame;
}

// Every answer the bytes complete, in order.
inline std::vector<SimReply> feed(SimDevice& device, const Bytes& bytes) {
  std::vector<SimReply> replies;
  for (std::uint8_t b : bytes) {
    if (auto r = device.hear(b)) replies.push_back(std::move(*r));
  }
  return replies;
}

// The single answer to one request; nullopt when the device stays silent.
// More than one answer to one request is a failure of the test.
inline std::optional<Bytes> answerTo(SimDevice& device, const Bytes& frame) {
  device.lineIdle();
  auto replies = feed(device, frame);
  if (replies.size() > 1) throw std::logic_error("several answers to one request");
  if (replies.empty()) return std::nullopt;
  return replies.front().bytes;
}

}  // namespace velmora::sim::test
