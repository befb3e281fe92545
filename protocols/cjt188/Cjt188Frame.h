#pragma once
// CJ/T 188 requests as the 188 page builds them: 68H, meter type, seven
// address bytes, control code, length, identifier, sequence byte, data. The
// checksum and end byte are added by the shared 645 send routine. Pure
// functions: texts in, bytes out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/Clock.h"

namespace velmora {

// Meter type byte of each rgpMType item, and of the wildcard requests.
inline constexpr std::array<std::uint8_t, 3> kCjt188MeterTypes{0x10, 0x30, 0x40};
inline constexpr std::uint8_t kCjt188WildcardType = 0xAA;
inline constexpr std::size_t kCjt188AddressSize = 7;

// The control codes the page sends.
namespace cjt188 {
inline constexpr std::uint8_t ReadData = 0x01;
inline constexpr std::uint8_t ReadAddress = 0x03;
inline constexpr std::uint8_t ValveNewMode = 0x04;  // also carries the time
inline constexpr std::uint8_t WriteAddress = 0x15;
inline constexpr std::uint8_t WriteReading = 0x16;
inline constexpr std::uint8_t ValveDefault = 0x2A;

inline constexpr std::uint16_t ReadDataId = 0x901F;
inline constexpr std::uint16_t ReadAddressId = 0x810A;
inline constexpr std::uint16_t ReadingId = 0xA016;
inline constexpr std::uint16_t ValveId = 0xA017;
inline constexpr std::uint16_t AddressId = 0xA018;

inline constexpr std::uint8_t ValveOpen = 0x55;
inline constexpr std::uint8_t ValveClose = 0x99;
}  // namespace cjt188

// How an identifier written "901F" goes on the wire: 90H 1FH as written, or
// with its two bytes swapped (the "1F90" meters).
enum class IdentifierOrder { AsWritten, Swapped };

using Cjt188Address = std::array<std::uint8_t, kCjt188AddressSize>;
using Cjt188Key = std::array<std::uint8_t, 8>;

// The address text as seven bytes, the pair at characters 13-14 first. A
// pair the text does not reach is 0, a pair with only its first character
// is that one digit, characters beyond the fourteenth are not used. Throws
// ConvertError on a pair that is not hexadecimal, before anything is built.
Cjt188Address cjt188Address(const std::string& text);
inline constexpr Cjt188Address kCjt188WildcardAddress{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};

// The identifier's two bytes on the wire.
std::array<std::uint8_t, 2> identifierBytes(std::uint16_t identifier, IdentifierOrder order);

// A request from 68H through its last data byte; L counts the identifier,
// the sequence byte and the data.
Bytes cjt188Request(std::uint8_t type, const Cjt188Address& address, std::uint8_t control,
                    std::array<std::uint8_t, 2> identifier, std::uint8_t ser, const Bytes& data = {});

// The data of a reading write: 00H 00H, then the three BCD pairs of the
// reading's lowest six decimal digits, lowest pair first (12345678 gives
// 00 00 78 56 34). nullopt for a text that is not a whole number within the
// signed 32-bit range, and for a negative one, whose pairs no BCD byte holds.
std::optional<Bytes> cjt188ReadingData(const std::string& text);

// The clock as seven BCD bytes: seconds, minutes, hours, day, month, the
// year's last two digits, its first two.
Bytes cjt188TimeData(const LocalDateTime& t);

// The address text after "+": the number in characters 9 to 14 plus one,
// written back in three two-digit groups. nullopt, so the text stays, when
// those characters are not all decimal digits and when they are 999999:
// "+" never makes the address longer than the box's 14 characters.
std::optional<std::string> cjt188NextAddress(const std::string& text);

// A key text of exactly 16 hexadecimal digits (either case), first pair
// first; nullopt otherwise.
std::optional<Cjt188Key> cjt188Key(const std::string& text);

// The plain new-mode valve request: C = 04H, L = 04H, identifier A017 in the
// chosen order, SER 01H, the valve byte.
Bytes cjt188NewModeValveRequest(std::uint8_t type, const Cjt188Address& address, std::uint8_t valve,
                                IdentifierOrder order);
// The same request with its four bytes after L padded to eight (80H, then
// zeros) and each XORed with its key byte; L becomes 08H. The meter type and
// the address are not enciphered.
Bytes cjt188EncipheredValveRequest(const Bytes& plainRequest, const Cjt188Key& key);

}  // namespace velmora
