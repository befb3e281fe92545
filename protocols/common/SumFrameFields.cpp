#include "protocols/common/SumFrameFields.h"

#include <algorithm>

#include "protocols/common/Codecs.h"

namespace velmora {

std::string byteText(std::uint8_t b) { return addressText(&b, 1, ByteOrder::TextOrder) + "H"; }

SumFrameSpan placeSumFrameLead(FieldList& fields, const SumFrameLayout& layout) {
  const Bytes& b = fields.frame();
  SumFrameSpan span;
  const SumFrameLocation at = locateSumFrame(b.data(), b.size(), layout);
  if (!at.complete) {
    // No frame the locator takes: the first 68H behind the preamble.
    std::size_t i = 0;
    while (i < b.size() && b[i] == sumframe::kPreambleByte) ++i;
    if (i >= b.size() || b[i] != sumframe::kStart) {
      const auto first = std::find(b.begin(), b.end(), sumframe::kStart);
      if (first == b.end()) {
        if (i > 0) fields.add("前导符", 0, i, "FE FE FE");
        return span;
      }
      i = static_cast<std::size_t>(first - b.begin());
    }
    span.start = i;
  } else {
    span.start = at.start;
    span.complete = true;
  }
  span.found = true;
  span.length = b.size() > span.start + layout.lengthAt ? layout.lengthAt + b[span.start + layout.lengthAt] + 3 : 0;
  std::size_t lead = span.start;
  while (lead > 0 && b[lead - 1] == sumframe::kPreambleByte) --lead;
  if (lead > 0 && span.complete) fields.add("跳过", 0, lead, "解码器跳过的字节");
  if (lead < span.start) fields.add("前导符", lead, span.start - lead, std::to_string(span.start - lead) + " × FEH");
  fields.add("起始符", span.start, 1, "68H");
  if (layout.secondStartAt != 0 && fields.has(span.start + layout.secondStartAt)) {
    const bool second = b[span.start + layout.secondStartAt] == sumframe::kStart;
    fields.check("起始符", span.start + layout.secondStartAt, 1, second, byteText(b[span.start + layout.secondStartAt]));
  }
  return span;
}

void placeSumFrameTail(FieldList& fields, const SumFrameSpan& span, const SumFrameLayout& layout) {
  const Bytes& b = fields.frame();
  const std::size_t s = span.start;
  if (!fields.has(s + layout.lengthAt)) return;
  const std::uint8_t l = b[s + layout.lengthAt];
  fields.add("数据长度", s + layout.lengthAt, 1, std::to_string(l));
  const std::size_t checkAt = s + layout.lengthAt + l + 1;
  if (fields.has(checkAt)) {
    const std::uint8_t sum = sum8(b.data() + s, checkAt - s);
    fields.check("校验和", checkAt, 1, sum == b[checkAt],
                 byteText(b[checkAt]) + (sum == b[checkAt] ? "" : "，应为" + byteText(sum)));
  }
  if (fields.has(checkAt + 1)) fields.check("结束符", checkAt + 1, 1, b[checkAt + 1] == sumframe::kEnd, byteText(b[checkAt + 1]));
  if (fields.has(checkAt + 2)) fields.add("帧后字节", checkAt + 2, b.size() - checkAt - 2, "帧外");
}

}  // namespace velmora
