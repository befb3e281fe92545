// "velmora-cli plan" on the simulated line, on virtual time: one line per
// meter, and the exit status says whether every meter passed or the plan
// could not be used (then nothing is sent).
#include <gtest/gtest.h>

#include <sstream>

#include "model/FrmMain.h"
#include "programs/cli/PlanCommand.h"
#include "station/PlanRunner.h"
#include "tests/store/TempFolder.h"
#include "tests/support/PlanRig.h"
#include "tests/support/SimStation.h"

using namespace velmora;
using namespace velmora::cli;
using namespace velmora::test;

namespace {

const std::string kReadPlan = std::string("page = \"tsLB\"\nscan = '^WM(\\d{8})$'\n") +
                              readStep(R"({ control = "lblValue", min = 1000, max = 2000 })");

struct PlanCommand : ::testing::Test {
  TempFolder folder;
  // Three meters; meter 2 reads too little.
  StationOn<SimLinePort> st{rigMeters(3, [](int position, sim::InternalMeterConfig& m) {
    if (position == 2) m.reading = 5;
  })};
  std::ostringstream out, err;
  int run(const std::string& plan, std::vector<std::string> args) {
    writeText(folder / "plan.toml", plan);
    args.insert(args.begin(), folder / "plan.toml");
    return runPlanCommand(st.f(), parsePlanCommandLine(args), out, err);
  }
};

}  // namespace

TEST_F(PlanCommand, OneMeterThatPassesGivesOnePassLine) {
  EXPECT_EQ(run(kReadPlan, {"--meter", "WM00000001"}), kExitOk) << err.str();
  EXPECT_EQ(out.str(), "PASS  0 00000001\n");
}

TEST_F(PlanCommand, AFailedMeterGivesItsStepAndWhatItMeasured) {
  EXPECT_EQ(run(kReadPlan, {"--meter", "WM00000002"}), kExitFailed) << err.str();
  EXPECT_EQ(out.str(), "FAIL  0 00000002 read: lblValue=5 (1000 .. 2000)\n");
}

TEST_F(PlanCommand, TheRigTestsEachCheckedPositionAndFailsWhenOneFails) {
  // The list mode as the settings file keeps it: on, with three entries checked.
  auto& file = st.ini.disk["/station/velmora.ini"];
  file["Comm"]["ckAssignSelectedMeterList"] = "1";
  for (int n = 1; n <= 3; ++n) file["MeterList"]["CheckedSelected" + std::to_string(n)] = "1";
  EXPECT_EQ(run(kReadPlan, {}), kExitFailed) << err.str();
  EXPECT_EQ(out.str(), "PASS  1 00000001\nFAIL  2 00000002 read: lblValue=5 (1000 .. 2000)\nPASS  3 00000003\n");
}

TEST_F(PlanCommand, ABadPlanOrAnUnmatchedNumberIsRefusedBeforeAnythingIsSent) {
  EXPECT_EQ(run("page = \"tsLB\"\n[[step]]\nclick = \"btnReadMeter\"\n[[step.check]]\ncontrol = \"lblValue\"\nmin = 3\nmax = 2\n", {}),
            kExitUsage);
  EXPECT_EQ(err.str(), "velmora-cli: " + (folder / "plan.toml") + ":6: min 3 is above max 2\n");
  err.str("");
  // Refused before the start-up, so the same station can be asked again.
  EXPECT_EQ(run(kReadPlan, {"--meter", "00000001"}), kExitUsage);
  EXPECT_NE(err.str().find("does not match the plan's scan pattern ^WM(\\d{8})$"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(st.port.simPort().bus().tally().requests, 0);
  EXPECT_THROW(parsePlanCommandLine({}), UsageError);
  EXPECT_THROW(parsePlanCommandLine({"a.toml", "b.toml"}), UsageError);
  EXPECT_THROW(parsePlanCommandLine({"a.toml", "--meter"}), UsageError);
}
