// The station's window.
#include <QApplication>
#include <iostream>
#include <optional>

#include "engine/Exchange.h"
#include "model/FrmMain.h"
#include "station/FrameTrace.h"
#include "platform/Version.h"
#include "station/Station.h"
#include "programs/cli/CliSteps.h"
#include "programs/ProgramArguments.h"
#include "programs/cli/EntryOptions.h"
#include "programs/cli/StationRecord.h"
#include "record/ProductionRecord.h"
#include "ui/Binder.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"
#include "ui/adapters/RealPlatform.h"
#include "ui/adapters/StopSignals.h"

using namespace velmora;

int main(int argc, char** argv) {
  // The options are read before the window's application exists, so that
  // --help and --version need no display. Windows gives the wide command
  // line only to an application object; a display is always there.
  std::optional<QApplication> app;
#ifdef _WIN32
  app.emplace(argc, argv);
#endif
  cli::CommandLine options;
  try {
    options = cli::parseCommandLine(programArguments(argc, argv));
    if (!options.steps.empty()) throw cli::UsageError("unexpected argument: " + options.steps.front());
    if (options.controls) throw cli::UsageError("--controls is an option of velmora-cli");
  } catch (const cli::UsageError& e) {
    std::cerr << "velmora: " << e.what() << '\n' << cli::windowUsageText();
    return cli::kExitUsage;
  }
  if (options.help) {
    std::cout << cli::windowHelpText();
    return cli::kExitOk;
  }
  if (options.version) {
    std::cout << "velmora " << stationVersion() << '\n';
    return cli::kExitOk;
  }
  if (!app) app.emplace(argc, argv);

  QtDialogs dialogs;
  RealPlatform parts(dialogs, {QCoreApplication::applicationFilePath().toStdString(), options.home, options.sim});
  cli::reportSettingsLocation(std::cerr, "velmora", parts.location());
  auto station = makeStation(parts.platform());
  TFrmMain& f = *station;
  auto record = cli::openStationRecord(f, options.record);
  MainWindow window(f, record.get());
  dialogs.setParent(&window);
  cli::choosePortBeforeFirstOpen(f, options.port);
  // SIGINT, SIGTERM, SIGHUP close the window as the operator would: the
  // shut-down writes the settings, and the status tells which signal it was.
  StopSignals stop([&window, &f](int signal) {
    endWaitsForStop(f);
    window.close();
    QCoreApplication::exit(StopSignals::exitStatus(signal));
  });
  f.FormShow();
  // A signal during the start-up (while one of its boxes was open).
  if (const int signal = StopSignals::received()) {
    f.FormClose();
    return StopSignals::exitStatus(signal);
  }
  // The line trace: into the file --trace names, or daily beside the history
  // when the settings ask for it.
  // A file it cannot write is said once, in the status bar.
  std::unique_ptr<FrameTrace> trace;
  if (options.trace) {
    trace = std::make_unique<FrameTrace>(f, [path = *options.trace](const LocalDateTime&) { return path; },
                                         FrameTraceOptions{"velmora", {}});
  } else if (f.lineTraceDaily) {
    trace = std::make_unique<FrameTrace>(f, dailyTraceBesideHistory(f), FrameTraceOptions{"velmora", {}});
  }
  window.binder().refresh();
  window.showCentered();
  const int status = app->exec();
  // Normally done by closing the window; the window model goes only now,
  // after the event loop, so no wait inside it outlives its objects.
  f.FormClose();
  trace.reset();
  return status;
}
