#pragma once
// The runner's command line: options, then steps.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::cli {

// A step or option that cannot be understood; the runner exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;
// An opening of the port failed (at start-up or on a port choice); the
// reason is on the error stream.
inline constexpr int kExitPort = 3;

struct CommandLine {
  std::optional<std::string> port;    // device name or path, or "sim"
  std::optional<std::string> home;    // settings and history folder
  std::optional<std::string> record;  // the production record's file
  std::optional<std::string> trace;   // the line trace's file
  bool yes = false;                   // OK to every confirmation
  bool sim = false;                   // offer the simulated meter line
  bool help = false;
  bool version = false;
  std::optional<std::string> controls;  // --controls: the page to list, empty for all
  std::vector<std::string> steps;
};

// Throws UsageError for an unknown option, a missing option value or steps
// given with --controls.
CommandLine parseCommandLine(const std::vector<std::string>& args);
// The synopsis, printed with a usage error.
const char* usageText();
// The window's synopsis.
const char* windowUsageText();
// "sim" in any case names the simulated meter line.
bool namesSimulator(const std::string& port);

// What the help says of each option and step form, in its order.
struct HelpEntry {
  const char* form;  // "--port NAME", "click:NAME"
  const char* text;
};
const std::vector<HelpEntry>& optionHelp();
const std::vector<HelpEntry>& stepHelp();

}  // namespace velmora::cli
