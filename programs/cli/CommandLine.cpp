/*
 * Holds the usage and help tables and the parser that turns the argument words into a CommandLine.
 * The parser walks the words once from left to right: an option that needs a value also consumes
 * the word after it, and what is not an option is kept, in order, as a step. Nothing is opened or
 * checked against the window here. The parser does not read the help tables, so a new option has
 * to be entered in the parser, in optionHelp() and in the usage text separately.
 */
#include "programs/cli/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace velmora::cli {

const char* usageText() {
  return "usage: velmora-cli [--port NAME] [--home DIR] [--record FILE] [--trace FILE] [--yes] [--sim] STEP...\n"
         "       velmora-cli export --from DATE --to DATE [--address A] [--outcome ok|failed] [--tests] --csv FILE\n"
         "                   [--home DIR] [--record FILE]\n"
         "       velmora-cli annotate [--request|--answer] PAGE HEX...\n"
         "       velmora-cli plan FILE [--meter NUMBER] [--port NAME] [--home DIR] [--record FILE] [--yes] [--sim]\n"
         "       velmora-cli --controls [PAGE]\n"
         "       velmora-cli --help | --version\n";
}

const char* windowUsageText() {
  return "usage: velmora [--port NAME] [--home DIR] [--record FILE] [--trace FILE] [--sim]\n"
         "       velmora --help | --version\n";
}

const std::vector<HelpEntry>& optionHelp() {
  // Built on the first call and kept for the life of the program, so the returned reference and
  // pointers into it stay valid.
  static const std::vector<HelpEntry> options = {
      {"--port NAME", "the serial port: a device name or path; sim is the simulated meter line"},
      {"--home DIR", "the settings file and the history under DIR"},
      {"--record FILE", "the production record in FILE instead of the one beside the history"},
      {"--trace FILE", "every frame on the line appended to FILE, one line each: time, TX or RX, page, bytes, outcome"},
      {"--yes", "OK to every confirmation (otherwise Cancel)"},
      {"--sim", "offer the simulated meter line as port SIM"},
      {"--controls [PAGE]",
       "list the controls of a page (its tab index or its page name; every control without PAGE): "
       "name, kind, caption and the items chosen by index"},
      {"--help", "this text"},
      {"--version", "the station's version"},
  };
  return options;
}

const std::vector<HelpEntry>& stepHelp() {
  static const std::vector<HelpEntry> steps = {
      {"NAME=VALUE", "type VALUE into an edit box, check a box (0 or 1), choose item VALUE (from 0) of a list "
                     "or group, turn a spin edit"},
      {"NAME[i]=0|1", "clear or check item i (from 1) of a check list"},
      {"click:NAME", "click a button or a menu item; a check box changes its mark"},
      {"tab:N", "choose tab N (from 0, in the order of the tabs)"},
      {"tab:PAGE", "choose the page by its name (the name --controls heads its list with)"},
      {"wait:MS", "let the station run for MS milliseconds"},
      {"show:NAME", "print the control's value"},
      {"show:NAME.PROP", "print one property of the control"},
      {"show:NAME[i]", "print item i (from 1) of a list, line i of a memo, panel i of the status bar"},
      {"show:@NAME", "print a value of the run state"},
      {"show:record.last", "print the newest record of the production record as one line"},
  };
  return steps;
}

// The whole word has to match: "SIM" and "Sim" do, "sim2" does not and stays an ordinary port
// name.
bool namesSimulator(const std::string& port) {
  std::string p = port;
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return p == "sim";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Captures `i` by reference, so taking the value also moves the loop past it. The next word is
    // taken whatever it looks like. When an option is repeated, the later value replaces the
    // earlier one.
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw UsageError(std::string("option ") + option + " needs a value");
      return args[++i];
    };
    if (a == "--port") {
      cl.port = value("--port");
      // `--port sim` thus works without `--sim`. The flag is only ever set, so a later `--port
      // COM3` changes the port but still leaves the simulated line on offer.
      if (namesSimulator(*cl.port)) cl.sim = true;
    } else if (a == "--home") {
      cl.home = value("--home");
    } else if (a == "--record") {
      cl.record = value("--record");
    } else if (a == "--trace") {
      cl.trace = value("--trace");
    } else if (a == "--yes") {
      cl.yes = true;
    } else if (a == "--sim") {
      cl.sim = true;
    } else if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--controls") {
      // The page is optional: the next word unless it is an option.
      const bool page = i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0;
      // With `--controls --sim` the value is present but empty, and `--sim` is left for the next
      // turn of the loop. An absent value means the option was not given at all.
      cl.controls = page ? args[++i] : std::string();
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      throw UsageError("unknown option: " + a);
    } else {
      // Also receives words with a single dash other than `-h`, and the plan's file name, which
      // parsePlanCommandLine takes out again.
      cl.steps.push_back(a);
    }
  }
  // Tested after the loop so that steps before the option count as well. In `--controls click:A`
  // the word click:A is the page, not a step, and passes this test.
  if (cl.controls && !cl.steps.empty()) throw UsageError("--controls takes no steps: " + cl.steps.front());
  return cl;
}

}  // namespace velmora::cli
