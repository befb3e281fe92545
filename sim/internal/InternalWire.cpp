/*
 * Turns received bytes into checked requests and packs answers into frames. The reader is fed one
 * byte at a time: it finds the header, asks requestDataLength where the frame ends, and gives out
 * a request once CRC and end byte agree. internalAnswer runs the same CRC over address, command
 * and data, leaving its header out just as the reader does. Both directions share one CRC table,
 * built on first use.
 */
#include "sim/internal/InternalWire.h"
#include "sim/SimText.h"

namespace velmora::sim {

namespace {

std::array<std::uint16_t, 256> makeCrcTable() {
  // Entry i: the CRC of the byte i alone under x^16 + x^12 + x^5 + 1, most
  // significant bit first (entry 1 = 1021H, entry 255 = 1EF0H).
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    // r may grow past 16 bits in the loop, since only bit 15 is tested and the mask follows at the
    // end. For i = 1, seven shifts take 0100H to 8000H and the eighth step gives 11021H, stored as
    // 1021H.
    unsigned r = i << 8;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000u) ? (r << 1) ^ 0x1021u : r << 1;
    table[i] = static_cast<std::uint16_t>(r & 0xFFFFu);
  }
  return table;
}

const std::array<std::uint16_t, 256>& crcTable() {
  static const std::array<std::uint16_t, 256> table = makeCrcTable();
  return table;
}


constexpr std::array<std::uint8_t, 5> kRequestHeader{0x42, 0x42, 0x42, 0x42, 0x53};  // "BBBBS"
constexpr std::size_t kAddressAndCommand = 5;
constexpr std::uint8_t kEnd = 0x45;  // "E"

}  // namespace

// The byte pushed out at the top of r picks the table entry, so the first two bytes merely fill r:
// 01 00 gives 0100H, and a third byte 00 turns that into 1021H. Zero bytes in front leave r at 0,
// and so does empty data.
std::uint16_t meterCrc16(const std::uint8_t* data, std::size_t size) {
  const auto& table = crcTable();
  unsigned r = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned high = r >> 8;
    r = ((r << 8) | data[i]) & 0xFFFFu;
    r ^= table[high];
  }
  return static_cast<std::uint16_t>(r);
}

std::uint16_t meterCrc16(const Bytes& data) { return meterCrc16(data.data(), data.size()); }

std::optional<MeterAddress> addressFromText(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  MeterAddress address{};
  for (std::size_t pair = 0; pair < 4; ++pair) {
    const int high = hexValue(text[pair * 2]);
    const int low = hexValue(text[pair * 2 + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The text starts with the highest pair, the array with the lowest: "12345678" becomes 78 56
    // 34 12.
    address[3 - pair] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return address;
}

std::string addressText(const MeterAddress& address) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 3; i >= 0; --i) {
    text.push_back(digits[address[static_cast<std::size_t>(i)] >> 4]);
    text.push_back(digits[address[static_cast<std::size_t>(i)] & 0x0F]);
  }
  return text;
}

int requestDataLength(std::uint8_t command) {
  switch (command) {
    case cmd::Read:
    case cmd::SelfTest:
    case cmd::ValveOpen:
    case cmd::ValveClose:
    case cmd::Version:
    case cmd::VersionInfo:
    case cmd::ExtraVersion:
    case cmd::CopyrightEn:
    case cmd::CopyrightCn:
    case cmd::NodeOpen:
    case cmd::NodeClose:
      return 0;
    case cmd::FactorySetup:
      return 1;
    case cmd::SetAddress:
    case cmd::SetPassword:
    case cmd::SetReading:
    case cmd::WheelMode:
      return 4;
    default:
      return -1;
  }
}

void InternalRequestReader::reset() {
  windowFill_ = 0;
  inFrame_ = false;
  body_.clear();
}

std::optional<InternalRequest> InternalRequestReader::push(std::uint8_t byte) {
  if (!inFrame_) {
    if (windowFill_ < window_.size()) {
      window_[windowFill_++] = byte;
    } else {
      // Sliding by one byte finds the header even after surplus B's: in BBBBBS the first B drops
      // out and the other five bytes match.
      for (std::size_t i = 1; i < window_.size(); ++i) window_[i - 1] = window_[i];
      window_.back() = byte;
    }
    if (windowFill_ == window_.size() && window_ == kRequestHeader) {
      inFrame_ = true;
      body_.clear();
    }
    return std::nullopt;
  }

  body_.push_back(byte);
  if (body_.size() < kAddressAndCommand) return std::nullopt;
  const int dataLength = requestDataLength(body_[4]);
  if (dataLength < 0) {
    reset();
    return std::nullopt;
  }
  const std::size_t crcAt = kAddressAndCommand + static_cast<std::size_t>(dataLength);
  // The 3 stands for two CRC bytes and the end byte. A read is complete at 5 + 0 + 3 = 8 body
  // bytes, a new address at 5 + 4 + 3 = 12.
  if (body_.size() < crcAt + 3) return std::nullopt;

  const Bytes body = std::move(body_);
  // Resetting before the checks leaves the reader hunting for a new header whether the frame is
  // good or dropped. The bytes of a dropped frame are not searched again.
  reset();
  const std::uint16_t crc = meterCrc16(body.data(), crcAt);
  const std::uint16_t sent = static_cast<std::uint16_t>(body[crcAt] << 8 | body[crcAt + 1]);
  if (body[crcAt + 2] != kEnd || crc != sent) return std::nullopt;

  InternalRequest request;
  for (std::size_t i = 0; i < 4; ++i) request.address[i] = body[i];
  request.command = body[4];
  request.data.assign(body.begin() + kAddressAndCommand, body.begin() + static_cast<std::ptrdiff_t>(crcAt));
  request.frame.assign(kRequestHeader.begin(), kRequestHeader.end());
  request.frame.insert(request.frame.end(), body.begin(), body.end());
  return request;
}

Bytes internalAnswer(const MeterAddress& address, std::uint8_t command, const Bytes& data, bool corruptCrc) {
  Bytes covered(address.begin(), address.end());
  covered.push_back(command);
  covered.insert(covered.end(), data.begin(), data.end());
  std::uint16_t crc = meterCrc16(covered);
  // Flipping bits in both bytes keeps a corrupted value wrong even when the
  // two halves happen to be equal, where a swap would not.
  if (corruptCrc) crc ^= 0x5AA5;

  Bytes frame{0x53, 0x53, 0x53, 0x53, 0x42};  // "SSSSB"
  frame.insert(frame.end(), covered.begin(), covered.end());
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(kEnd);
  return frame;
}

}  // namespace velmora::sim
