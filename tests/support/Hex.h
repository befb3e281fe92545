#pragma once
// Byte strings written as hex text in tests: "68 AA 16" or "68AA16".
#include <stdexcept>
#include <string>

#include "platform/Bytes.h"

namespace velmora::test {

inline Bytes hexBytes(const std::string& text) {
  Bytes out;
  if (!parseHexText(text, out)) throw std::invalid_argument("bad hex in test: " + text);
  return out;
}

}  // namespace velmora::test
