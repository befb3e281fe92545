// The headless runner: the station without a window, driven by steps on the
// command line (see usageText()).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <iostream>

#include "engine/Exchange.h"
#include "model/FrmMain.h"
#include "station/Station.h"
#include "programs/cli/CliSteps.h"
#include "programs/ProgramArguments.h"
#include "programs/cli/EntryOptions.h"
#include "ui/adapters/RealPlatform.h"
#include "ui/adapters/StopSignals.h"

using namespace velmora;

namespace {

QEventLoop* g_waiting = nullptr;

// Lets the station run for a while: timers, the automatic cycle, answers.
// A transaction still waiting when the time is up ends first. A stop signal
// ends the wait at once.
void runEventLoop(long long ms) {
  if (StopSignals::received()) return;
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  g_waiting = &loop;
  loop.exec();
  g_waiting = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  cli::CommandLine options;
  try {
    options = cli::parseCommandLine(programArguments(argc, argv));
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
  // SIGINT, SIGTERM, SIGHUP: the settings are written by the shut-down at
  // once (a step waiting for an answer sees the station closing), the
  // remaining steps are skipped, and the status tells which signal it was.
  StopSignals stop([&f](int) {
    endWaitsForStop(f);
    f.FormClose();
    if (g_waiting) g_waiting->quit();
  });
  return cli::runSession(f, options.steps, runEventLoop, std::cout, std::cerr, [] { return StopSignals::received(); });
}
