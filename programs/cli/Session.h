#pragma once
// The runner's session: its message boxes as printed lines, and the whole
// run from start-up through every step to shut-down.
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
// checked before the start-up; an error goes to err. Returns the exit status.
int runSession(TFrmMain& f, const std::vector<std::string>& steps, const CliSteps::Wait& wait, std::ostream& out,
               std::ostream& err);

}  // namespace velmora::cli
