#pragma once
// How the Modbus page turns its texts into request bytes and answer bytes
// into texts. Pure functions.
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The operator's decimal entry: an optional sign and digits within the
// 32-bit range of the edit boxes' integer conversion.
std::optional<std::int32_t> modbusDecimal(const std::string& text);
// A hexadecimal entry of 1 to 8 digits (either case), as the 32-bit pattern
// those digits give.
std::optional<std::int32_t> modbusHex(const std::string& text);
// As above, throwing ConvertError on a text that is no number.
std::int32_t decimalOrThrow(const std::string& text);
std::int32_t hexOrThrow(const std::string& text);

// The start register of a read: a text shorter than four characters is
// filled with "0" at its end (24 reads 2400H); characters 1-2 are the high
// byte, 3-4 the low byte, each read as hexadecimal. Throws ConvertError.
std::uint16_t modbusRegisterOf(std::string position);

// The baud code of the set command for rgpNewBaudMODBUS's index 0..3
// ("1200" .. "9600"); the electricity meters count the other way round.
std::uint8_t modbusBaudCode(int baudIndex, bool electricityMeter);

// The "+" buttons: the text of decimal digits plus one, 9999 wrapping to 0,
// written as two two-digit halves. Throws ConvertError, also on a signed
// text.
std::string modbusIncrementedAddress(const std::string& text);

// V of a function-03H answer with four data bytes, in the page's value
// formats: hexValue false ("16进制") shows V's decimal digits with two
// decimals; true ("10进制") shows V's hexadecimal digits, so a register
// pair of BCD digits reads as the decimal number it encodes.
std::string modbusRegisterValueText(std::int32_t v, bool hexDigits);
// V of a function-04H answer with 30H data bytes: two decimals, no
// leading "0" before the point (5 shows .05).
std::string modbusScaledValueText(std::int32_t v);
// An IEEE-754 single in general format with up to 15 significant digits.
std::string modbusFloatText(float value);

}  // namespace velmora
