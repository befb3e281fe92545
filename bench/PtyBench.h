#pragma once
// What the pty benchmarks share: velmora-sim started on a pty of its own,
// exchanges written and read on that pty directly, velmora-cli sessions
// timed from outside, and the report line against the floor the serial
// line sets. The benchmark of each page (bench_<page>_pty) supplies its
// meters, its frames and its runner steps.
//
//   bench_<page>_pty [--sim PATH] [--cli PATH] [--rounds N] [--trace] [--hold-port]
//
// The programs default to the ones beside the benchmark. N (default 21,
// raised to the next odd count of at least 3) is the number of direct
// exchanges; a station figure takes kStationRuns sessions of each kind. The
// median printed is the middle run. With --trace every session writes the
// line trace as well (velmora-cli --trace). With --hold-port the page reads
// (bench/PageReads.h) keep the port open between exchanges ("每次通讯开关一次
// 串口" unchecked) instead of reopening it for each, as a new station does.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/SampleStats.h"

namespace velmora::bench {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// The meters' answer delay.
constexpr int kTurnaroundMs = 10;
// The station's settle time before a request.
constexpr int kSettleMs = 50;
// The faster line's turnaround the benchmarks set ("转换时间ms"): the
// default, and at 9600 baud no less than the two characters the station
// waits at least.
constexpr int kStationTurnaroundMs = 3;
// Sessions per station figure.
constexpr int kStationRuns = 3;

double msSince(Clock::time_point t0);

// Line time of so many bytes at 11 bits per byte.
double wireMs(int bytes, int baud);

// The path of a program beside this executable.
std::string besideMe(const char* name);

// The runner's step that sets the left panel's baud rate.
std::string baudStep(int baud);

struct Child {
  pid_t pid = -1;
  int out = -1;
};

// The program with its output on a pipe and its input on /dev/null.
Child spawn(const std::string& program, const std::vector<std::string>& args);

// All output until the child closes it (bounded), then its exit.
std::string drain(Child& c, int timeoutMs);

// velmora-sim on a pty of its own, with the meters described.
struct SimServer {
  Child child;
  std::string path;
  int fd = -1;
  std::string lineBuffer;

  // framing: velmora-sim's --framing (empty: its default, 8N2).
  bool start(const std::string& program, int baud, const std::vector<std::string>& meters,
             const std::string& framing = "");
  // The pty, raw, for exchanges written directly.
  bool openPty();
  void closePty();
  // One exchange: write, then read until the whole answer is in.
  bool exchange(const Bytes& request, std::size_t answerBytes);
  void stop();
};

void report(const char* what, int baud, const Stats& s, double floor);

// What a line trace (velmora-cli --trace) holds: the frames each way, their
// bytes, and whether every frame's exchange was answered.
struct LineTally {
  int written = 0;
  int received = 0;
  int bytesWritten = 0;
  int bytesReceived = 0;
  bool allAnswered = true;
};
LineTally tallyTrace(const std::string& path);

// How often text occurs in out.
int occurrences(const std::string& out, const std::string& text);

// The programs and options of one benchmark run, from its command line.
struct PtyBench {
  std::string name;  // the benchmark's own, for its messages
  std::string sim;
  std::string cli;
  bool haveCli = false;
  bool trace = false;     // --trace: the sessions write the line trace
  bool holdPort = false;  // --hold-port: page reads keep the port open
  int rounds = 21;
  std::string homeRoot;
  int sessions = 0;

  // Reads the command line and prints the programs used; false when
  // velmora-sim is missing (said on stderr).
  bool setUp(const char* benchName, int argc, char** argv);
  // Wall time of one velmora-cli session with these steps on the port. Each
  // session gets a fresh home, so no setting stored by an earlier one (the
  // list mode, the check marks) changes what it does.
  double cliRun(const std::string& port, const std::vector<std::string>& steps, std::string* out = nullptr);
  // One session with these steps that writes the line trace; what it holds.
  LineTally tracedRun(const std::string& port, const std::vector<std::string>& steps);
  // The station's cost of `more` more runs of step in one session, so that
  // start-up and shut-down drop out: a session of setup and 1 + more steps
  // ending in show, less one of setup and one step, over more. Nothing (and
  // the session's output on stderr) when show does not print expected.
  std::optional<double> perStep(const std::string& port, const std::vector<std::string>& setup,
                                const std::string& step, int more, const std::string& show,
                                const std::string& expected);
  // The same, with the longer session's output judged by good.
  using OutputCheck = std::function<bool(const std::string& out)>;
  std::optional<double> perStep(const std::string& port, const std::vector<std::string>& setup,
                                const std::string& step, int more, const std::string& show, const OutputCheck& good);
  // kStationRuns of perStep; false (said on stderr) when one failed.
  bool stationFigure(const std::string& port, const std::vector<std::string>& setup, const std::string& step,
                     int more, const std::string& show, const std::string& expected, std::vector<double>& costs);
  bool stationFigure(const std::string& port, const std::vector<std::string>& setup, const std::string& step,
                     int more, const std::string& show, const OutputCheck& good, std::vector<double>& costs);
};

}  // namespace velmora::bench
