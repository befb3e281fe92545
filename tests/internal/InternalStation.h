#pragma once
// The station with the internal page active and its decoder installed,
// answer time-out 1000 ms; a request goes out 50 ms after its send starts.
#include <gtest/gtest.h>

#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/InternalFrame.h"
#include "protocols/internal/WheelGrid.h"
#include "tests/internal/InternalTestFrames.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"

namespace velmora::test {

inline const Bytes kReadBroadcast{0xFF, 0xFF, 0xFF, 0xFF, 'R'};

inline ScriptedReply reply(Bytes bytes, int delayMs = 30, int pieces = 1) {
  ScriptedReply r;
  r.bytes = std::move(bytes);
  r.delayMs = delayMs;
  r.pieces = pieces;
  return r;
}

class InternalStation : public ::testing::Test {
 protected:
  void SetUp() override {
    st.show();
    setDecoder(f(), f().pageEntry<InternalControls>().protocol, DecodeInternalAnswer);
    f().DelayTimer1.setInterval(1000);
    ASSERT_TRUE(st.port.connected());
    ASSERT_EQ(f().state.ActiveProtocol, f().pageEntry<InternalControls>().protocol);
  }
  TFrmMain& f() { return st.f(); }
  void exchange(const ScriptedReply& r, const Bytes& payload = kReadBroadcast) {
    st.port.answerNext(r);
    SendInternalFrame(f(), payload);
  }
  // The meter model of the mode page, as the operator picks it.
  void chooseModel(int item) {
    f().rgpType.setItemIndex(item);
    rgpTypeClick(f());
  }
  Station st;
};

}  // namespace velmora::test
