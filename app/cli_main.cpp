// The headless runner: the station without a window, driven by steps on the
// command line (see usageText()).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <iostream>

#include "app/FrmMain.h"
#include "app/cli/CliSteps.h"
#include "sim/SimPort.h"
#include "ui/adapters/RealPlatform.h"

using namespace velmora;

namespace {

std::vector<std::string> arguments() {
  std::vector<std::string> args;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  return args;
}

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
    options = cli::parseCommandLine(arguments());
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
  if (!parts.location().fallbackReason.empty()) {
    std::cerr << "velmora-cli: settings in " << parts.location().appDir << " (" << parts.location().fallbackReason
              << ")\n";
  }
  TFrmMain f(parts.platform());
  if (options.port) {
    const std::string port = cli::namesSimulator(*options.port) ? sim::kSimPortName : *options.port;
    f.beforeFirstOpen = [&f, port] { cli::CliSteps::selectPort(f, port); };
  }
  return cli::runSession(f, options.steps, runEventLoop, std::cout, std::cerr);
}
