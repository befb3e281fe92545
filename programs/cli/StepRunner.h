#pragma once
// Runs the runner's steps on the window model as an operator would act on
// the window, through the same operator actions as the window's binder;
// shows what the window shows. No Qt here: the program entry supplies the
// wait, tests run it on virtual time.
#include <functional>
#include <iosfwd>
#include <string>

#include "programs/cli/CommandLine.h"
#include "programs/cli/StepParser.h"

namespace velmora {
class TFrmMain;
class Control;
}  // namespace velmora

namespace velmora::cli {

class CliSteps {
 public:
  using Wait = std::function<void(long long ms)>;
  CliSteps(TFrmMain& f, Wait wait, std::ostream& out);

  // Reads one step and checks its names against the window; throws UsageError.
  Step parse(const std::string& text) const;
  // Runs one parsed step; throws UsageError for a value the control cannot take.
  void run(const Step& step);

  // The newest record as one line, for show:record.last; empty: no record.
  void setRecordLast(std::function<std::string()> lastLine) { recordLast_ = std::move(lastLine); }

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
  std::function<std::string()> recordLast_;
};

}  // namespace velmora::cli
