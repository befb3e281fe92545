#pragma once
// The DL/T 645 frame as the station builds and accepts it: 68H, six address
// bytes A0 first, 68H, control code, length L, the data bytes each plus 33H,
// the 8-bit sum from the first 68H through the data, 16H. Requests go out
// behind FE FE FE through Send645Frame, which the 188 page shares.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Bytes.h"
#include "protocols/common/Send645Frame.h"
#include "protocols/common/SumCheckedFrame.h"

namespace velmora {

namespace dlt645 {

inline constexpr std::uint8_t kStart = sumframe::kStart;
inline constexpr std::uint8_t kEnd = sumframe::kEnd;
inline constexpr std::uint8_t kPreambleByte = sumframe::kPreambleByte;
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

// The frame through its data followed by its check byte and 16H, and the
// same behind FE FE FE as it goes on the line (the shared 68H frame).
inline Bytes complete645Frame(const Bytes& throughData) { return completeSumFrame(throughData); }
inline Bytes with645Preamble(const Bytes& complete) { return withSumFramePreamble(complete); }

// The 645 answer in the shared 68H frame: at least twelve bytes, at least
// L + 12 of them, the sum of the bytes before the check byte equal to it;
// the bytes behind the frame do not matter. A frame at the first 68H needs
// neither its 68H at offset 7 nor its end byte; one found behind noise needs
// both (locateSumFrame).
inline constexpr SumFrameLayout kDlt645Layout{dlt645::kLengthAt, dlt645::kMinFrame, false, 7};
using Dlt645Location = SumFrameLocation;
inline Dlt645Location locate645Answer(const std::uint8_t* work, std::size_t size) {
  return locateSumFrame(work, size, kDlt645Layout);
}
inline Dlt645Location locate645Answer(const Bytes& work) { return locate645Answer(work.data(), work.size()); }

}  // namespace velmora
