// Start-up and redraw costs of the station's programs, measured from outside
// each process where a process start is timed:
//
//   runner start   velmora-cli --port sim show:@ActivePage, from the spawn
//                  to its exit (start-up, one step, shut-down); velmora-cli
//                  with an unknown option as the floor: the process and
//                  its Qt Core, no station
//   first paint    the window's start-up as the window program runs it
//                  (settings, port list, start-up, binder, show), from the
//                  spawn to the first paint event of the window; a bare
//                  QWidget as the floor
//   automatic mode CPU time of the window process, widget paints and
//                  controls the binder redrew, per exchange, while the
//                  automatic cycle reads the simulated meter every second;
//                  wake-ups a second of all threads, and per exchange of
//                  the record's writer and syncer threads (by name)
//   idle           wake-ups a second of velmora (the window, on the
//                  simulated line) and of velmora-cli in a wait step, all
//                  threads, from /proc/PID/task/*/status (voluntary and
//                  involuntary context switches), over 10 s after 4 s
//
// The window is built as velmora builds it: with its production record
// (the file, the writer thread and the record page), in the home folder.
//
//   bench_window [--cli PATH] [--runs N] [--exchanges N]
//
// N runs (default 21, raised to the next odd count) of each start; the
// median printed is the middle run. The window runs on the platform Qt is
// given (QT_QPA_PLATFORM=offscreen needs no display); the simulated line is
// the station's own "SIM" port. The CPU figure takes N exchanges (default
// 15) after the first one.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Clocks.h"
#include "bench/ThreadSwitches.h"
#include "bench/SampleStats.h"
#include "model/FrmMain.h"
#include "model/OperatorActions.h"
#include "programs/cli/EntryOptions.h"
#include "programs/cli/StationRecord.h"
#include "record/ProductionRecord.h"
#include "station/Station.h"
#include "ui/Binder.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"
#include "ui/adapters/RealPlatform.h"

extern char** environ;

using namespace velmora;
using velmora::bench::monotonicMs;
using velmora::bench::processCpuMs;

namespace {

std::string besideMe(const char* name) {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
  return dir.substr(0, dir.rfind('/') + 1) + name;
}

std::string self() { return besideMe("bench_window"); }

std::string tempFolder() {
  std::string pattern = "/tmp/velmora_bench_XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

// Spawns the program with its output on a pipe; returns the milliseconds
// from the spawn to its exit (-1 when it exits with another status than
// expected) and, when asked, the first line it printed and the CPU time it
// used in all.
double timedRun(const std::string& program, const std::vector<std::string>& args, std::string* firstLine = nullptr,
                int expectedStatus = 0, double* cpu = nullptr) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const double t0 = monotonicMs();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double ms = monotonicMs() - t0;
  if (cpu) {
    *cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  }
  if (firstLine) *firstLine = text.substr(0, text.find('\n'));
  return WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus ? ms : -1;
}

void printStats(const char* what, std::vector<double> samples) {
  for (double s : samples) {
    if (s < 0) {
      std::printf("%-44s failed\n", what);
      return;
    }
  }
  const bench::Stats s = bench::stats(std::move(samples));
  std::printf("%-44s min %7.1f  median %7.1f  max %7.1f ms\n", what, s.min, s.median, s.max);
}

// ---- In the child: one window ------------------------------------------------

// Quits at the first paint of the window or of anything inside it.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* window) : window_(window) {}
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      auto* w = qobject_cast<QWidget*>(object);
      if (w && (w == window_ || window_->isAncestorOf(w))) {
        seen_ = true;
        std::printf("%.3f %.3f\n", monotonicMs(), processCpuMs());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      }
    }
    return false;
  }

 private:
  QWidget* window_;
  bool seen_ = false;
};

int childMinimalWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(834, 571);
  FirstPaint paint(&window);
  app.installEventFilter(&paint);
  window.show();
  return app.exec();
}

// The window program's own start-up order, on the simulated line.
struct StationWindow {
  StationWindow(const std::string& home)
      : parts(dialogs, {besideMe("velmora"), home, true}),
        station(makeStation(parts.platform())),
        record(cli::openStationRecord(*station, std::nullopt)),
        window(*station, record.get()) {
    dialogs.setParent(&window);
    cli::choosePortBeforeFirstOpen(*station, std::string("sim"));
  }
  void start() {
    station->FormShow();
    window.binder().refresh();
    window.showCentered();
  }
  QtDialogs dialogs;
  RealPlatform parts;
  std::unique_ptr<TFrmMain> station;
  std::unique_ptr<ProductionRecord> record;
  MainWindow window;
};

int childStationWindow(int argc, char** argv, const std::string& home) {
  QApplication app(argc, argv);
  StationWindow w(home);
  FirstPaint paint(&w.window);
  app.installEventFilter(&paint);
  w.start();
  const int status = app.exec();
  w.station->FormClose();
  return status;
}

// Counts the paint events of the window's widgets.
class PaintCount : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && object->isWidgetType()) {
      ++count;
    }
    return false;
  }
  long count = 0;
};

// Context switches of the threads of pid (those named name only, when one
// is given); -1 for a process that is gone.
long contextSwitches(pid_t pid, const char* name = "") {
  const std::string id = std::to_string(pid);
  if (bench::threadIds(id).empty()) return -1;
  return bench::contextSwitches(id, name);
}

int childAutomatic(int argc, char** argv, const std::string& home, int exchanges) {
  QApplication app(argc, argv);
  StationWindow w(home);
  PaintCount paints;
  app.installEventFilter(&paints);
  w.start();
  long startPaints = 0;
  std::uint64_t startDrawn = 0;
  TFrmMain& f = *w.station;
  // The lead page's tick runs on the page shown at start-up.
  const CounterPair* counts = f.leadPage() ? f.leadPage()->counts : nullptr;
  if (!counts) return 1;
  operatorAction::setValue(f, f.setTime, 1);
  operatorAction::setChecked(f, f.cbxTest, true);
  double startCpu = -1, startWall = 0;
  int startTotal = 0;
  long startSwitches = 0, startWriter = 0, startSyncer = 0;
  QTimer poll;
  poll.setInterval(100);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (counts->Total < 1) return;
    if (startCpu < 0) {
      startCpu = processCpuMs();
      startWall = monotonicMs();
      startTotal = counts->Total;
      startPaints = paints.count;
      startDrawn = w.window.binder().drawnBindings();
      startSwitches = contextSwitches(getpid());
      startWriter = contextSwitches(getpid(), "velmora-record");
      startSyncer = contextSwitches(getpid(), "velmora-sync");
      return;
    }
    const int done = counts->Total - startTotal;
    if (done < exchanges) return;
    const double cpu = processCpuMs() - startCpu;
    const double wall = monotonicMs() - startWall;
    std::printf("%.3f %.1f %d %.1f %.1f %.1f %.2f %.2f\n", cpu / done, wall, done,
                static_cast<double>(paints.count - startPaints) / done,
                static_cast<double>(w.window.binder().drawnBindings() - startDrawn) / done,
                static_cast<double>(contextSwitches(getpid()) - startSwitches) * 1000 / wall,
                static_cast<double>(contextSwitches(getpid(), "velmora-record") - startWriter) / done,
                static_cast<double>(contextSwitches(getpid(), "velmora-sync") - startSyncer) / done);
    std::fflush(stdout);
    operatorAction::setChecked(f, f.cbxTest, false);
    app.quit();
  });
  poll.start();
  const int status = app.exec();
  f.FormClose();
  return status;
}

// Wake-ups a second of the program while it does nothing: spawned, left
// settleS seconds (so that its start-up is over), then counted over
// measureS seconds, then stopped by SIGTERM.
double idleWakeUps(const std::string& program, const std::vector<std::string>& args, int settleS, int measureS) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  sleep(static_cast<unsigned>(settleS));
  const long before = contextSwitches(pid);
  sleep(static_cast<unsigned>(measureS));
  const long after = contextSwitches(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return before < 0 || after < 0 ? -1 : static_cast<double>(after - before) / measureS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    const std::string mode = argv[2];
    if (mode == "minimal") return childMinimalWindow(argc, argv);
    if (mode == "window" && argc >= 4) return childStationWindow(argc, argv, argv[3]);
    if (mode == "automatic" && argc >= 5) return childAutomatic(argc, argv, argv[3], std::atoi(argv[4]));
    return 2;
  }

  std::string cli = besideMe("velmora-cli");
  int runs = 21;
  int exchanges = 15;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cli" && i + 1 < argc) cli = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--exchanges" && i + 1 < argc) exchanges = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: bench_window [--cli PATH] [--runs N] [--exchanges N]\n");
      return 2;
    }
  }
  runs = bench::oddRuns(runs);
  const std::string home = tempFolder();
  // The first start writes the settings file; the timed ones read it.
  timedRun(cli, {"--home", home, "--port", "sim", "show:@ActivePage"});

  // Wall times, and the CPU time each process used (to its exit, or to the
  // first paint), which a busy machine disturbs less.
  std::vector<double> floor, runner, minimal, window, floorCpu, runnerCpu, minimalCpu, windowCpu;
  for (int i = 0; i < runs; ++i) {
    double cpu = 0;
    floor.push_back(timedRun(cli, {"--no-such-option"}, nullptr, 2, &cpu));
    floorCpu.push_back(cpu);
    runner.push_back(timedRun(cli, {"--home", home, "--port", "sim", "show:@ActivePage"}, nullptr, 0, &cpu));
    runnerCpu.push_back(cpu);
    for (auto* into : {&minimal, &window}) {
      std::vector<std::string> args{"--child", into == &minimal ? "minimal" : "window"};
      if (into == &window) args.push_back(home);
      std::string painted;
      const double t0 = monotonicMs();
      const double ms = timedRun(self(), args, &painted);
      double paintedAt = 0, cpuAtPaint = -1;
      if (ms >= 0 && std::sscanf(painted.c_str(), "%lf %lf", &paintedAt, &cpuAtPaint) == 2) {
        into->push_back(paintedAt - t0);
      } else {
        into->push_back(-1);
      }
      (into == &minimal ? minimalCpu : windowCpu).push_back(cpuAtPaint);
    }
  }
  std::printf("%d runs each; wall time, then the process's CPU time\n", runs);
  printStats("runner start (velmora-cli --port sim)", runner);
  printStats("  CPU", runnerCpu);
  printStats("floor: velmora-cli --no-such-option", floor);
  printStats("  CPU", floorCpu);
  printStats("first paint of the station's window", window);
  printStats("  CPU to the first paint", windowCpu);
  printStats("floor: first paint of a bare QWidget", minimal);
  printStats("  CPU to the first paint", minimalCpu);

  std::string line;
  if (timedRun(self(), {"--child", "automatic", home, std::to_string(exchanges)}, &line) < 0 || line.empty()) {
    std::printf("automatic mode: failed\n");
    return 1;
  }
  double perExchange = 0, wall = 0, paintsPerExchange = 0, drawnPerExchange = 0, wakeUps = 0, writer = 0, syncer = 0;
  int done = 0;
  std::sscanf(line.c_str(), "%lf %lf %d %lf %lf %lf %lf %lf", &perExchange, &wall, &done, &paintsPerExchange,
              &drawnPerExchange, &wakeUps, &writer, &syncer);
  std::printf("automatic mode, per exchange: %.2f ms CPU, %.1f widget paints, %.1f controls redrawn "
              "(%d exchanges in %.0f ms)\n",
              perExchange, paintsPerExchange, drawnPerExchange, done, wall);
  std::printf("automatic mode, wake-ups: %.1f a second (all threads, this benchmark's 100 ms poll included); "
              "per exchange the record's writer %.2f and its syncer %.2f\n",
              wakeUps, writer, syncer);

  const double windowIdle = idleWakeUps(besideMe("velmora"), {"--home", home, "--port", "sim"}, 4, 10);
  const double runnerIdle = idleWakeUps(cli, {"--home", home, "--port", "sim", "wait:60000"}, 4, 10);
  std::printf("idle, wake-ups a second (all threads, 10 s): velmora %.1f, velmora-cli in wait:60000 %.1f\n",
              windowIdle, runnerIdle);
  return 0;
}
