/*
 * Simulates one CJ/T 188 meter on a serial line, byte by byte. hear collects a frame up to the
 * size its length byte announces, checks sum, end byte, type and address, and hands it to execute.
 * That chooses by control code, changes the meter's state where asked and builds the reply with
 * answer, after which hear adds the preamble and passes everything to answerRequest. The
 * constructor turns the text settings into the byte order used on the line. Flow, valve, address
 * and clock live in members from then on, so a write shows in later reads.
 */
#include "sim/cjt188/Cjt188Meter.h"
#include "sim/SimText.h"

#include <stdexcept>

namespace velmora::sim {

namespace {

constexpr std::uint8_t kStart = 0x68;
constexpr std::uint8_t kEnd = 0x16;
constexpr std::uint8_t kWildcard = 0xAA;
constexpr std::size_t kLength = 10;    // offset of L
constexpr std::size_t kAfterL = 11;    // identifier, SER, data
// Eleven bytes up to and including L, plus the sum and the end byte. L counts only what lies
// between itself and the sum, so L=3 makes a frame of 16 bytes.
constexpr std::size_t kOverhead = 13;  // 68H T A0..A6 C L ... CS 16H


// Hex text as bytes in text order; nullopt for a text of another length.
std::optional<Bytes> hexPairs(const std::string& text, std::size_t count) {
  // Testing the length first keeps the indexing below inside the text.
  if (text.size() != 2 * count) return std::nullopt;
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) {
    const int hi = hexValue(text[2 * i]);
    const int lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

// Keeps the last two decimal digits, one per nibble: 47 becomes 47H.
std::uint8_t bcd(unsigned v) { return static_cast<std::uint8_t>((v / 10 % 10) << 4 | v % 10); }
std::optional<unsigned> bcdValue(std::uint8_t b) {
  if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
  return (b >> 4) * 10u + (b & 0x0Fu);
}

// A flow in hundredths as four BCD bytes, hundredths first.
Bytes flowBytes(std::uint32_t hundredths) {
  // Takes two digits a turn from the low end: 123456 gives 56 34 12 00. Four bytes hold eight
  // digits, hence the limit of 99999999 on flows.
  Bytes out;
  for (int i = 0; i < 4; ++i) {
    out.push_back(bcd(hundredths % 100));
    hundredths /= 100;
  }
  return out;
}

std::uint8_t checksum(const Bytes& bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<std::uint8_t>(sum);
}

const char kHex[] = "0123456789ABCDEF";

}  // namespace

Cjt188Meter::Cjt188Meter(Cjt188MeterConfig config) : config_(std::move(config)) {
  const auto address = hexPairs(config_.address, 7);
  if (!address) throw std::invalid_argument("188 meter address must be 14 hex digits: " + config_.address);
  // The text has its highest pair first, address_ has A0 first, so the last pair of the text lands
  // in address_[0]. Frames are compared and built in this order without another reversal.
  for (std::size_t i = 0; i < 7; ++i) address_[6 - i] = (*address)[i];
  // The key stays in text order, and its error message leaves the text out.
  const auto key = hexPairs(config_.key, 8);
  if (!key) throw std::invalid_argument("188 meter key must be 16 hex digits");
  for (std::size_t i = 0; i < 8; ++i) key_[i] = (*key)[i];
  if (config_.flow > 99999999u || config_.settlementFlow > 99999999u)
    throw std::invalid_argument("188 meter flows go up to 99999999 hundredths");
  if (config_.readLength != 0x09 && config_.readLength != 0x0A && config_.readLength != 0x16)
    throw std::invalid_argument("188 meter read layout must be 09, 0A or 16");
  const auto clock = hexPairs(config_.clock, 7);
  // hexPairs lets A to F through, so decimal digits are tested separately; clock_ can then go out
  // as BCD unchanged.
  if (!clock || config_.clock.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("188 meter clock must be 14 digits YYYYMMDDhhmmss: " + config_.clock);
  for (std::size_t i = 0; i < 7; ++i) clock_[6 - i] = (*clock)[i];
  flow_ = config_.flow;
  valveClosed_ = config_.valveClosed;
}

std::string Cjt188Meter::name() const {
  std::string text = "188 meter ";
  // Runs from A6 down to A0 to restore the text order. The test comes before the decrement, so the
  // unsigned index ends after 0 without wrapping into the body.
  for (std::size_t i = 7; i-- > 0;) {
    text += kHex[address_[i] >> 4];
    text += kHex[address_[i] & 0x0F];
  }
  return text;
}

std::optional<SimReply> Cjt188Meter::hear(std::uint8_t byte) {
  // Preamble and noise before the start byte are not part of any frame.
  if (frame_.empty() && byte != kStart) return std::nullopt;
  frame_.push_back(byte);
  // L can be read only once eleven bytes are in.
  if (frame_.size() <= kLength) return std::nullopt;
  const std::size_t total = frame_[kLength] + kOverhead;
  if (frame_.size() < total) return std::nullopt;

  Bytes frame;
  // The swap empties frame_ before the checks, so the hunt for a start byte begins anew whether
  // this frame is accepted or dropped.
  frame.swap(frame_);
  const std::size_t l = frame[kLength];
  // With L=3 the sum covers bytes 0 to 13 and stands at 14, with the end byte at 15.
  if (checksum(frame, l + 11) != frame[l + 11] || frame[l + 12] != kEnd) return std::nullopt;

  const std::uint8_t type = frame[1];
  if (type != kWildcard && type != config_.type) return std::nullopt;
  // A single AAH in the type or address marks the request as wildcard, even when the other bytes
  // match exactly.
  bool wildcard = type == kWildcard;
  for (std::size_t i = 0; i < 7; ++i) {
    const std::uint8_t a = frame[2 + i];
    if (a == kWildcard) {
      wildcard = true;
    } else if (a != address_[i]) {
      return std::nullopt;
    }
  }
  const std::optional<Bytes> reply = execute(frame);
  std::optional<Bytes> bytes;
  if (reply) {
    bytes = config_.preamble ? Bytes{0xFE, 0xFE, 0xFE} : Bytes{};
    bytes->insert(bytes->end(), reply->begin(), reply->end());
  }
  // The sum stands before the end byte.
  const std::size_t checkAt = bytes ? bytes->size() - 2 : 0;
  // Also reached when execute gives no reply; bytes is then empty and checkAt is 0.
  return answerRequest(config_.faults, std::move(bytes), checkAt, frame, wildcard);
}

bool Cjt188Meter::identifierIs(const std::uint8_t* at, std::uint16_t identifier) const {
  const auto high = static_cast<std::uint8_t>(identifier >> 8);
  const auto low = static_cast<std::uint8_t>(identifier & 0xFF);
  // 901FH is expected as 90 1F, or as 1F 90 on a swapped meter.
  return config_.swappedIdentifiers ? (at[0] == low && at[1] == high) : (at[0] == high && at[1] == low);
}

Bytes Cjt188Meter::statusBytes() const {
  // The flags add up: a closed valve with a low battery gives 05H.
  std::uint8_t st0 = valveClosed_ ? 0x01 : 0x00;
  if (config_.lowBattery) st0 |= 0x04;
  if (config_.magnet) st0 |= 0x20;
  return {st0, 0x00};
}

Bytes Cjt188Meter::answer(std::uint8_t control, const Bytes& afterLength) const {
  Bytes out;
  out.reserve(afterLength.size() + kOverhead);
  out.push_back(kStart);
  out.push_back(config_.type);
  for (std::uint8_t a : address_) out.push_back(a);
  out.push_back(control);
  out.push_back(static_cast<std::uint8_t>(afterLength.size()));
  out.insert(out.end(), afterLength.begin(), afterLength.end());
  // The sum is taken before it is appended, so it covers everything from the start byte to the
  // last data byte.
  out.push_back(checksum(out, out.size()));
  out.push_back(kEnd);
  return out;
}

std::optional<Bytes> Cjt188Meter::execute(const Bytes& frame) {
  const std::uint8_t control = frame[9];
  const std::size_t l = frame[kLength];
  // Identifier and sequence byte are the least a request holds. With L=3 there is no data and the
  // data pointer stands on the sum, so cases that read data must check its size first.
  if (l < 3) return std::nullopt;
  const std::uint8_t* di = &frame[kAfterL];
  const std::uint8_t ser = frame[kAfterL + 2];
  const std::uint8_t* data = &frame[kAfterL + 3];
  const std::size_t dataSize = l - 3;
  // Every answer repeats the identifier and the sequence byte as received.
  Bytes head{di[0], di[1], ser};
  // Status is read when this is called, so a reply built after a valve change reports the new
  // position.
  auto withStatus = [&] {
    Bytes body = head;
    const Bytes st = statusBytes();
    body.insert(body.end(), st.begin(), st.end());
    return body;
  };
  auto refuse = [&] { return answer(static_cast<std::uint8_t>(control | 0xC0), withStatus()); };

  switch (control) {
    case 0x01: {
      if (!identifierIs(di, 0x901F)) return std::nullopt;
      Bytes body = head;
      const Bytes flow = flowBytes(flow_);
      body.insert(body.end(), flow.begin(), flow.end());
      // Head, flow and status make 9 bytes, the unit makes 10, and the second flow, its unit and
      // the clock bring it to 22: the layouts 09H, 0AH and 16H.
      if (config_.readLength != 0x09) body.push_back(config_.unit);
      if (config_.readLength == 0x16) {
        const Bytes settled = flowBytes(config_.settlementFlow);
        body.insert(body.end(), settled.begin(), settled.end());
        body.push_back(config_.unit);
        body.insert(body.end(), clock_.begin(), clock_.end());
      }
      const Bytes st = statusBytes();
      body.insert(body.end(), st.begin(), st.end());
      return answer(0x81, body);
    }
    case 0x03:
      if (!identifierIs(di, 0x810A)) return std::nullopt;
      return answer(0x83, head);
    case 0x15:
      if (!identifierIs(di, 0xA018) || dataSize != 7) return std::nullopt;
      // The data is already A0 first. answer reads address_ afterwards, so the reply goes out
      // under the new address.
      for (std::size_t i = 0; i < 7; ++i) address_[i] = data[i];
      return answer(0x95, head);
    case 0x16: {
      if (!identifierIs(di, 0xA016) || dataSize != 5) return std::nullopt;
      // Two decimal pairs (ten-thousandths, then hundredths), then the
      // whole cubic metres, lowest pair first.
      std::uint32_t whole = 0;
      // For data 00 56 34 12 00 whole goes 0, 12, 1234, and with 56 hundredths flow_ becomes
      // 123456. The ten-thousandths must be BCD but are not kept, and a refusal leaves flow_ as it
      // was.
      for (std::size_t i = 5; i-- > 2;) {
        const auto v = bcdValue(data[i]);
        if (!v) return refuse();
        whole = whole * 100 + *v;
      }
      const auto hundredths = bcdValue(data[1]);
      if (!hundredths || !bcdValue(data[0])) return refuse();
      flow_ = whole * 100 + *hundredths;
      return answer(0x96, withStatus());
    }
    case 0x2A:
      if (!identifierIs(di, 0xA017) || dataSize != 1) return std::nullopt;
      // Any other byte leaves the valve where it is and is still answered with the status.
      if (data[0] == 0x55) valveClosed_ = false;
      if (data[0] == 0x99) valveClosed_ = true;
      return answer(0xA5, withStatus());
    case 0x04: {
      // Length alone picks the enciphered form: with L=8 the whole block, identifier included, is
      // XORed with the key before it is examined.
      if (l == 8) {
        // The enciphered block: identifier, SER 01H, valve byte, 80H 00H 00H 00H.
        std::array<std::uint8_t, 8> block{};
        for (std::size_t i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(frame[kAfterL + i] ^ key_[i]);
        const bool valid = identifierIs(block.data(), 0xA017) && block[2] == 0x01 && block[4] == 0x80 &&
                           block[5] == 0 && block[6] == 0 && block[7] == 0;
        if (!valid) {
          ++refusedBlocks_;
          // The refusal repeats the three bytes as received, still enciphered, whereas the
          // acceptance below sends them deciphered.
          return answer(0xC4, Bytes{frame[kAfterL], frame[kAfterL + 1], frame[kAfterL + 2], statusBytes()[0], 0x00});
        }
        if (block[3] == 0x55) valveClosed_ = false;
        if (block[3] == 0x99) valveClosed_ = true;
        return answer(0x84, Bytes{block[0], block[1], block[2], statusBytes()[0], 0x00});
      }
      if (!identifierIs(di, 0xA017) || dataSize < 1) return std::nullopt;
      if (data[0] == 0x55) valveClosed_ = false;
      if (data[0] == 0x99) valveClosed_ = true;
      if (dataSize == 7) {
        // All seven bytes are checked before one is stored, so a refusal never leaves a
        // half-written clock.
        for (std::size_t i = 0; i < 7; ++i) {
          if (!bcdValue(data[i])) return refuse();
        }
        for (std::size_t i = 0; i < 7; ++i) clock_[i] = data[i];
      }
      return answer(0x84, withStatus());
    }
    default:
      return std::nullopt;
  }
}

}  // namespace velmora::sim
