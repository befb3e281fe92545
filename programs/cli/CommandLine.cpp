#include "programs/cli/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace velmora::cli {

const char* usageText() {
  return "usage: velmora-cli [--port NAME] [--home DIR] [--record FILE] [--yes] [--sim] STEP...\n"
         "       velmora-cli export --from DATE --to DATE [--address A] [--outcome ok|failed] --csv FILE\n"
         "                   [--home DIR] [--record FILE]\n"
         "steps: NAME=VALUE  NAME[i]=0|1  click:NAME  tab:N  wait:MS\n"
         "       show:NAME  show:NAME.PROP  show:NAME[i]  show:@STATE  show:record.last\n";
}

bool namesSimulator(const std::string& port) {
  std::string p = port;
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return p == "sim";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw UsageError(std::string("option ") + option + " needs a value");
      return args[++i];
    };
    if (a == "--port") {
      cl.port = value("--port");
      if (namesSimulator(*cl.port)) cl.sim = true;
    } else if (a == "--home") {
      cl.home = value("--home");
    } else if (a == "--record") {
      cl.record = value("--record");
    } else if (a == "--yes") {
      cl.yes = true;
    } else if (a == "--sim") {
      cl.sim = true;
    } else if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      throw UsageError("unknown option: " + a);
    } else {
      cl.steps.push_back(a);
    }
  }
  return cl;
}

}  // namespace velmora::cli
