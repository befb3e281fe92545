#pragma once
// The internal protocol as the maker's meters speak it: their CRC, their
// address bytes, the request reader in the meter firmware and the answer
// frame. Kept apart from the station's own frame code on purpose, so that a
// mistake on one side shows up as a failed exchange instead of hiding on both.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace velmora::sim {

// CRC-CCITT by table, without the usual sixteen zero bits fed after the data:
// r := ((r << 8) | b) ^ table[r >> 8], starting from 0, no final XOR.
std::uint16_t meterCrc16(const Bytes& data);
std::uint16_t meterCrc16(const std::uint8_t* data, std::size_t size);

// Address bytes as they travel: the last pair of the 8-digit text first.
using MeterAddress = std::array<std::uint8_t, 4>;
inline constexpr MeterAddress kBroadcastAddress{0xFF, 0xFF, 0xFF, 0xFF};

// "00000001" -> 01 00 00 00. Exactly eight hex digits; nullopt otherwise.
std::optional<MeterAddress> addressFromText(const std::string& text);
// 01 00 00 00 -> "00000001".
std::string addressText(const MeterAddress& address);

// Command bytes the meters and nodes understand.
namespace cmd {
inline constexpr std::uint8_t Read = 0x52;          // "R"
inline constexpr std::uint8_t SelfTest = 0x54;      // "T"
inline constexpr std::uint8_t ValveOpen = 0x4B;     // "K"
inline constexpr std::uint8_t ValveClose = 0x47;    // "G"
inline constexpr std::uint8_t SetAddress = 0x49;    // "I"
inline constexpr std::uint8_t SetPassword = 0x53;   // "S"
inline constexpr std::uint8_t SetReading = 0x44;    // "D"
inline constexpr std::uint8_t WheelMode = 0x4D;     // "M"
inline constexpr std::uint8_t Version = 0x46;       // "F"
inline constexpr std::uint8_t VersionInfo = 0xC1;
inline constexpr std::uint8_t ExtraVersion = 0xE1;
inline constexpr std::uint8_t CopyrightEn = 0xC6;
inline constexpr std::uint8_t CopyrightCn = 0xE6;
inline constexpr std::uint8_t FactorySetup = 0x58;  // "X"
inline constexpr std::uint8_t NodeOpen = 0x4F;      // "O"
inline constexpr std::uint8_t NodeClose = 0x43;      // "C"
}  // namespace cmd

// Data bytes a request of this command carries; -1 for a command no meter
// knows (the firmware cannot tell where such a frame ends and drops it).
int requestDataLength(std::uint8_t command);

struct InternalRequest {
  MeterAddress address{};
  std::uint8_t command = 0;
  Bytes data;
  Bytes frame;  // from "BBBBS" through "E"
};

// The firmware's receiver: hunts for "BBBBS" (any preamble or noise before it
// is skipped), takes address and command, then as many data bytes as the
// command carries, the CRC and the end byte. A frame with a wrong CRC or end
// byte is dropped without a word.
class InternalRequestReader {
 public:
  std::optional<InternalRequest> push(std::uint8_t byte);
  void reset();

 private:
  std::array<std::uint8_t, 5> window_{};
  std::size_t windowFill_ = 0;
  bool inFrame_ = false;
  Bytes body_;  // after "BBBBS"
};

// "SSSSB", address, command, data, CRC high and low, "E". With corruptCrc
// the check value is deliberately wrong.
Bytes internalAnswer(const MeterAddress& address, std::uint8_t command, const Bytes& data, bool corruptCrc = false);

}  // namespace velmora::sim
