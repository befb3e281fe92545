#pragma once
// Answers of an internal meter as the tests script them.
#include <cstdint>
#include <string>

#include "protocols/internal/InternalCrc16.h"
#include "platform/Bytes.h"

namespace velmora::test {

// "SSSSB", address (wire order), command, data, CRC high byte first, "E".
inline Bytes internalAnswer(const Bytes& address, std::uint8_t command, const Bytes& data = {}) {
  Bytes body = address;
  body.push_back(command);
  body.insert(body.end(), data.begin(), data.end());
  const std::uint16_t crc = InternalCrc16(body);
  Bytes frame = bytesOf("SSSSB");
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back('E');
  return frame;
}

// Reading-answer data: type, status, four count bytes, four password bytes.
inline Bytes readingData(std::uint8_t type, std::uint8_t status, const Bytes& count4 = {0x34, 0x12, 0x00, 0x00},
                         const Bytes& password4 = {0x35, 0x78, 0x78, 0x78}) {
  Bytes data{type, status};
  data.insert(data.end(), count4.begin(), count4.end());
  data.insert(data.end(), password4.begin(), password4.end());
  return data;
}

inline const Bytes kMeter1{0x01, 0x00, 0x00, 0x00};

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace velmora::test
