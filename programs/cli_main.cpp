// The headless runner: the station without a window, driven by steps on the
// command line (see usageText()).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <iostream>

#include "engine/Exchange.h"
#include "model/FrmMain.h"
#include "platform/StdFileSystem.h"
#include "platform/SystemClock.h"
#include "platform/Version.h"
#include "programs/cli/CliSteps.h"
#include "programs/ProgramArguments.h"
#include "programs/cli/EntryOptions.h"
#include "programs/cli/Annotate.h"
#include "station/FrameTrace.h"
#include "programs/cli/PlanCommand.h"
#include "station/PlanRunner.h"
#include "station/Station.h"
#include "store/SystemRegistry.h"
#include "store/qt/QSettingsIniFile.h"
#include "ui/adapters/QtEventLoop.h"
#ifdef VELMORA_HAS_RECORD
#include "programs/cli/StationRecord.h"
#include "record/ProductionRecord.h"
#endif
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

// The window model alone, for what --help and --controls list: no settings
// folder is looked for, no port listed or opened, no file read or written.
struct ModelOnly {
  QtEventLoop loop;
  std::unique_ptr<SerialPort> port = makeSystemSerialPort();
  cli::PrintingDialogs dialogs{std::cout, false};
  SystemClock clock;
  StdFileSystem files;
  QSettingsIniFactory ini;
  std::unique_ptr<RegistrySource> registry = makeSystemRegistry();
  Platform platform{*port, loop, dialogs, clock, files, ini, *registry, "", ""};
  std::unique_ptr<TFrmMain> station = makeStation(platform);
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  cli::CommandLine options;
  std::vector<std::string> args = programArguments(argc, argv);
#ifdef VELMORA_HAS_RECORD
  // "export": the record as CSV; the station itself does not start.
  if (!args.empty() && args.front() == "export") {
    args.erase(args.begin());
    std::optional<std::string> home;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "--home") {
        home = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        break;
      }
    }
    cli::PrintingDialogs dialogs(std::cout, false);
    RealPlatform parts(dialogs, {QCoreApplication::applicationFilePath().toStdString(), home, false});
    return cli::runExport(args, parts.platform().appDir, std::cout, std::cerr);
  }
#endif
  // "annotate": a frame's fields; nothing starts but the window model.
  if (!args.empty() && args.front() == "annotate") {
    ModelOnly model;
    return cli::runAnnotate(*model.station, std::vector<std::string>(args.begin() + 1, args.end()), std::cout,
                            std::cerr);
  }
  // "plan": a test plan on one meter or on the rig.
  if (!args.empty() && args.front() == "plan") {
    args.erase(args.begin());
    cli::PlanCommandLine plan;
    try {
      plan = cli::parsePlanCommandLine(args);
    } catch (const cli::UsageError& e) {
      std::cerr << "velmora-cli: " << e.what() << '\n' << cli::usageText();
      return cli::kExitUsage;
    }
    cli::PrintingDialogs dialogs(std::cout, plan.common.yes);
    RealPlatform parts(dialogs,
                       {QCoreApplication::applicationFilePath().toStdString(), plan.common.home, plan.common.sim});
    cli::reportSettingsLocation(std::cerr, "velmora-cli", parts.location());
    auto station = makeStation(parts.platform());
    TFrmMain& f = *station;
    cli::choosePortBeforeFirstOpen(f, plan.common.port);
#ifdef VELMORA_HAS_RECORD
    auto record = cli::openStationRecord(f, plan.common.record);
#endif
    PlanRunner* running = nullptr;
    StopSignals stop([&f, &running](int) {
      if (running) running->stop();
      endWaitsForStop(f);
      f.FormClose();
      if (g_waiting) g_waiting->quit();
    });
    return cli::runPlanCommand(f, plan, std::cout, std::cerr, [] { return StopSignals::received(); },
                               [&running](PlanRunner* r) { running = r; });
  }
  try {
    options = cli::parseCommandLine(args);
  } catch (const cli::UsageError& e) {
    std::cerr << "velmora-cli: " << e.what() << '\n' << cli::usageText();
    return cli::kExitUsage;
  }
  if (options.version) {
    std::cout << "velmora-cli " << stationVersion() << '\n';
    return cli::kExitOk;
  }
  if (options.help || options.controls) {
    ModelOnly model;
    if (options.help) {
      std::cout << cli::helpText(*model.station);
      return cli::kExitOk;
    }
    try {
      cli::listControls(*model.station, *options.controls, std::cout);
    } catch (const cli::UsageError& e) {
      std::cerr << "velmora-cli: " << e.what() << '\n';
      return cli::kExitUsage;
    }
    return cli::kExitOk;
  }

  cli::PrintingDialogs dialogs(std::cout, options.yes);
  RealPlatform parts(dialogs, {QCoreApplication::applicationFilePath().toStdString(), options.home, options.sim});
  cli::reportSettingsLocation(std::cerr, "velmora-cli", parts.location());
  auto station = makeStation(parts.platform());
  TFrmMain& f = *station;
  cli::choosePortBeforeFirstOpen(f, options.port);
#ifdef VELMORA_HAS_RECORD
  auto record = cli::openStationRecord(f, options.record);
  const auto recordLast = [&record] { return cli::lastRecordLine(*record); };
#else
  const std::function<std::string()> recordLast;
#endif
  // SIGINT, SIGTERM, SIGHUP: the settings are written by the shut-down at
  // once (a step waiting for an answer sees the station closing), the
  // remaining steps are skipped, and the status tells which signal it was.
  StopSignals stop([&f](int) {
    endWaitsForStop(f);
    f.FormClose();
    if (g_waiting) g_waiting->quit();
  });
  // A file it cannot write is said once, on standard error, when it
  // happens; the steps go on.
  std::unique_ptr<FrameTrace> trace;
  if (options.trace) {
    trace = std::make_unique<FrameTrace>(
        f, [path = *options.trace](const LocalDateTime&) { return path; },
        FrameTraceOptions{"velmora-cli", [](const std::string& text) { std::cerr << ("velmora-cli: " + text + '\n') << std::flush; }});
  }
  const int status = cli::runSession(f, options.steps, runEventLoop, std::cout, std::cerr,
                                     [] { return StopSignals::received(); }, recordLast);
  if (trace) trace->flush();
  return status;
}
