// FRM01 answers kept as golden frames, each fed to a fresh station as the
// answer to the command its file names (read address unless it says
// otherwise), and the window compared with its expected file.
#include <gtest/gtest.h>

#include "tests/frm01/Frm01Station.h"
#include "tests/support/GoldenFrames.h"

using namespace velmora;
using namespace velmora::test;

namespace {

std::string optionalValue(const GoldenFrame& frame, const std::string& key, const std::string& otherwise) {
  for (const auto& [k, v] : frame.expected) {
    if (k == key) return v;
  }
  return otherwise;
}

}  // namespace

TEST(Frm01GoldenFrames, EveryAnswerDecodesToItsExpectedFields) {
  const std::vector<GoldenFrame> frames = loadGoldenFrames(goldenFolder("frm01"));
  for (const GoldenFrame& frame : frames) {
    SCOPED_TRACE(frame.name);
    Frm01Station st;
    st.page().edtKLMxdz.setText(optionalValue(frame, "frame.newAddress", "0000"));
    Control* button = st.f().find(optionalValue(frame, "frame.button", "btnKLMddz"));
    ASSERT_NE(button, nullptr);
    ScriptedReply r;
    r.bytes = frame.bytes;
    r.delayMs = 100;
    st.port.answerNext(r);
    st.f().click(*button);
    ASSERT_EQ(st.port.writes().size(), 1u);
    EXPECT_TRUE(st.errorBoxes().empty());
    for (const std::string& mismatch : compareWithWindow(frame, st.f())) ADD_FAILURE() << mismatch;
  }
}
