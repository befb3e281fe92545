// 645 answers kept as golden frames, each fed to a fresh station on the 645
// page as the answer to a 9010 read (or to the request its expected file
// names), and the window compared with its expected fields.
#include <gtest/gtest.h>

#include "protocols/dlt645/Dlt645Frame.h"
#include "tests/dlt645/Dlt645Station.h"
#include "tests/support/GoldenFrames.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class GoldenStation : public Dlt645Station {
 public:
  void TestBody() override {}
  void start() { SetUp(); }
  using Dlt645Station::f;
  using Dlt645Station::st;
};

const std::string* optionalValue(const GoldenFrame& frame, const std::string& key) {
  for (const auto& [k, v] : frame.expected) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace

TEST(Dlt645GoldenFrames, EveryAnswerDecodesToItsExpectedFields) {
  const std::vector<GoldenFrame> frames = loadGoldenFrames(goldenFolder("dlt645"));
  ASSERT_GE(frames.size(), 10u);
  for (const GoldenFrame& frame : frames) {
    GoldenStation g;
    g.start();
    Bytes request = hexBytes("68 01 00 00 00 00 00 68 01 02 43 C3");
    if (const std::string* r = optionalValue(frame, "frame.request")) request = hexBytes(*r);
    g.st.port.answerNext(ScriptedReply(frame.bytes));
    Send645Frame(g.f(), request);
    for (const std::string& mismatch : compareWithWindow(frame, g.f())) ADD_FAILURE() << mismatch;
    if (const std::string* baud = optionalValue(frame, "frame.rgpBaud")) {
      EXPECT_EQ(std::to_string(g.f().rgpBaud.itemIndex()), *baud) << frame.name;
    }
  }
}
