#pragma once
// The runner's session: its message boxes as printed lines, and the whole
// run from start-up through every step to shut-down.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "programs/cli/StepRunner.h"

namespace velmora::cli {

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

// The whole session: start-up, every step in order, shut-down. Steps are all
// checked before the start-up; an error goes to err, and so does every
// opening of the port that failed, with its reason. Returns the exit status:
// kExitPort after a failed opening when nothing else went wrong.
// stopSignal gives the signal that asked the program to stop (0: none); it
// is asked before each step, the remaining steps are skipped, the shut-down
// runs as always and the status is 128 + the signal's number.
// recordLast gives the production record's newest record for show:record.last.
int runSession(TFrmMain& f, const std::vector<std::string>& steps, const CliSteps::Wait& wait, std::ostream& out,
               std::ostream& err, const std::function<int()>& stopSignal = {},
               const std::function<std::string()>& recordLast = {});

}  // namespace velmora::cli
