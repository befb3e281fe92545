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

struct CommandLine {
  std::optional<std::string> port;  // device name or path, or "sim"
  std::optional<std::string> home;  // settings and history folder
  std::optional<std::string> record;  // the production record's file
  bool yes = false;                 // OK to every confirmation
  bool sim = false;                 // offer the simulated meter line
  bool help = false;
  std::vector<std::string> steps;
};

// Throws UsageError for an unknown option or a missing option value.
CommandLine parseCommandLine(const std::vector<std::string>& args);
const char* usageText();
// "sim" in any case names the simulated meter line.
bool namesSimulator(const std::string& port);

}  // namespace velmora::cli
