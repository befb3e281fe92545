#include "record/RecordText.h"

#include <cstddef>
#include <cstdint>

#include "platform/GbkText.h"

namespace velmora {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t sequenceAt(const std::string& s, std::size_t p) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b = at(p);
  if (b < 0x80) return b == 0 ? 0 : 1;
  std::size_t n = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (p + n > s.size()) return 0;
  if (at(p + 1) < lo || at(p + 1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (at(p + i) < 0x80 || at(p + i) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

bool isRecordText(const std::string& text) {
  for (std::size_t p = 0; p < text.size();) {
    const std::size_t n = sequenceAt(text, p);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string recordText(const std::string& text) {
  if (isRecordText(text)) return text;
  std::string converted;
  if (text.find('\0') == std::string::npos && gbkToUtf8(text, converted) && isRecordText(converted)) return converted;
  // Parts: the UTF-8 kept, each stretch between read as GBK (a caption
  // with a meter's GBK text in it), else each of its bytes as U+FFFD.
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t p = 0; p < text.size();) {
    const std::size_t n = sequenceAt(text, p);
    if (n != 0) {
      out.append(text, p, n);
      p += n;
      continue;
    }
    std::size_t end = p;
    do {
      const auto lead = static_cast<std::uint8_t>(text[end]);
      const auto trail = end + 1 < text.size() ? static_cast<std::uint8_t>(text[end + 1]) : 0;
      // A GBK pair's second byte may be ASCII: the pair stays whole.
      end += lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
    } while (end < text.size() && sequenceAt(text, end) == 0);
    const std::string stretch = text.substr(p, end - p);
    if (stretch.find('\0') == std::string::npos && gbkToUtf8(stretch, converted) && isRecordText(converted)) {
      out += converted;
    } else {
      for (std::size_t i = p; i < end; ++i) out += kReplacement;
    }
    p = end;
  }
  return out;
}

}  // namespace velmora
