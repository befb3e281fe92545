// Internal answers kept as golden frames, each fed to a fresh station as the
// answer to a broadcast read, and the window compared with its expected file.
#include <gtest/gtest.h>

#include "tests/internal/InternalStation.h"
#include "tests/support/GoldenFrames.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class GoldenStation : public InternalStation {
 public:
  GoldenStation() { SetUp(); }
  void TestBody() override {}
  using InternalStation::exchange;
  using InternalStation::f;
};

}  // namespace

TEST(InternalGoldenFrames, EveryAnswerDecodesToItsExpectedFields) {
  GoldenHook<GoldenStation> hook;
  hook.run = [](GoldenStation& st, const GoldenFrame& frame) { st.exchange(reply(frame.bytes)); };
  runGoldenFrames("internal", hook);
}
