// The station's window.
#include <QApplication>
#include <iostream>

#include "app/FrmMain.h"
#include "app/cli/CliSteps.h"
#include "sim/SimPort.h"
#include "ui/Binder.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"
#include "ui/adapters/RealPlatform.h"

using namespace velmora;

namespace {

std::vector<std::string> arguments() {
  std::vector<std::string> args;
  const QStringList all = QCoreApplication::arguments();
  // Starts at 1 because entry 0 is the program's own name. Qt has already taken out the options it
  // handles itself, such as -platform.
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  cli::CommandLine options;
  try {
    options = cli::parseCommandLine(arguments());
    // The parser is shared with the runner, so it accepts steps. The window has no use for them,
    // and throwing inside the try sends them through the same usage message and exit code as a
    // parse error.
    if (!options.steps.empty()) throw cli::UsageError("unexpected argument: " + options.steps.front());
  } catch (const cli::UsageError& e) {
    std::cerr << "velmora: " << e.what() << "\nusage: velmora [--port NAME] [--home DIR] [--sim]\n";
    return cli::kExitUsage;
  }
  if (options.help) {
    std::cout << "usage: velmora [--port NAME] [--home DIR] [--sim]\n";
    return cli::kExitOk;
  }

  QtDialogs dialogs;
  RealPlatform parts(dialogs, {QCoreApplication::applicationFilePath().toStdString(), options.home, options.sim});
  if (!parts.location().fallbackReason.empty()) {
    std::cerr << "velmora: settings in " << parts.location().appDir << " (" << parts.location().fallbackReason
              << ")\n";
  }
  TFrmMain f(parts.platform());
  MainWindow window(f);
  // The dialogs are built first because the platform needs them, and the window last because it
  // needs the form, so the parent can be set only here.
  dialogs.setParent(&window);
  if (options.port) {
    const std::string port = cli::namesSimulator(*options.port) ? sim::kSimPortName : *options.port;
    // Set before FormShow() below. The lambda copies port, which ends with this block, but refers
    // to f, which lives until main returns.
    f.beforeFirstOpen = [&f, port] { cli::CliSteps::selectPort(f, port); };
  }
  f.FormShow();
  window.binder().refresh();
  window.showCentered();
  const int status = app.exec();
  // Normally done by closing the window; the window model goes only now,
  // after the event loop, so no wait inside it outlives its objects.
  f.FormClose();
  return status;
}
