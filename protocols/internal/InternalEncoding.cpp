#include "protocols/internal/InternalEncoding.h"

#include <climits>

#include "platform/StationError.h"
#include "protocols/common/Codecs.h"

namespace velmora {

WireWord encodeAddress(const std::string& text) {
  // All four pairs are converted before the word is returned, so a bad
  // character anywhere abandons the whole address.
  return {hexPairAt(text, 6), hexPairAt(text, 4), hexPairAt(text, 2),
          hexPairAt(text, 0)};
}

WireWord encodePassword(const std::string& text) {
  WireWord out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = plus33(hexPairAt(text, 2 * i));
  }
  return out;
}

WireWord encodeReading(long long v) {
  // Eight BCD digits are all the meter holds; a larger count would lose its
  // top digits, and a minus sign has no digit to stand for it.
  if (v > 99999999 || v < 0) throw ConvertError(std::to_string(v));
  const long long g3 = v / 1000000;
  const long long g2 = (v - g3 * 1000000) / 10000;
  const long long g1 = (v - g3 * 1000000 - g2 * 10000) / 100;
  const long long g0 = v - g3 * 1000000 - g2 * 10000 - g1 * 100;
  auto bcd = [](long long g) { return toBcd(static_cast<unsigned>(g)); };
  return {bcd(g0), bcd(g1), bcd(g2), bcd(g3)};
}

std::optional<long long> parseDecimalInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return value;
}

std::uint8_t hardwareByte(int baudCode, bool dataLength6, bool hasValve, bool mbus) {
  return static_cast<std::uint8_t>((baudCode & 0x03) | (dataLength6 ? 0x10 : 0) | (hasValve ? 0x20 : 0) |
                                   (mbus ? 0x40 : 0));
}

}  // namespace velmora
