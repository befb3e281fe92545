#pragma once
// The DL/T 645 frame as the station builds and accepts it: 68H, six address
// bytes A0 first, 68H, control code, length L, the data bytes each plus 33H,
// the 8-bit sum from the first 68H through the data, 16H. Requests go out
// behind FE FE FE. The 188 page sends its frames through the same routine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

namespace dlt645 {

inline constexpr std::uint8_t kStart = 0x68;
inline constexpr std::uint8_t kEnd = 0x16;
inline constexpr std::uint8_t kPreambleByte = 0xFE;
// Offsets from the frame's first 68H.
inline constexpr std::size_t kAddressAt = 1;
inline constexpr std::size_t kControlAt = 8;
inline constexpr std::size_t kLengthAt = 9;
inline constexpr std::size_t kDataAt = 10;
// Start, address, start, control, length, check, end: a frame without data.
inline constexpr std::size_t kMinFrame = 12;

// The two broadcast addresses of the page.
inline constexpr const char* kBroadcast9 = "999999999999";
inline constexpr const char* kBroadcastA = "AAAAAAAAAAAA";

}  // namespace dlt645

// A 12-character address text as the six bytes A0..A5: the pair at
// characters 11-12 first, 1-2 last. A pair the text does not reach is 0, a
// one-character pair is that digit, characters past the twelfth are not
// used. Throws ConvertError on a non-hexadecimal character, before anything
// is built.
Bytes dlt645AddressBytes(const std::string& text);

// The frame from its first 68H through the last data byte; values are the
// data before the 33H offset (identifier DI0 first, then what follows it).
Bytes build645Frame(const Bytes& addressA0First, std::uint8_t control, const Bytes& values);

// A two-byte identifier written DI1 DI0 (0x9010) as its values DI0, DI1.
Bytes identifier2(std::uint16_t di);
// A four-byte identifier (0x04000503) as DI0, DI1, DI2, DI3.
Bytes identifier4(std::uint32_t di);

// The frame through its data followed by its check byte and 16H: the frame
// the meter sees and the station keeps as the request's echo.
Bytes complete645Frame(const Bytes& throughData);
// What goes on the line: FE FE FE and the complete frame.
Bytes with645Preamble(const Bytes& complete);

// Where a complete answer stands in the received bytes (the request's echo
// already removed): from the first 68H, at least twelve bytes, at least
// L + 12 of them, and the sum of the bytes before the check byte equal to
// it. The 68H at offset 7 and the end byte are not checked. Without any
// 68H nothing is complete.
struct Dlt645Location {
  bool complete = false;
  std::size_t start = 0;        // the first 68H
  std::size_t frameLength = 0;  // L + 12, through the end byte
};
Dlt645Location locate645Answer(const std::uint8_t* work, std::size_t size);
inline Dlt645Location locate645Answer(const Bytes& work) { return locate645Answer(work.data(), work.size()); }

// The send routine of the 645 and 188 pages: adds the check byte, 16H and
// the preamble, keeps the frame without the preamble as SentFrame, empties
// edtR, and runs the exchange with lblTxzt, lblTxzt188 and lblKLMtxzt
// showing "进行中". Returns when the answer is accepted or timed out.
void Send645Frame(TFrmMain& f, const Bytes& frameFrom68ThroughData);

}  // namespace velmora
