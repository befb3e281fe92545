/*
 * Carries out the command-line choices that come before the start-up: collecting the words,
 * reporting where the settings live and arranging the port choice. The port is not selected here
 * but in a callback stored in the window model.
 */
#include "programs/cli/EntryOptions.h"

#include <ostream>

#include "model/FrmMain.h"
#include "programs/cli/CliSteps.h"
#include "sim/SimPort.h"
#include "store/SettingsLocation.h"

namespace velmora::cli {

std::vector<std::string> argumentsOf(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void reportSettingsLocation(std::ostream& err, const char* program, const SettingsLocation& location) {
  if (!location.folderProblem.empty()) err << program << ": " << location.folderProblem << '\n';
  if (location.fallbackReason.empty()) return;
  err << program << ": settings in " << location.appDir << " (" << location.fallbackReason << ")\n";
}

void choosePortBeforeFirstOpen(TFrmMain& f, const std::optional<std::string>& port) {
  if (!port) return;
  const std::string name = namesSimulator(*port) ? sim::kSimPortName : *port;
  // The name is copied because the callback outlives this call; `f` is held by reference.
  f.beforeFirstOpen = [&f, name] { CliSteps::selectPort(f, name); };
}

}  // namespace velmora::cli
