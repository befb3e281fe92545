/*
 * Carries a session through its fixed order: parse every step, hook the port failure report,
 * FormShow, run the steps, FormClose, settle the exit status.
 */
#include "programs/cli/Session.h"

#include <ostream>

#include "model/FrmMain.h"
#include "programs/cli/StepText.h"

namespace velmora::cli {

void PrintingDialogs::print(const std::string& title, const std::string& text) {
  out_ << "box: " << text::oneLine(title) << ": " << text::oneLine(text) << '\n';
  out_.flush();
}

int runSession(TFrmMain& f, const std::vector<std::string>& steps, const CliSteps::Wait& wait, std::ostream& out,
               std::ostream& err, const std::function<int()>& stopSignal,
               const std::function<std::string()>& recordLast) {
  // Calling an empty std::function throws, so a missing stopSignal is read as 0.
  const auto stopped = [&stopSignal] { return stopSignal ? stopSignal() : 0; };
  CliSteps runner(f, wait, out);
  runner.setRecordLast(recordLast);
  std::vector<Step> parsed;
  try {
    for (const std::string& text : steps) parsed.push_back(runner.parse(text));
  } catch (const UsageError& e) {
    err << "velmora-cli: " << e.what() << '\n' << usageText();
    return kExitUsage;
  }
  int status = kExitOk;
  bool portFailed = false;
  // Set before FormShow so that a failure during start-up is reported too; it refers to locals and
  // is therefore cleared before returning.
  f.onPortOpenFailed = [&err, &portFailed](const std::string& text) {
    err << "velmora-cli: " << text << '\n';
    err.flush();
    portFailed = true;
  };
  f.FormShow();
  try {
    for (const Step& step : parsed) {
      if (stopped()) break;
      runner.run(step);
    }
  } catch (const UsageError& e) {
    // A step can parse and still fail when run; the shut-down follows all the same.
    err << "velmora-cli: " << e.what() << '\n';
    status = kExitUsage;
  }
  f.FormClose();
  f.onPortOpenFailed = nullptr;
  out.flush();
  if (portFailed && status == kExitOk) status = kExitPort;
  // Decided last, so a signal overrides the other results: signal 2 gives 130.
  if (const int signal = stopped()) status = 128 + signal;
  return status;
}

}  // namespace velmora::cli
