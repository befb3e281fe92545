/*
 * Converts between hex text, BCD and raw bytes for the protocol code, and computes the checksums
 * over byte runs. hexDigitValue underlies both ways of reading hex: addressBytes demands an exact
 * length and reports bad text as nullopt, while hexPairValue takes short text and throws. The BCD
 * routines build on toBcd and fromBcd. All of them work only on their arguments.
 */
#include "protocols/common/Codecs.h"

#include "platform/StationError.h"

namespace velmora {

namespace {

const char kDigits[] = "0123456789ABCDEF";

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Bytes> addressBytes(const std::string& text, std::size_t byteCount, ByteOrder order) {
  // The exact length check keeps both digit reads below inside the text.
  if (text.size() != 2 * byteCount) return std::nullopt;
  Bytes out(byteCount);
  for (std::size_t i = 0; i < byteCount; ++i) {
    const int hi = hexDigitValue(text[2 * i]);
    const int lo = hexDigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The other order mirrors the index: "0102" becomes 02 01.
    const std::size_t at = order == ByteOrder::TextOrder ? i : byteCount - 1 - i;
    out[at] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

std::string addressText(const std::uint8_t* bytes, std::size_t byteCount, ByteOrder order) {
  std::string text;
  text.reserve(2 * byteCount);
  for (std::size_t i = 0; i < byteCount; ++i) {
    const std::uint8_t b = bytes[order == ByteOrder::TextOrder ? i : byteCount - 1 - i];
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// An empty pair gives 0 and a single character its own digit; of a longer text only the last two
// digits would survive the mask.
std::uint8_t hexPairValue(const std::string& pair) {
  unsigned value = 0;
  for (char c : pair) {
    const int d = hexDigitValue(c);
    if (d < 0) throw ConvertError(pair);
    value = value * 16u + static_cast<unsigned>(d);
  }
  return static_cast<std::uint8_t>(value & 0xFFu);
}

std::uint8_t hexPairAt(const std::string& text, std::size_t from) {
  // substr cuts off at the end of the text, so a half pair arrives as one character.
  return hexPairValue(from < text.size() ? text.substr(from, 2) : std::string());
}

// Only the last two decimal digits are kept: 123 gives 23H.
std::uint8_t toBcd(unsigned value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }

bool isBcd(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

std::optional<unsigned> fromBcd(std::uint8_t byte) {
  if (!isBcd(byte)) return std::nullopt;
  return (byte >> 4) * 10u + (byte & 0x0Fu);
}

std::optional<Bytes> bcdLittleEndian(std::uint64_t value, std::size_t byteCount) {
  Bytes out(byteCount);
  for (std::size_t i = 0; i < byteCount; ++i) {
    out[i] = toBcd(static_cast<unsigned>(value % 100));
    value /= 100;
  }
  // A remainder means the value needs more bytes: 12345 in two bytes leaves 1, so nothing is
  // returned rather than a cut number.
  if (value != 0) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> bcdValueLittleEndian(const std::uint8_t* bytes, std::size_t byteCount) {
  std::uint64_t value = 0;
  // Starts at the highest pair, so 45 23 reads as 2345. Up to nine bytes fit the 64-bit result.
  for (std::size_t i = byteCount; i-- > 0;) {
    const std::optional<unsigned> pair = fromBcd(bytes[i]);
    if (!pair) return std::nullopt;
    value = value * 100 + *pair;
  }
  return value;
}

Bytes plus33(const Bytes& data) {
  Bytes out(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) out[i] = plus33(data[i]);
  return out;
}

Bytes minus33(const Bytes& data) {
  Bytes out(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) out[i] = minus33(data[i]);
  return out;
}

std::uint8_t sum8(const std::uint8_t* bytes, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  return static_cast<std::uint8_t>(sum);
}

std::uint16_t ModbusCrc16(const std::uint8_t* bytes, std::size_t size) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // The lowest bit is tested before the shift discards it. Zero bytes of input leave the
    // starting value FFFFH.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
  }
  return crc;
}

}  // namespace velmora
