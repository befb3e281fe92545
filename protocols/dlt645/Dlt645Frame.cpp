#include "protocols/dlt645/Dlt645Frame.h"

#include "protocols/common/Codecs.h"

namespace velmora {

using namespace dlt645;

Bytes dlt645AddressBytes(const std::string& text) {
  Bytes a(6);
  // A0 is the last pair of the text. Every pair is converted before the
  // bytes are handed out, so one bad character abandons the whole address.
  for (std::size_t i = 0; i < 6; ++i) a[i] = hexPairAt(text, 10 - 2 * i);
  return a;
}

Bytes build645Frame(const Bytes& addressA0First, std::uint8_t control, const Bytes& values) {
  Bytes frame;
  frame.reserve(kDataAt + values.size());
  frame.push_back(kStart);
  for (std::size_t i = 0; i < 6; ++i) frame.push_back(i < addressA0First.size() ? addressA0First[i] : 0);
  frame.push_back(kStart);
  frame.push_back(control);
  frame.push_back(static_cast<std::uint8_t>(values.size()));
  const Bytes data = plus33(values);
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

Bytes identifier2(std::uint16_t di) {
  return {static_cast<std::uint8_t>(di & 0xFF), static_cast<std::uint8_t>(di >> 8)};
}

Bytes identifier4(std::uint32_t di) {
  return {static_cast<std::uint8_t>(di & 0xFF), static_cast<std::uint8_t>(di >> 8 & 0xFF),
          static_cast<std::uint8_t>(di >> 16 & 0xFF), static_cast<std::uint8_t>(di >> 24)};
}

}  // namespace velmora
