#include "protocols/mbus/MbusLink.h"

namespace velmora {

using namespace mbus;

std::uint8_t mbusChecksum(const std::uint8_t* data, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

Bytes mbusShortFrame(std::uint8_t control, std::uint8_t address) {
  const std::uint8_t body[2] = {control, address};
  return {kShortStart, control, address, mbusChecksum(body, 2), kStop};
}

Bytes mbusLongFrame(std::uint8_t control, std::uint8_t address, std::uint8_t ci, const Bytes& data) {
  const auto length = static_cast<std::uint8_t>(3 + data.size());
  Bytes frame{kLongStart, length, length, kLongStart, control, address, ci};
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(mbusChecksum(frame.data() + 4, frame.size() - 4));
  frame.push_back(kStop);
  return frame;
}

Bytes mbusSndNke(std::uint8_t address) { return mbusShortFrame(kSndNke, address); }

Bytes mbusReqUd2(std::uint8_t address, bool fcb) {
  return mbusShortFrame(static_cast<std::uint8_t>(kReqUd2 | (fcb ? kFcb : 0)), address);
}

Bytes mbusSndUd(std::uint8_t address, bool fcb, std::uint8_t ci, const Bytes& data) {
  return mbusLongFrame(static_cast<std::uint8_t>(kSndUd | (fcb ? kFcb : 0)), address, ci, data);
}

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == 'F' || c == 'f') return 0xF;
  return -1;
}

char digitChar(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

}  // namespace

std::optional<MbusSecondary> mbusSecondaryOf(const std::string& digits) {
  if (digits.size() != 8) return std::nullopt;
  MbusSecondary s;
  for (std::size_t pair = 0; pair < 4; ++pair) {
    const int high = digitValue(digits[2 * pair]);
    const int low = digitValue(digits[2 * pair + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The text's first pair is the number's most significant: it goes last.
    s.id[3 - pair] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return s;
}

std::string mbusSecondaryDigits(const MbusSecondary& s) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += digitChar(s.id[i] >> 4);
    out += digitChar(s.id[i] & 0x0F);
  }
  return out;
}

Bytes mbusSelect(const MbusSecondary& s, bool fcb) {
  return mbusSndUd(kSelected, fcb, kCiSelect,
                   {s.id[0], s.id[1], s.id[2], s.id[3], static_cast<std::uint8_t>(s.manufacturer & 0xFF),
                    static_cast<std::uint8_t>(s.manufacturer >> 8), s.version, s.medium});
}

std::optional<std::uint16_t> mbusManufacturerCode(const std::string& letters) {
  if (letters.size() != 3) return std::nullopt;
  unsigned code = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    code = code << 5 | static_cast<unsigned>(c - 64);
  }
  return static_cast<std::uint16_t>(code);
}

std::string mbusManufacturerLetters(std::uint16_t code) {
  std::string out;
  for (int shift : {10, 5, 0}) {
    const int v = (code >> shift) & 0x1F;
    // 0 and 27..31 are no letters: shown as '?' rather than as punctuation.
    out += v >= 1 && v <= 26 ? static_cast<char>(64 + v) : '?';
  }
  return out;
}

MbusLocation locateMbusAnswer(const std::uint8_t* w, std::size_t size, MbusExpect expect,
                              std::optional<std::uint8_t> address) {
  MbusLocation at;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = w[i];
    if (b == kAck && expect == MbusExpect::Ack) {
      at.kind = MbusLocation::Kind::Accepted;
      at.start = i;
      at.length = 1;
      at.consumed = i;
      return at;
    }
    if (b != kLongStart) {
      ++i;
      continue;
    }
    // 68H L L 68H: the header must be whole before anything is judged.
    if (size - i < 4) break;
    const std::uint8_t length = w[i + 1];
    if (w[i + 2] != length || w[i + 3] != kLongStart || length < 3) {
      ++i;
      continue;
    }
    const std::size_t total = static_cast<std::size_t>(length) + 6;
    if (size - i < total) break;
    const std::uint8_t* body = w + i + 4;
    if (body[length] != mbusChecksum(body, length) || body[length + 1] != kStop) {
      // A damaged frame (or a 68H of noise that looked like one): the
      // answer may still start inside it.
      at.rejected = true;
      ++i;
      continue;
    }
    const std::uint8_t control = body[0];
    const bool isRspUd = (control & 0xCF) == kRspUd;
    const bool fromAddress = !address || body[1] == *address;
    if (expect == MbusExpect::UserData && isRspUd && fromAddress) {
      at.kind = MbusLocation::Kind::Accepted;
      at.start = i;
      at.length = total;
      at.consumed = i;
      return at;
    }
    // A whole valid frame that is not the awaited answer goes at once.
    i += total;
  }
  at.consumed = i;
  return at;
}

}  // namespace velmora
