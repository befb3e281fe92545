#pragma once
// The M-Bus link layer (EN 13757-2): the single character E5H, short frames
// 10H C A CS 16H, control and long frames 68H L L 68H C A CI data CS 16H,
// the requests the station sends and the locator that finds a meter's answer
// in the received bytes. Pure functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace velmora {

namespace mbus {

inline constexpr std::uint8_t kAck = 0xE5;
inline constexpr std::uint8_t kShortStart = 0x10;
inline constexpr std::uint8_t kLongStart = 0x68;
inline constexpr std::uint8_t kStop = 0x16;

// Control field: bit 6 from the master, bit 5 FCB, bit 4 FCV.
inline constexpr std::uint8_t kSndNke = 0x40;
inline constexpr std::uint8_t kSndUd = 0x53;
inline constexpr std::uint8_t kReqUd2 = 0x5B;
inline constexpr std::uint8_t kFcb = 0x20;
// RSP_UD from a meter: 08H with its ACD and DFC bits (08H, 18H, 28H, 38H).
inline constexpr std::uint8_t kRspUd = 0x08;

// Addresses: 0 a meter not yet configured, 1..250 configured meters, FDH
// the meter selected by its secondary address, FEH every meter (each
// answers), FFH every meter (none answers).
inline constexpr std::uint8_t kLastPrimary = 250;
inline constexpr std::uint8_t kSelected = 0xFD;
inline constexpr std::uint8_t kTestAddress = 0xFE;
inline constexpr std::uint8_t kBroadcast = 0xFF;

// CI fields of the master's data and of the meter's answers.
inline constexpr std::uint8_t kCiDataSend = 0x51;
inline constexpr std::uint8_t kCiSelect = 0x52;
inline constexpr std::uint8_t kCiBaudFirst = 0xB8;  // 300 baud; B8H + n for the rates below
inline constexpr std::uint8_t kCiApplicationError = 0x70;
inline constexpr std::uint8_t kCiLongHeader = 0x72;
inline constexpr std::uint8_t kCiNoHeader = 0x78;
inline constexpr std::uint8_t kCiShortHeader = 0x7A;

// The rates CI B8H..BFH choose, in that order.
inline constexpr int kBaudRates[8] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

}  // namespace mbus

// The arithmetic sum modulo 256 of [data, data + size).
std::uint8_t mbusChecksum(const std::uint8_t* data, std::size_t size);

Bytes mbusShortFrame(std::uint8_t control, std::uint8_t address);
Bytes mbusLongFrame(std::uint8_t control, std::uint8_t address, std::uint8_t ci, const Bytes& data);

// SND_NKE: resets the meter's link layer; the next REQ_UD2 carries FCB 1.
Bytes mbusSndNke(std::uint8_t address);
// REQ_UD2 with the frame count bit: a meter that sees the same FCB twice
// sends its last answer again, a toggled FCB gets the next telegram.
Bytes mbusReqUd2(std::uint8_t address, bool fcb);
// SND_UD with its CI and data.
Bytes mbusSndUd(std::uint8_t address, bool fcb, std::uint8_t ci, const Bytes& data);

// The selection by secondary address, as 8 identification digits (0-9 or
// F for any digit), the manufacturer (two bytes as on the line, FFFFH any),
// the version and the medium (FFH any). Throws nothing: the fields are
// checked when they are read from the page.
struct MbusSecondary {
  std::uint8_t id[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // on the line: lowest pair of digits first
  std::uint16_t manufacturer = 0xFFFF;
  std::uint8_t version = 0xFF;
  std::uint8_t medium = 0xFF;
};
// The eight digits (most significant first), F or f standing for any digit;
// nullopt for another text.
std::optional<MbusSecondary> mbusSecondaryOf(const std::string& digits);
// The digits of a selection's identification, most significant first.
std::string mbusSecondaryDigits(const MbusSecondary& s);
Bytes mbusSelect(const MbusSecondary& s, bool fcb);

// Manufacturer codes: three letters A..Z packed in 15 bits.
std::optional<std::uint16_t> mbusManufacturerCode(const std::string& letters);
std::string mbusManufacturerLetters(std::uint16_t code);

// What the station waits for after a request.
enum class MbusExpect {
  Ack,       // E5H, after SND_NKE and SND_UD
  UserData,  // a long frame RSP_UD, after REQ_UD2
};

struct MbusLocation {
  enum class Kind { NeedMore, Accepted } kind = Kind::NeedMore;
  std::size_t start = 0;
  std::size_t length = 0;
  // Leading bytes judged and thrown away: noise, frames of another kind,
  // frames that failed their checks.
  std::size_t consumed = 0;
  // A frame failed its sum, its stop byte or its length on the way.
  bool rejected = false;
};

// Finds the answer the station waits for in [work, work + size). Bytes
// before it that can start no frame, and frames that fail their checks, are
// passed over: the search starts again at the next byte, so an answer behind
// noise or behind a damaged frame is still found. A long frame from another
// primary address than `address` (when given) answers another request and
// is passed over too. Never reads outside the buffer.
MbusLocation locateMbusAnswer(const std::uint8_t* work, std::size_t size, MbusExpect expect,
                              std::optional<std::uint8_t> address = std::nullopt);
inline MbusLocation locateMbusAnswer(const Bytes& work, MbusExpect expect,
                                     std::optional<std::uint8_t> address = std::nullopt) {
  return locateMbusAnswer(work.data(), work.size(), expect, address);
}

}  // namespace velmora
