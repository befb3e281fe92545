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
               std::ostream& err) {
  CliSteps runner(f, wait, out);
  std::vector<Step> parsed;
  try {
    for (const std::string& text : steps) parsed.push_back(runner.parse(text));
  } catch (const UsageError& e) {
    err << "velmora-cli: " << e.what() << '\n' << usageText();
    return kExitUsage;
  }
  int status = kExitOk;
  f.FormShow();
  try {
    for (const Step& step : parsed) runner.run(step);
  } catch (const UsageError& e) {
    err << "velmora-cli: " << e.what() << '\n';
    status = kExitUsage;
  }
  f.FormClose();
  out.flush();
  return status;
}

}  // namespace velmora::cli
