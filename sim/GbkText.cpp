#include "sim/GbkText.h"

#include <algorithm>

namespace velmora::sim {

Bytes gbkField(const std::string& utf8, std::size_t width) {
  const Bytes gbk = utf8ToGbk(utf8);
  std::size_t cut = 0;
  while (cut < gbk.size()) {
    // A GBK lead byte (81H..FEH) starts a two-byte character.
    const std::size_t step = (gbk[cut] >= 0x81 && gbk[cut] <= 0xFE) ? 2 : 1;
    if (cut + step > width || cut + step > gbk.size()) break;
    cut += step;
  }
  Bytes field(gbk.begin(), gbk.begin() + static_cast<std::ptrdiff_t>(cut));
  field.resize(width, 0x00);
  return field;
}

}  // namespace velmora::sim
