/*
 * Runs the simulator and the command-line station as child processes and derives times from them.
 * spawn and drain carry both: a child's output comes back through a pipe, and its end marks the
 * end of a session. SimServer learns its pty's path from the simulator's first output line, so
 * start comes before openPty, and openPty before exchange. PtyBench must be set up first, since
 * its sessions use the program paths and the home root found there. Station figures build up from
 * cliRun through perStep to stationFigure, while tracedRun reads a session's line trace back into
 * a tally.
 */
#include "bench/PtyBench.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace velmora::bench {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// For example, 20 bytes at 9600 baud take 20 * 11 * 1000 / 9600 = 22.9 ms. baud must not be zero.
double wireMs(int bytes, int baud) { return bytes * 11 * 1000.0 / baud; }

std::string besideMe(const char* name) {
  char self[PATH_MAX] = {};
  // readlink adds no terminating zero, so its return value sets the string's length. If the link
  // can't be read, the "./x" stand-by makes the result "./" plus the name.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
  return dir.substr(0, dir.rfind('/') + 1) + name;
}

std::string baudStep(int baud) {
  // rgpBaud's items, from 0.
  static const int kRates[] = {1200, 2400, 4800, 9600};
  // The step carries the rate's index, so 9600 gives "rgpBaud=3". A rate outside the list selects
  // item 0, the same as 1200.
  const auto at = std::find(std::begin(kRates), std::end(kRates), baud);
  return "rgpBaud=" + std::to_string(at == std::end(kRates) ? 0 : at - std::begin(kRates));
}

// Standard error is left alone, so the child's own messages still reach the benchmark's terminal.
Child spawn(const std::string& program, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // posix_spawn wants mutable pointers and a null at the end. They point into program and args,
  // which outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its copy of the write end, or drain would never see the end of the
  // output after the child exits.
  close(pipeFds[1]);
  c.out = pipeFds[0];
  return c;
}

// The timeout covers the reading as a whole, not each wait. waitpid afterwards blocks until the
// child has exited, however long that takes. Call it once per child, as neither the descriptor nor
// the pid is reset.
std::string drain(Child& c, int timeoutMs) {
  std::string text;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{c.out, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(c.out, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(c.out);
  waitpid(c.pid, nullptr, 0);
  return text;
}

bool SimServer::start(const std::string& program, int baud, const std::vector<std::string>& meters,
                      const std::string& framing) {
  std::vector<std::string> args{"--baud", std::to_string(baud), "--quiet"};
  if (!framing.empty()) args.insert(args.end(), {"--framing", framing});
  for (const auto& description : meters) {
    args.push_back("--meter");
    args.push_back(description);
  }
  child = spawn(program, args);
  if (child.pid < 0) return false;
  // The first line names the pty.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The line may arrive in pieces, so they are gathered until a newline shows up. Polling in
  // slices of one second lets the ten-second deadline be checked while the simulator is silent.
  while (lineBuffer.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{child.out, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0) return false;
    lineBuffer.append(buffer, static_cast<std::size_t>(n));
  }
  const std::string first = lineBuffer.substr(0, lineBuffer.find('\n'));
  if (first.rfind("port: ", 0) != 0) return false;
  // Six characters is the length of "port: ", so "port: /dev/pts/5" leaves "/dev/pts/5".
  path = first.substr(6);
  return true;
}

bool SimServer::openPty() {
  // O_NOCTTY keeps the pty from becoming the benchmark's controlling terminal.
  fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  termios t{};
  tcgetattr(fd, &t);
  // Raw mode turns off echo, line buffering and character translation, which would alter binary
  // frames or hold them back.
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return true;
}

void SimServer::closePty() {
  if (fd >= 0) close(fd);
  // Resetting the descriptor makes a second call harmless; stop relies on this when the pty was
  // closed before or never opened.
  fd = -1;
}

// Only the number of bytes is checked, not their content. A short write counts as a failure.
bool SimServer::exchange(const Bytes& request, std::size_t answerBytes) {
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return false;
  std::size_t got = 0;
  while (got < answerBytes) {
    pollfd p{fd, POLLIN, 0};
    // The two seconds apply to each wait for more bytes, so an answer that keeps trickling in may
    // take longer in total.
    if (poll(&p, 1, 2000) <= 0) return false;
    unsigned char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void SimServer::stop() {
  closePty();
  // The test matters: kill with a pid of -1 would signal every process the user may signal.
  if (child.pid > 0) kill(child.pid, SIGTERM);
  drain(child, 5000);
}

// A ratio of 1.00 means the median sits on the floor; 60 ms over a floor of 50 ms prints 1.20.
// floor must not be zero.
void report(const char* what, int baud, const Stats& s, double floor) {
  std::printf("%-34s %5d baud  min %8.1f  median %8.1f  max %8.1f ms   floor %8.1f ms   median/floor %.2f\n", what,
              baud, s.min, s.median, s.max, floor, s.median / floor);
}

LineTally tallyTrace(const std::string& path) {
  // A line: date, time, TX or RX, page, the bytes in hex, the outcome.
  LineTally t;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) {
    // A trace that can't be opened counts as unanswered, so a caller that checks the flag doesn't
    // take it for a quiet line.
    t.allAnswered = false;
    return t;
  }
  char line[65536];
  while (std::fgets(line, sizeof line, file)) {
    std::vector<std::string> words;
    for (char* w = std::strtok(line, " \r\n"); w; w = std::strtok(nullptr, " \r\n")) words.emplace_back(w);
    // Four leading words, at least one byte and the outcome make six. Other lines are skipped
    // without touching the tally.
    if (words.size() < 6 || (words[2] != "TX" && words[2] != "RX")) continue;
    int bytes = 0;
    // The bytes run from the fifth word to the last but one: a line of eight words has them at
    // indexes 4 to 6, three in all. Words that aren't two hex digits add nothing.
    for (std::size_t i = 4; i + 1 < words.size(); ++i) {
      if (words[i].size() == 2 && std::isxdigit(static_cast<unsigned char>(words[i][0])) &&
          std::isxdigit(static_cast<unsigned char>(words[i][1]))) {
        ++bytes;
      }
    }
    // One frame with another outcome clears the flag for the whole trace; nothing sets it again.
    if (words.back() != "answered") t.allAnswered = false;
    if (words[2] == "TX") {
      ++t.written;
      t.bytesWritten += bytes;
    } else {
      ++t.received;
      t.bytesReceived += bytes;
    }
  }
  std::fclose(file);
  return t;
}

int occurrences(const std::string& out, const std::string& text) {
  int n = 0;
  // The search resumes behind each hit, so overlapping matches count once: "aa" occurs twice in
  // "aaaa". text must not be empty, or the search would never advance.
  for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
  return n;
}

bool PtyBench::setUp(const char* benchName, int argc, char** argv) {
  name = benchName;
  sim = besideMe("velmora-sim");
  cli = besideMe("velmora-cli");
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--sim")) sim = argv[i + 1];
    if (!std::strcmp(argv[i], "--cli")) cli = argv[i + 1];
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  // --trace: every velmora-cli session writes the line trace too, to be laid
  // beside a run without it.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--trace")) trace = true;
    if (!std::strcmp(argv[i], "--hold-port")) holdPort = true;
  }
  if (access(sim.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: no velmora-sim at %s\n", name.c_str(), sim.c_str());
    return false;
  }
  // Unlike the simulator, the station's program may be missing; haveCli records that, and setUp
  // still succeeds.
  haveCli = access(cli.c_str(), X_OK) == 0;
  // mkdtemp writes the generated name into this array, so it can't be a string literal. If it
  // fails, the session homes go directly under /tmp.
  char homeTemplate[] = "/tmp/velmora_bench_XXXXXX";
  homeRoot = mkdtemp(homeTemplate) ? homeTemplate : "/tmp";
  // Odd counts of runs: each median is one measured run.
  rounds = oddRuns(std::max(3, rounds));
  std::printf("velmora-sim: %s\nvelmora-cli: %s%s%s\n", sim.c_str(), haveCli ? cli.c_str() : "(not found: station figures skipped)",
              trace ? " --trace" : "", holdPort ? " --hold-port" : "");
  return true;
}

double PtyBench::cliRun(const std::string& port, const std::vector<std::string>& steps, std::string* out) {
  const std::string home = homeRoot + "/" + std::to_string(++sessions);
  mkdir(home.c_str(), 0700);
  std::vector<std::string> args{"--port", port, "--home", home, "--yes"};
  if (trace) args.insert(args.end(), {"--trace", home + "/trace.txt"});
  args.insert(args.end(), steps.begin(), steps.end());
  const auto t0 = Clock::now();
  Child c = spawn(cli, args);
  const std::string text = drain(c, 300000);
  // drain returns after the child has exited, so the time includes start-up and shut-down. The
  // exit status isn't kept; callers judge a session by its output or trace.
  const double ms = msSince(t0);
  if (out) *out = text;
  return ms;
}

LineTally PtyBench::tracedRun(const std::string& port, const std::vector<std::string>& steps) {
  // cliRun raises the counter itself, so the next number is used here: after 4 sessions the trace
  // is trace5.txt, beside home 5.
  const std::string path = homeRoot + "/trace" + std::to_string(sessions + 1) + ".txt";
  std::vector<std::string> traced{"--trace", path};
  traced.insert(traced.end(), steps.begin(), steps.end());
  cliRun(port, traced);
  return tallyTrace(path);
}

std::optional<double> PtyBench::perStep(const std::string& port, const std::vector<std::string>& setup,
                                        const std::string& step, int more, const std::string& show, const std::string& expected) {
  return perStep(port, setup, step, more, show, [&expected](const std::string& out) { return out.find(expected) != std::string::npos; });
}

std::optional<double> PtyBench::perStep(const std::string& port, const std::vector<std::string>& setup,
                                        const std::string& step, int more, const std::string& show, const OutputCheck& good) {
  auto steps = setup;
  steps.push_back(step);
  // With more = 10, 900 ms for the short session and 1500 ms for the long one give (1500 - 900) /
  // 10 = 60 ms per step. The final show runs only in the long session, so its cost is spread over
  // the steps. more must be above zero.
  const double once = cliRun(port, steps);
  for (int i = 0; i < more; ++i) steps.push_back(step);
  steps.push_back(show);
  std::string out;
  const double all = cliRun(port, steps, &out);
  // Only the long session's output is judged; the short one contributes just its time.
  if (!good(out)) {
    std::fprintf(stderr, "%s: %s did not print what was expected:\n%s\n", name.c_str(), show.c_str(), out.c_str());
    return std::nullopt;
  }
  return (all - once) / more;
}

bool PtyBench::stationFigure(const std::string& port, const std::vector<std::string>& setup, const std::string& step,
                             int more, const std::string& show, const std::string& expected,
                             std::vector<double>& costs) {
  return stationFigure(port, setup, step, more, show,
                       [&expected](const std::string& out) { return out.find(expected) != std::string::npos; }, costs);
}

bool PtyBench::stationFigure(const std::string& port, const std::vector<std::string>& setup, const std::string& step,
                             int more, const std::string& show, const OutputCheck& good, std::vector<double>& costs) {
  costs.clear();
  for (int r = 0; r < kStationRuns; ++r) {
    const auto cost = perStep(port, setup, step, more, show, good);
    // The first failure ends the figure and leaves costs with the runs finished so far, so use
    // them only when the result is true.
    if (!cost) return false;
    costs.push_back(*cost);
  }
  return true;
}

}  // namespace velmora::bench
