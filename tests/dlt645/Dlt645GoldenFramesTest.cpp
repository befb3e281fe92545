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
  GoldenStation() { SetUp(); }
  void TestBody() override {}
  using Dlt645Station::f;
  using Dlt645Station::st;
};

}  // namespace

TEST(Dlt645GoldenFrames, EveryAnswerDecodesToItsExpectedFields) {
  ASSERT_GE(loadGoldenFrames(goldenFolder("dlt645")).size(), 10u);
  GoldenHook<GoldenStation> hook;
  hook.run = [](GoldenStation& g, const GoldenFrame& frame) {
    const Bytes request = hexBytes(frame.valueOr("frame.request", "68 01 00 00 00 00 00 68 01 02 43 C3"));
    g.st.port.answerNext(ScriptedReply(frame.bytes));
    Send645Frame(g.f(), request);
  };
  hook.readBack = [](GoldenStation& g, const GoldenFrame& frame) {
    std::vector<std::string> mismatches;
    const std::string baud = frame.valueOr("frame.rgpBaud", "");
    if (!baud.empty() && std::to_string(g.f().rgpBaud.itemIndex()) != baud) {
      mismatches.push_back("rgpBaud is " + std::to_string(g.f().rgpBaud.itemIndex()) + ", expected " + baud);
    }
    return mismatches;
  };
  runGoldenFrames("dlt645", hook);
}
