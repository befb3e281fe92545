#pragma once
// Field texts of the internal meters' answers. Every function reads only the
// bytes it is given; k offsets are counted from the first "S" of "SSSSB".
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// Four address bytes, least significant pair first, back to the 8-digit text.
std::string internalAddressText(const std::uint8_t* address4);

// High four bits of the type byte.
std::string meterKindText(std::uint8_t typeByte);

// Four BCD count bytes, least significant pair first; a nibble above 9 makes
// the whole count 0.
std::uint32_t readingCount(const std::uint8_t* count4);
// count x 10^exponent x 0.001 as "0.###": at most three decimals, trailing
// zeros and a bare point dropped, no thousands separator. Exact for every
// count and exponent 0..15 (up to twenty digits, beyond a 64-bit integer).
std::string scaledReadingText(std::uint32_t count, int exponent);

// Status byte; the self-test answer reports only the valve and signal bits.
std::string meterStatusText(std::uint8_t status, bool selfTest);

// The four password-area bytes as the meter sent them, and with 33H taken
// off each (modulo 256).
std::string passwordAreaText(const std::uint8_t* bytes4);
std::string passwordText(const std::uint8_t* bytes4);

// Text bytes in the meters' code page (GBK) to UTF-8; a zero byte ends the
// text, a byte sequence that is not GBK shows as U+FFFD.
std::string gbkText(const std::uint8_t* bytes, std::size_t size);

}  // namespace velmora
