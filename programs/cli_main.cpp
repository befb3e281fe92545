// The headless runner: the station without a window, driven by steps on the
// command line (see usageText()).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <iostream>

#include "model/FrmMain.h"
#include "station/Station.h"
#include "programs/cli/CliSteps.h"
#include "programs/cli/EntryOptions.h"
#include "ui/adapters/RealPlatform.h"

using namespace velmora;

namespace {

// Lets the station run for a while: timers, the automatic cycle, answers.
// A transaction still waiting when the time is up ends first.
void runEventLoop(long long ms) {
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  cli::CommandLine options;
  try {
    options = cli::parseCommandLine(cli::argumentsOf(argc, argv));
  } catch (const cli::UsageError& e) {
    std::cerr << "velmora-cli: " << e.what() << '\n' << cli::usageText();
    return cli::kExitUsage;
  }
  if (options.help) {
    std::cout << cli::usageText();
    return cli::kExitOk;
  }

  cli::PrintingDialogs dialogs(std::cout, options.yes);
  RealPlatform parts(dialogs, {QCoreApplication::applicationFilePath().toStdString(), options.home, options.sim});
  cli::reportSettingsLocation(std::cerr, "velmora-cli", parts.location());
  auto station = makeStation(parts.platform());
  TFrmMain& f = *station;
  cli::choosePortBeforeFirstOpen(f, options.port);
  return cli::runSession(f, options.steps, runEventLoop, std::cout, std::cerr);
}
