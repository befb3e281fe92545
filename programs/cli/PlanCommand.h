#pragma once
// "velmora-cli plan FILE [--meter NUMBER]": runs a test plan once, on one
// meter or on the rig when the list mode is on, and prints one line per
// meter. Exit 0 when every meter passed, 1 when one failed, 2 for a plan
// file it cannot use (with the file's line) or a bad command line.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "model/MeterTest.h"
#include "programs/cli/CommandLine.h"

namespace velmora {
class TFrmMain;
class PlanRunner;
}

namespace velmora::cli {

inline constexpr int kExitFailed = 1;

struct PlanCommandLine {
  std::string file;
  std::optional<std::string> meter;  // typed or scanned; the plan's scan pattern applies
  CommandLine common;                // --port, --home, --record, --yes, --sim
};

// The words after "plan"; throws UsageError.
PlanCommandLine parsePlanCommandLine(const std::vector<std::string>& args);

// "PASS  1 00000001" or "FAIL  4 00000004 read: lblValue=0 (1000 .. 9999)".
std::string meterTestLine(const MeterTest& test);

// Loads the plan (before the start-up: a bad plan sends nothing), starts the
// station, runs the plan, shuts the station down. stop is asked between
// meters and steps (0: go on); a stop gives 128 + its number.
int runPlanCommand(TFrmMain& f, const PlanCommandLine& cl, std::ostream& out, std::ostream& err,
                   const std::function<int()>& stopSignal = {},
                   const std::function<void(PlanRunner*)>& running = {});

}  // namespace velmora::cli
