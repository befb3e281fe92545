/*
 * Converts between the page's texts and the numbers in Modbus frames, without touching controls or
 * keeping state. On the way in, two optional-returning parsers do the work, and the throwing
 * variants, the register position and the address increment build on them. On the way out, the
 * value formatters split off the sign, pad the magnitude's digits and set a point before the last
 * two. The float formatter works separately, tidying what snprintf produces.
 */
#include "protocols/modbus/ModbusFields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/StationError.h"
#include "protocols/common/Codecs.h"

namespace velmora {

namespace {

std::string twoDigits(long long n) {
  std::string t = std::to_string(n);
  return t.size() == 1 ? "0" + t : t;
}

// The magnitude's decimal digits, at least two of them.
std::string paddedDigits(long long magnitude) {
  std::string t = std::to_string(magnitude);
  if (t.size() < 2) t.insert(0, 2 - t.size(), '0');
  return t;
}

// Needs at least two digits: with fewer, size() - 2 wraps around and substr throws. Two digits
// give nothing before the point, so "05" becomes ".05".
std::string withPoint(const std::string& digits) {
  return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

}  // namespace

std::optional<std::int32_t> modbusDecimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // Checked at each digit, so v cannot overflow however long the text is. The limit is one above
    // the largest int32 because the sign is applied later: "-2147483648" is valid, while
    // "2147483648" passes here and fails the range check below.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<std::int32_t> modbusHex(const std::string& text) {
  // Eight digits fill the 32 bits exactly; a ninth would shift the first one out.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text) {
    const int d = hexDigitValue(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  // Eight digits with the top bit set come out negative: "FFFFFFFF" gives -1.
  return static_cast<std::int32_t>(v);
}

std::int32_t decimalOrThrow(const std::string& text) {
  if (auto v = modbusDecimal(text)) return *v;
  throw ConvertError(text);
}

std::int32_t hexOrThrow(const std::string& text) {
  if (auto v = modbusHex(text)) return *v;
  throw ConvertError(text);
}

// The text is taken by value because it is padded in place. Characters after the fourth are
// ignored.
std::uint16_t modbusRegisterOf(std::string position) {
  while (position.size() < 4) position += "0";
  const auto high = static_cast<std::uint32_t>(hexOrThrow(position.substr(0, 2)));
  const auto low = static_cast<std::uint32_t>(hexOrThrow(position.substr(2, 2)));
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint8_t modbusBaudCode(int baudIndex, bool electricityMeter) {
  // An index outside 0..3, such as -1 for no selection, counts as 3.
  if (baudIndex < 0 || baudIndex > 3) baudIndex = 3;
  // Index 0 gives code 1, or 4 for an electricity meter; index 3 gives 4, or 1.
  const int code = electricityMeter ? 4 - baudIndex : baudIndex + 1;
  return static_cast<std::uint8_t>(code);
}

std::string modbusIncrementedAddress(const std::string& text) {
  // A sign is no part of an address: "-3" would count to "00-2".
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) throw ConvertError(text);
  long long n = static_cast<long long>(decimalOrThrow(text)) + 1;
  if (n > 9999) n = 0;
  // n is 0..9999 here, so each half fits two digits: "0099" becomes 100 and is written "01" +
  // "00".
  return twoDigits(n / 100) + twoDigits(n % 100);
}

std::string modbusRegisterValueText(std::int32_t v, bool hexDigits) {
  const bool negative = v < 0;
  // Widened before negating, because the smallest int32 has no positive counterpart in 32 bits.
  const long long magnitude = negative ? -static_cast<long long>(v) : v;
  const std::string sign = negative ? "-" : "";
  if (!hexDigits) {
    const std::string digits = paddedDigits(magnitude);
    // Two digits get their own "0." since withPoint would leave nothing before the point: 5 shows
    // 0.05, 12345 shows 123.45.
    return sign + (digits.size() == 2 ? "0." + digits : withPoint(digits));
  }
  // The width is a minimum chosen from the decimal size of the magnitude, though the digits
  // printed are hexadecimal. For 1234H (4660) it is 5, so "01234" shows as 012.34. The smallest
  // width, 3, keeps a digit before the point.
  int width = 8;
  if (magnitude < 100) width = 3;
  else if (magnitude < 1000) width = 4;
  else if (magnitude < 10000) width = 5;
  else if (magnitude < 100000) width = 6;
  else if (magnitude < 1000000) width = 7;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", width, magnitude);
  return sign + withPoint(buf);
}

std::string modbusScaledValueText(std::int32_t v) {
  const bool negative = v < 0;
  const long long magnitude = negative ? -static_cast<long long>(v) : v;
  return (negative ? "-" : "") + withPoint(paddedDigits(magnitude));
}

std::string modbusFloatText(float value) {
  const double d = value;
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", d);
  std::string t = buf;
  // The exponent as the toolkit writes it: "1E20", "1.5E-7".
  const std::size_t e = t.find('E');
  // snprintf writes a signed exponent of at least two digits. The plus and leading zeros are
  // removed, so "1E+20" becomes "1E20" and "1.5E-07" becomes "1.5E-7".
  if (e != std::string::npos) {
    std::string mantissa = t.substr(0, e);
    std::string exponent = t.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') sign = "-";
      exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    t = mantissa + "E" + sign + exponent;
  }
  return t;
}

}  // namespace velmora
