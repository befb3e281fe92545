#include "sim/internal/GbkField.h"

#include "platform/GbkText.h"

namespace velmora::sim {

namespace {

// Without a GBK converter on the system only ASCII survives; every other
// UTF-8 sequence becomes one "?".
std::string asciiOnly(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xC0) {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace

Bytes gbkField(const std::string& utf8, std::size_t width) {
  const std::string gbk = utf8ToGbk(utf8).value_or(asciiOnly(utf8));
  std::size_t cut = 0;
  while (cut < gbk.size()) {
    // A GBK lead byte (81H..FEH) starts a two-byte character.
    const auto lead = static_cast<unsigned char>(gbk[cut]);
    const std::size_t step = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
    if (cut + step > width || cut + step > gbk.size()) break;
    cut += step;
  }
  Bytes field(gbk.begin(), gbk.begin() + static_cast<std::ptrdiff_t>(cut));
  field.resize(width, 0x00);
  return field;
}

}  // namespace velmora::sim
