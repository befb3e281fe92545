#pragma once
// How the internal meters carry addresses, passwords, readings and the
// factory hardware word on the wire. Pure functions: texts in, bytes out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocols/common/Codecs.h"

namespace velmora {

using WireWord = std::array<std::uint8_t, 4>;

// An 8-character address text as four bytes, the pair at characters 7-8
// first, then 5-6, 3-4, 1-2; characters beyond the eighth are not used.
// Throws ConvertError, before anything is built, on a non-hex character.
WireWord encodeAddress(const std::string& text);

// A password PA P0 P1 P2 in text order, each pair plus 33H modulo 256.
WireWord encodePassword(const std::string& text);

// A reading as four BCD groups, least significant first: 12345678 gives
// 78 56 34 12. A negative reading throws ConvertError (its groups carry a
// minus sign that no hex digit stands for), and so does one above 99999999.
WireWord encodeReading(long long v);

// The operator's decimal entry: an optional sign and digits, within the
// 32-bit range of the edit boxes' integer conversion; nothing else.
std::optional<long long> parseDecimalInteger(const std::string& text);

// The factory set-up's hardware word: baud code in bits 0-1, data length 6
// in bit 4, valve in bit 5, M-Bus interface in bit 6.
std::uint8_t hardwareByte(int baudCode, bool dataLength6, bool hasValve, bool mbus);

}  // namespace velmora
