#pragma once
// A started station on the 645 page with its port open and OK answered to
// every question, answer time-out 500 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/dlt645/Dlt645Controls.h"
#include "tests/dlt645/Dlt645TestFrames.h"
#include "tests/support/StationFixture.h"

namespace velmora::test {

class Dlt645Station : public ::testing::Test {
 protected:
  void SetUp() override {
    st.show();
    if (!st.port.connected()) st.port.setConnected(true);
    f().selectPageByOperator(1);
    ASSERT_EQ(f().state.ActiveProtocol, f().pageEntry<Dlt645Controls>().protocol);
    f().DelayTimer1.setInterval(500);
    st.dialogs.answerOk = true;
    st.dialogs.boxes.clear();
  }
  TFrmMain& f() { return st.f(); }
  Dlt645Controls& p() { return f().pageControls<Dlt645Controls>(); }
  void answerNext(const Bytes& bytes, int delayMs = 30, int pieces = 1) {
    st.port.answerNext(ScriptedReply(bytes, delayMs, pieces));
  }
  // The requests written, without their FE FE FE preamble, after checking it.
  std::vector<Bytes> requests() const {
    std::vector<Bytes> out;
    for (const Bytes& w : st.port.writes()) {
      EXPECT_GE(w.size(), 3u);
      if (w.size() < 3) continue;
      EXPECT_EQ(Bytes(w.begin(), w.begin() + 3), (Bytes{0xFE, 0xFE, 0xFE}));
      out.emplace_back(w.begin() + 3, w.end());
    }
    return out;
  }
  // Input-error boxes of the commands' validation.
  std::vector<RecordingDialogs::Box> errors() const { return boxesOf("error"); }
  // The toolkit's default error box: an error no handler caught.
  std::vector<RecordingDialogs::Box> defaultErrorBoxes() const { return boxesOf("warning"); }
  std::vector<RecordingDialogs::Box> boxesOf(const char* kind) const {
    std::vector<RecordingDialogs::Box> out;
    for (const auto& b : st.dialogs.boxes) {
      if (b.kind == kind) out.push_back(b);
    }
    return out;
  }
  Station st;
};

}  // namespace velmora::test
