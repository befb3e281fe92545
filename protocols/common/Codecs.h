#pragma once
// Codecs the meter protocols share: address texts as hexadecimal digit
// pairs, BCD, the +33H offset of DL/T 645 data, the 8-bit sum check and the
// Modbus CRC-16. Pure functions over byte strings and texts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace velmora {

enum class ByteOrder {
  TextOrder,      // the first pair of the text is the first byte (FRM01)
  LastPairFirst,  // the last pair is the first byte (internal, 645, 188)
};

// An address text of 2 x byteCount hexadecimal digits (either case) as
// bytes; nullopt for a text of another length or with another character.
std::optional<Bytes> addressBytes(const std::string& text, std::size_t byteCount, ByteOrder order);
// Bytes as upper-case hexadecimal digit pairs, the inverse of addressBytes.
std::string addressText(const std::uint8_t* bytes, std::size_t byteCount, ByteOrder order);
inline std::string addressText(const Bytes& bytes, ByteOrder order) {
  return addressText(bytes.data(), bytes.size(), order);
}

// A hexadecimal digit's value (either case), -1 for any other character.
int hexDigitValue(char c);

// An address or password pair as the edit boxes' hexadecimal conversion
// reads it: an empty pair is 0, a one-character pair is that digit. Throws
// ConvertError on a character that is no hexadecimal digit.
std::uint8_t hexPairValue(const std::string& pair);
// The pair at characters [from, from + 2) of text, shorter or empty where
// the text ends, read as hexPairValue does.
std::uint8_t hexPairAt(const std::string& text, std::size_t from);

// One byte's two decimal digits: 0x12 for 12. value must be 0 to 99.
std::uint8_t toBcd(unsigned value);
// A BCD byte's value, nullopt when a digit is above 9.
std::optional<unsigned> fromBcd(std::uint8_t byte);
bool isBcd(std::uint8_t byte);
// value as byteCount BCD bytes, least significant pair first; nullopt when it
// does not fit.
std::optional<Bytes> bcdLittleEndian(std::uint64_t value, std::size_t byteCount);
// The value of BCD bytes stored least significant pair first; nullopt when a
// digit is above 9.
std::optional<std::uint64_t> bcdValueLittleEndian(const std::uint8_t* bytes, std::size_t byteCount);

// DL/T 645 carries every data byte plus 33H on the line (modulo 256).
Bytes plus33(const Bytes& data);
Bytes minus33(const Bytes& data);
inline std::uint8_t plus33(std::uint8_t b) { return static_cast<std::uint8_t>(b + 0x33); }
inline std::uint8_t minus33(std::uint8_t b) { return static_cast<std::uint8_t>(b - 0x33); }

// The 8-bit sum of the bytes modulo 256 (the 645 and 188 check byte).
std::uint8_t sum8(const std::uint8_t* bytes, std::size_t size);
inline std::uint8_t sum8(const Bytes& bytes) { return sum8(bytes.data(), bytes.size()); }

// Modbus CRC-16 (polynomial A001H reflected, initial FFFFH); on the wire its
// low byte comes first. "123456789" gives 4B37H.
std::uint16_t ModbusCrc16(const std::uint8_t* bytes, std::size_t size);
inline std::uint16_t ModbusCrc16(const Bytes& bytes) { return ModbusCrc16(bytes.data(), bytes.size()); }

}  // namespace velmora
