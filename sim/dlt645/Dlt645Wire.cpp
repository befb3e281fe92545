/*
 * Turns bytes heard on the line into DL/T 645 requests, builds the answer frames and converts
 * addresses between text and wire order. Dlt645RequestReader keeps unfinished input in buffer_
 * from one push() to the next and hands out a request on the byte that completes it. dlt645Frame()
 * adds the 33H that push() takes off.
 */
#include "sim/dlt645/Dlt645Wire.h"
#include "sim/SimText.h"

namespace velmora::sim {

namespace {


constexpr std::uint8_t kFrameStart = 0x68;
constexpr std::uint8_t kFrameEnd = 0x16;
constexpr std::size_t kHead = 10;  // 68, address, 68, control, length

}  // namespace

std::optional<Dlt645Address> dlt645AddressFromText(const std::string& text) {
  if (text.size() != 12) return std::nullopt;
  Dlt645Address a{};
  for (std::size_t i = 0; i < 6; ++i) {
    const int hi = hexValue(text[2 * i]);
    const int lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Text pair i lands in byte 5 - i: in "000000000001" the last pair, i = 5, gives a[0] = 01H.
    a[5 - i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return a;
}

std::string dlt645AddressText(const Dlt645Address& a) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 6; i-- > 0;) {
    text += digits[a[i] >> 4];
    text += digits[a[i] & 0x0F];
  }
  return text;
}

std::optional<Dlt645Request> Dlt645RequestReader::push(std::uint8_t byte) {
  buffer_.push_back(byte);
  for (;;) {
    std::size_t start = 0;
    while (start < buffer_.size() && buffer_[start] != kFrameStart) ++start;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    if (buffer_.size() < 8) return std::nullopt;
    // 68H may also be an address byte, so a start counts only with a second 68H seven bytes on.
    // Dropping a single byte keeps a true start further in.
    if (buffer_[7] != kFrameStart) {
      buffer_.erase(buffer_.begin());
      continue;
    }
    if (buffer_.size() < kHead) return std::nullopt;
    const std::size_t length = buffer_[9];
    // The sum and the end byte follow the data: L = 4 needs 10 + 4 + 2 = 16 bytes.
    if (buffer_.size() < kHead + length + 2) return std::nullopt;
    unsigned sum = 0;
    for (std::size_t i = 0; i < kHead + length; ++i) sum += buffer_[i];
    if (static_cast<std::uint8_t>(sum) != buffer_[kHead + length] || buffer_[kHead + length + 1] != kFrameEnd) {
      buffer_.erase(buffer_.begin());
      continue;
    }
    Dlt645Request request;
    for (std::size_t i = 0; i < 6; ++i) request.address[i] = buffer_[1 + i];
    request.control = buffer_[8];
    // The cast wraps modulo 256, so 32H on the line becomes FFH.
    for (std::size_t i = 0; i < length; ++i) request.data.push_back(static_cast<std::uint8_t>(buffer_[kHead + i] - 0x33));
    request.frame.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(kHead + length + 2));
    buffer_.clear();
    return request;
  }
}

Bytes dlt645Frame(const Dlt645Address& address, std::uint8_t control, const Bytes& data, bool badSum) {
  Bytes frame{kFrameStart};
  frame.insert(frame.end(), address.begin(), address.end());
  frame.push_back(kFrameStart);
  frame.push_back(control);
  // One byte holds the length, so data may have at most 255 bytes.
  frame.push_back(static_cast<std::uint8_t>(data.size()));
  for (std::uint8_t b : data) frame.push_back(static_cast<std::uint8_t>(b + 0x33));
  unsigned sum = 0;
  for (std::uint8_t b : frame) sum += b;
  frame.push_back(static_cast<std::uint8_t>(sum + (badSum ? 1 : 0)));
  frame.push_back(kFrameEnd);
  return frame;
}

}  // namespace velmora::sim
