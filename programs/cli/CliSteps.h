#pragma once
// The headless runner's steps: set and click controls as an operator would,
// select pages, let time pass and print what the window shows. No Qt here:
// the program entry supplies the wait, tests run it on virtual time.
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace velmora {
class TFrmMain;
class Control;
}  // namespace velmora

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

// Every box as one line "box: TITLE: TEXT"; confirmations answer OK only
// with --yes.
class PrintingDialogs : public Dialogs {
 public:
  PrintingDialogs(std::ostream& out, bool yes) : out_(out), yes_(yes) {}
  void error(const std::string& title, const std::string& text) override { print(title, text); }
  bool confirm(const std::string& title, const std::string& text) override {
    print(title, text);
    return yes_;
  }
  void warning(const std::string& title, const std::string& text) override { print(title, text); }

 private:
  void print(const std::string& title, const std::string& text);
  std::ostream& out_;
  bool yes_;
};

struct Step {
  enum class Kind { Set, SetItem, Click, Tab, Wait, Show, ShowItem, ShowProperty, ShowState };
  Kind kind{};
  std::string source;  // the step as written
  std::string name;    // control or run-state name
  std::string value;   // Set, SetItem
  std::string property;
  int index = 0;       // SetItem, ShowItem (from 1), Tab
  long long ms = 0;    // Wait
};

class CliSteps {
 public:
  using Wait = std::function<void(long long ms)>;
  CliSteps(TFrmMain& f, Wait wait, std::ostream& out);

  // Reads one step and checks its names against the window; throws UsageError.
  Step parse(const std::string& text) const;
  // Runs one parsed step; throws UsageError for a value the control cannot take.
  void run(const Step& step);

  // cbCommPort gets the port among its items (added when missing) and selects it.
  static void selectPort(TFrmMain& f, const std::string& port);

 private:
  Control& control(const std::string& name) const;
  bool refuse(const Control& c);
  void set(Control& c, const std::string& value);
  void show(const Control& c);
  std::string property(const Control& c, const std::string& prop) const;
  std::string item(const Control& c, int index) const;
  std::string runState(const std::string& name) const;

  TFrmMain& f_;
  Wait wait_;
  std::ostream& out_;
};

// The whole session: start-up, every step in order, shut-down. Steps are all
// checked before the start-up; an error goes to err. Returns the exit status.
int runSession(TFrmMain& f, const std::vector<std::string>& steps, const CliSteps::Wait& wait, std::ostream& out,
               std::ostream& err);

}  // namespace velmora::cli
