/*
 * Turns the 188 page's texts and choices into request bytes, from 68H through the last data byte.
 * The text converters yield an address, reading, clock or key, and cjt188Request places the
 * converted bytes around the control code and length. The valve path has two stages:
 * cjt188NewModeValveRequest builds the plain frame, and cjt188EncipheredValveRequest rewrites
 * everything after its length byte. Unusable text comes back as nullopt, except in an address,
 * where a bad pair throws. No state is kept between calls.
 */
#include "protocols/cjt188/Cjt188Frame.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "platform/StationError.h"
#include "protocols/common/Codecs.h"

namespace velmora {

namespace {


// A decimal integer as the edit boxes convert it: an optional sign, then
// digits only, within the signed 32-bit range.
std::optional<std::int32_t> decimalInt32(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text or a lone sign has no digits and is no number.
  if (i == text.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // The limit is one above the maximum so that "-2147483648" still passes before its sign is
    // applied; stopping here also keeps v from overflowing on long texts.
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  if (s.size() == 1) s.insert(0, 1, '0');
  return s;
}

}  // namespace

Cjt188Address cjt188Address(const std::string& text) {
  Cjt188Address out{};
  // Every pair is converted before any byte is used.
  for (std::size_t i = 0; i < kCjt188AddressSize; ++i) {
    // Filled from the back: "00000805000001" becomes 01 00 00 05 08 00 00.
    out[kCjt188AddressSize - 1 - i] = hexPairAt(text, 2 * i);
  }
  return out;
}

std::array<std::uint8_t, 2> identifierBytes(std::uint16_t identifier, IdentifierOrder order) {
  const auto high = static_cast<std::uint8_t>(identifier >> 8);
  const auto low = static_cast<std::uint8_t>(identifier & 0xFF);
  if (order == IdentifierOrder::Swapped) return {low, high};
  return {high, low};
}

Bytes cjt188Request(std::uint8_t type, const Cjt188Address& address, std::uint8_t control,
                    std::array<std::uint8_t, 2> identifier, std::uint8_t ser, const Bytes& data) {
  Bytes frame;
  // Fourteen is the fixed part: 68H, type, seven address bytes, control, length, two identifier
  // bytes and the sequence byte.
  frame.reserve(14 + data.size());
  frame.push_back(0x68);
  frame.push_back(type);
  for (std::uint8_t b : address) frame.push_back(b);
  frame.push_back(control);
  // The length is a single byte, so data beyond 252 bytes would wrap it.
  frame.push_back(static_cast<std::uint8_t>(3 + data.size()));
  for (std::uint8_t b : identifier) frame.push_back(b);
  frame.push_back(ser);
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

std::optional<Bytes> cjt188ReadingData(const std::string& text) {
  const std::optional<std::int32_t> parsed = decimalInt32(text);
  if (!parsed || *parsed < 0) return std::nullopt;
  // Digits above the lowest six are dropped without an error: 12345678 leaves 345678, which splits
  // into d1 = 34, d2 = 56 and d0 = 78.
  const std::int32_t v = *parsed % 1000000;
  const int d1 = v / 10000;
  const int d2 = (v - 10000 * d1) / 100;
  const int d0 = v - 10000 * d1 - 100 * d2;
  return Bytes{0x00, 0x00, toBcd(static_cast<unsigned>(d0)), toBcd(static_cast<unsigned>(d2)),
               toBcd(static_cast<unsigned>(d1))};
}

Bytes cjt188TimeData(const LocalDateTime& t) {
  return Bytes{toBcd(static_cast<unsigned>(t.second % 100)), toBcd(static_cast<unsigned>(t.minute % 100)),
               toBcd(static_cast<unsigned>(t.hour % 100)),   toBcd(static_cast<unsigned>(t.day % 100)),
               toBcd(static_cast<unsigned>(t.month % 100)),  toBcd(static_cast<unsigned>(t.year % 100)),
               toBcd(static_cast<unsigned>(t.year / 100 % 100))};
}

std::optional<std::string> cjt188NextAddress(const std::string& text) {
  const std::string prefix = text.substr(0, 8);
  // substr throws when its start lies past the end, so a short text is caught first and ends as
  // nullopt below.
  const std::string number = text.size() > 8 ? text.substr(8, 6) : std::string();
  // Digits only: a sign would step "-00005" to "0000-4".
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // At most six digits reach stoi, so it cannot overflow.
  const int n = std::stoi(number) + 1;
  // The six digits are at their top: one more would make the address a
  // fifteenth character long, so the text stays.
  if (n > 999999) return std::nullopt;
  // Fewer than six digits are filled up with zeros: "0000080599" gives n = 100 and the text
  // "00000805000100".
  return prefix + twoDigits(n / 10000) + twoDigits(n % 10000 / 100) + twoDigits(n % 100);
}

std::optional<Cjt188Key> cjt188Key(const std::string& text) {
  const std::optional<Bytes> bytes = addressBytes(text, 8, ByteOrder::TextOrder);
  if (!bytes) return std::nullopt;
  Cjt188Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = (*bytes)[i];
  return key;
}

Bytes cjt188NewModeValveRequest(std::uint8_t type, const Cjt188Address& address, std::uint8_t valve,
                                IdentifierOrder order) {
  return cjt188Request(type, address, cjt188::ValveNewMode, identifierBytes(cjt188::ValveId, order), 0x01, {valve});
}

Bytes cjt188EncipheredValveRequest(const Bytes& plainRequest, const Cjt188Key& key) {
  // 68H, T, A0..A6, C: the part that stays readable.
  constexpr std::size_t kHead = 10;
  // One to seven bytes must follow the length byte, which leaves room in the eight-byte block for
  // the 80H marker. A plain valve request has 15 bytes, four of them after the length.
  if (plainRequest.size() <= kHead + 1 || plainRequest.size() > kHead + 1 + key.size() - 1) {
    throw std::logic_error("not a plain valve request");
  }
  Bytes block(plainRequest.begin() + kHead + 1, plainRequest.end());
  block.push_back(0x80);
  // Opening with the identifier as written, the block is now A0 17 01 55 80 00 00 00.
  block.resize(key.size(), 0x00);
  // The old length byte is left out here, because the block's size replaces it.
  Bytes out(plainRequest.begin(), plainRequest.begin() + kHead);
  out.push_back(static_cast<std::uint8_t>(key.size()));
  for (std::size_t i = 0; i < key.size(); ++i) out.push_back(static_cast<std::uint8_t>(block[i] ^ key[i]));
  return out;
}

}  // namespace velmora
