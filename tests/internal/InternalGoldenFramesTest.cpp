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
  void TestBody() override {}
  void start() { SetUp(); }
  using InternalStation::exchange;
  using InternalStation::f;
};

}  // namespace

TEST(InternalGoldenFrames, EveryAnswerDecodesToItsExpectedFields) {
  const std::vector<GoldenFrame> frames = loadGoldenFrames(goldenFolder("internal"));
  for (const GoldenFrame& frame : frames) {
    GoldenStation st;
    st.start();
    st.exchange(reply(frame.bytes));
    for (const std::string& mismatch : compareWithWindow(frame, st.f())) ADD_FAILURE() << mismatch;
  }
}
