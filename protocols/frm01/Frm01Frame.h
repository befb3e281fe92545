#pragma once
// FRM01 requests: a block of a command code, a two-byte address and zero
// bytes, sent twice in a row; the second copy stands in for a check value.
#include <array>
#include <cstdint>
#include <string>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

// FRM01 frames are complete as built; the routine writes them unchanged.
void SendFrm01Frame(TFrmMain& f, const Bytes& frame);

namespace frm01_code {
inline constexpr std::uint8_t ReadAddress = 0xAA;
inline constexpr std::uint8_t ReadData = 0xDD;
inline constexpr std::uint8_t SetAddress = 0xEE;
inline constexpr std::uint8_t ChangeAddress = 0xCC;
inline constexpr std::uint8_t ValveOpen = 0xAE;
inline constexpr std::uint8_t ValveClose = 0xEA;
inline constexpr std::uint8_t SetAlarm = 0xCD;
}  // namespace frm01_code

using Frm01Address = std::array<std::uint8_t, 2>;

// The two bytes of an address text, in the text's order: characters 1-2,
// then 3-4, each pair read as a hexadecimal number. A pair the text does not
// reach is 0, a pair with only its first character is that one digit.
// Throws ConvertError for a pair that is not hexadecimal.
Frm01Address frm01AddressBytes(const std::string& text);

// The block twice. Every request but the valve and alarm commands has a
// seven-byte block; those three carry eight bytes.
Bytes frm01Doubled(const Bytes& block);

Bytes frm01ReadAddressRequest();
Bytes frm01ReadDataRequest(const Frm01Address& meter);
Bytes frm01SetAddressRequest(const Frm01Address& newAddress);
Bytes frm01ChangeAddressRequest(const Frm01Address& meter, const Frm01Address& newAddress);
// AEH, EAH or CDH: the meter's address and five zero bytes.
Bytes frm01MeterCommandRequest(std::uint8_t code, const Frm01Address& meter);

// The "+" step of the new address: the text as a decimal number plus one,
// 9999 wrapping to 0, written as two two-digit groups. Throws ConvertError
// for a text that is not an unsigned decimal number.
std::string frm01NextAddress(const std::string& text);

}  // namespace velmora
