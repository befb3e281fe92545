#pragma once
// The station with the 188 page shown and its port open, answer time-out
// 1000 ms; meter answers built byte by byte from the frame layout.
#include <gtest/gtest.h>

#include <numeric>

#include "protocols/cjt188/Cjt188Controls.h"
#include "tests/support/Hex.h"
#include "tests/support/PageStation.h"

namespace velmora::test {

// 68H, T, A0..A6, C, L, the bytes after L, the 8-bit sum, 16H.
inline Bytes meter188Answer(std::uint8_t type, const Bytes& addressA0First, std::uint8_t control,
                            const Bytes& afterLength, std::uint8_t end = 0x16) {
  Bytes frame{0x68, type};
  frame.insert(frame.end(), addressA0First.begin(), addressA0First.end());
  frame.push_back(control);
  frame.push_back(static_cast<std::uint8_t>(afterLength.size()));
  frame.insert(frame.end(), afterLength.begin(), afterLength.end());
  frame.push_back(static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.end(), 0u)));
  frame.push_back(end);
  return frame;
}

// The meter 00000805000002 as it goes on the wire.
inline const Bytes kMeter2 = hexBytes("02 00 00 05 08 00 00");

inline ScriptedReply after(Bytes bytes, int delayMs = 100, int pieces = 1) {
  return ScriptedReply(std::move(bytes), delayMs, pieces);
}

class Cjt188Station : public PageStation<Cjt188Controls> {
 public:
  Cjt188Controls& c() { return controls(); }
  // The bytes written, each without FE FE FE, its check byte and 16H, after
  // checking those.
  std::vector<Bytes> requests() const {
    std::vector<Bytes> out;
    for (const Bytes& w : port.writes()) {
      EXPECT_GE(w.size(), 5u);
      if (w.size() < 5) continue;
      EXPECT_EQ(Bytes(w.begin(), w.begin() + 3), hexBytes("FE FE FE"));
      EXPECT_EQ(w.back(), 0x16);
      const Bytes frame(w.begin() + 3, w.end() - 2);
      EXPECT_EQ(w[w.size() - 2], static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.end(), 0u)));
      out.push_back(frame);
    }
    return out;
  }
};

}  // namespace velmora::test
