/*
 * Runs a test plan from the command line: parses the words, loads the plan, starts the station,
 * tests one meter or the rig, and shuts the station down. The plan and the meter number are
 * checked before FormShow(), so an error in either returns without a start-up. Results arrive
 * through a listener on the window model, which prints each meter's line and records a failure for
 * the exit status.
 */
#include "programs/cli/PlanCommand.h"

#include <cstdio>
#include <ostream>

#include "model/FrmMain.h"
#include "station/Plan.h"
#include "station/PlanRunner.h"

namespace velmora::cli {

PlanCommandLine parsePlanCommandLine(const std::vector<std::string>& args) {
  PlanCommandLine cl;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--meter") {
      if (i + 1 >= args.size()) throw UsageError("option --meter needs a value");
      cl.meter = args[++i];
    } else {
      rest.push_back(args[i]);
    }
  }
  // `--meter` has to be taken out first, as the common parser would reject it as unknown. The
  // plan's file comes back from it as the single step.
  cl.common = parseCommandLine(rest);
  if (cl.common.help || cl.common.controls) throw UsageError("plan takes FILE [--meter NUMBER] and the runner's options");
  if (cl.common.steps.empty()) throw UsageError("plan needs the plan's file");
  if (cl.common.steps.size() > 1) throw UsageError("plan takes one file, not also " + cl.common.steps[1]);
  cl.file = cl.common.steps.front();
  cl.common.steps.clear();
  return cl;
}

std::string meterTestLine(const MeterTest& t) {
  char head[16];
  std::snprintf(head, sizeof head, "%s %2d ", t.passed ? "PASS" : "FAIL", t.position);
  std::string line = head + t.meter;
  if (t.passed) return line;
  line += " " + t.failingStep;
  for (const MeterCheck& c : t.checks) {
    if (c.passed) continue;
    line += ": " + c.control + "=" + c.value + " (" + c.limits + ")";
    // Only the first failed check is shown; with none among the checks the line ends after the
    // step's name.
    break;
  }
  return line;
}

int runPlanCommand(TFrmMain& f, const PlanCommandLine& cl, std::ostream& out, std::ostream& err,
                   const std::function<int()>& stopSignal, const std::function<void(PlanRunner*)>& running) {
  // Without a stopSignal function the answer is 0, which means go on.
  const auto stopped = [&stopSignal] { return stopSignal ? stopSignal() : 0; };
  Plan plan;
  try {
    plan = loadPlan(f, cl.file);
  } catch (const PlanError& e) {
    err << "velmora-cli: " << cl.file << ':' << e.line() << ": " << e.what() << '\n';
    return kExitUsage;
  }
  std::optional<std::string> meter;
  if (cl.meter) {
    meter = plan.meterOf(*cl.meter);
    if (!meter) {
      err << "velmora-cli: the meter number " << *cl.meter << " does not match the plan's scan pattern "
          << plan.scanText << '\n';
      return kExitUsage;
    }
  }
  f.onPortOpenFailed = [&err](const std::string& text) {
    err << "velmora-cli: " << text << '\n';
    err.flush();
  };
  f.FormShow();
  int status = kExitOk;
  {
    // The block ends the runner's life before FormClose(). The caller is given a pointer to it and
    // gets nullptr before it is destroyed, so it must not use the pointer after that.
    PlanRunner runner(f, plan);
    if (running) running(&runner);
    const std::size_t listener = f.meterTestListeners.size();
    f.meterTestListeners.emplace_back([&](const MeterTest& t) {
      out << meterTestLine(t) << '\n';
      out.flush();
      if (!t.passed) status = kExitFailed;
    });
    if (!stopped()) {
      // Positions from the list mode take precedence over `--meter`, which is then only mentioned
      // on the error stream.
      if (!runner.rigPositions().empty()) {
        if (meter) err << "velmora-cli: the list mode is on: the rig's numbers come from its list, --meter is left aside\n";
        runner.runRig();
      } else {
        if (!meter) {
          const ProtocolPage* page = f.pageForTab(plan.tab);
          meter = page && page->addressBox ? page->addressBox->text() : "";
        }
        runner.runMeter(*meter, 0, false);
      }
    }
    // The listener refers to locals of this function, so it is replaced by an empty one.
    // Overwriting instead of erasing leaves the indexes of the other listeners unchanged.
    f.meterTestListeners[listener] = [](const MeterTest&) {};
    if (running) running(nullptr);
  }
  f.FormClose();
  f.onPortOpenFailed = nullptr;
  out.flush();
  // A stop outweighs the test result: signal 2 gives 130 even when a meter has failed.
  if (const int signal = stopped()) status = 128 + signal;
  return status;
}

}  // namespace velmora::cli
