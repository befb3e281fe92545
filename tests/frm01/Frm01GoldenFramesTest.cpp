// FRM01 answers kept as golden frames, each fed to a fresh station as the
// answer to the command its file names (read address unless it says
// otherwise), and the window compared with its expected file.
#include <gtest/gtest.h>

#include "tests/frm01/Frm01Station.h"
#include "tests/support/GoldenFrames.h"

using namespace velmora;
using namespace velmora::test;

TEST(Frm01GoldenFrames, EveryAnswerDecodesToItsExpectedFields) {
  GoldenHook<Frm01Station> hook;
  hook.run = [](Frm01Station& st, const GoldenFrame& frame) {
    st.page().edtKLMxdz.setText(frame.valueOr("frame.newAddress", "0000"));
    Control* button = st.f().find(frame.valueOr("frame.button", "btnKLMddz"));
    ASSERT_NE(button, nullptr);
    ScriptedReply r;
    r.bytes = frame.bytes;
    r.delayMs = 100;
    st.port.answerNext(r);
    st.f().click(*button);
    ASSERT_EQ(st.port.writes().size(), 1u);
    EXPECT_TRUE(st.errorBoxes().empty());
  };
  runGoldenFrames("frm01", hook);
}
