// Round trips through a real pty against velmora-sim, against the floor the
// serial line sets. For each speed: one read exchange and a list pass over
// 25 meters, measured directly on the pty (no station) and through
// velmora-cli (the whole station: settle time, Qt serial adapter, decoder).
//
//   bench_sim_pty [--sim PATH] [--cli PATH] [--rounds N]
//
// N (default 21, raised to the next odd count of at least 3) read exchanges,
// N/5 list passes (odd, at least 3), three station sessions of each kind; the
// median printed is the middle run.
//
// The programs default to the ones beside this executable. Floors:
//   direct: request + answer bytes at 11 bits per byte + turnaround (10 ms)
//   station: the same + the 50 ms settle time before each request
// and for the 188 page's read-data exchange through velmora-cli the wire
// time and turnaround alone, as its settle time runs while the request is sent.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/SampleStats.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr int kRequestBytes = 16;
constexpr int kReadAnswerBytes = 23;
constexpr int kTurnaroundMs = 10;
constexpr int kSettleMs = 50;
constexpr int kListMeters = 25;
// The 188 read-data request and its long answer (L = 16H), each behind FE FE FE.
constexpr int k188RequestBytes = 19;
constexpr int k188AnswerBytes = 38;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double wireMs(int bytes, int baud) { return bytes * 11 * 1000.0 / baud; }

std::string besideMe(const char* name) {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
  return dir.substr(0, dir.rfind('/') + 1) + name;
}

unsigned crc16(const Bytes& data) {
  // The meters' CRC (CRC-CCITT by table, no augmentation), to address them.
  static unsigned table[256];
  static bool ready = false;
  if (!ready) {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned r = i << 8;
      for (int b = 0; b < 8; ++b) r = (r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
      table[i] = r & 0xFFFF;
    }
    ready = true;
  }
  unsigned r = 0;
  for (unsigned char b : data) {
    const unsigned high = r >> 8;
    r = ((r << 8) | b) & 0xFFFF;
    r ^= table[high];
  }
  return r;
}

Bytes readRequest(int meter) {
  // Address text as 8 decimal digits, last pair first on the wire.
  char text[9];
  std::snprintf(text, sizeof text, "%08d", meter);
  Bytes body;
  for (int pair = 3; pair >= 0; --pair) body.push_back(static_cast<unsigned char>(std::stoi(std::string(text + pair * 2, 2), nullptr, 16)));
  body.push_back('R');
  const unsigned crc = crc16(body);
  Bytes frame{0xFE, 0xFE, 0xFE, 'B', 'B', 'B', 'B', 'S'};
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(static_cast<unsigned char>(crc >> 8));
  frame.push_back(static_cast<unsigned char>(crc & 0xFF));
  frame.push_back('E');
  return frame;
}

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::string& program, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  c.out = pipeFds[0];
  return c;
}

// All output until the child closes it (bounded), then its exit.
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

struct SimServer {
  Child child;
  std::string path;
  int fd = -1;
  std::string lineBuffer;

  bool start(const std::string& program, int baud, int meters, const std::vector<std::string>& otherMeters = {}) {
    std::vector<std::string> args{"--baud", std::to_string(baud), "--quiet"};
    for (const auto& description : otherMeters) {
      args.push_back("--meter");
      args.push_back(description);
    }
    for (int m = 1; m <= meters; ++m) {
      char description[32];
      std::snprintf(description, sizeof description, "%08d,reading=%d", m, m);
      args.push_back("--meter");
      args.push_back(description);
    }
    child = spawn(program, args);
    if (child.pid < 0) return false;
    // The first line names the pty.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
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
    path = first.substr(6);
    return true;
  }
  bool openPty() {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return true;
  }
  void closePty() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  // One exchange: write, then read until the whole answer is in.
  bool exchange(const Bytes& request, std::size_t answerBytes) {
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return false;
    std::size_t got = 0;
    while (got < answerBytes) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return false;
      unsigned char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  void stop() {
    closePty();
    kill(child.pid, SIGTERM);
    drain(child, 5000);
  }
};

using velmora::bench::oddRuns;
using velmora::bench::stats;
using velmora::bench::Stats;

void report(const char* what, int baud, const Stats& s, double floor) {
  std::printf("%-34s %5d baud  min %8.1f  median %8.1f  max %8.1f ms   floor %8.1f ms   median/floor %.2f\n", what,
              baud, s.min, s.median, s.max, floor, s.median / floor);
}

// Wall time of one velmora-cli session with these steps.
// Each session gets a fresh home, so no setting stored by an earlier one
// (the list mode, the check marks) changes what it does.
double cliRun(const std::string& cli, const std::string& port, const std::string& home, const std::vector<std::string>& steps,
              std::string* out = nullptr) {
  mkdir(home.c_str(), 0700);
  std::vector<std::string> args{"--port", port, "--home", home, "--yes"};
  args.insert(args.end(), steps.begin(), steps.end());
  const auto t0 = Clock::now();
  Child c = spawn(cli, args);
  const std::string text = drain(c, 300000);
  const double ms = msSince(t0);
  if (out) *out = text;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sim = besideMe("velmora-sim");
  std::string cli = besideMe("velmora-cli");
  int rounds = 21;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--sim")) sim = argv[i + 1];
    if (!std::strcmp(argv[i], "--cli")) cli = argv[i + 1];
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  if (access(sim.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_sim_pty: no velmora-sim at %s\n", sim.c_str());
    return 1;
  }
  const bool haveCli = access(cli.c_str(), X_OK) == 0;
  char homeTemplate[] = "/tmp/velmora_bench_XXXXXX";
  const std::string homeRoot = mkdtemp(homeTemplate) ? homeTemplate : "/tmp";
  int sessions = 0;
  // Odd counts of runs: each median is one measured run.
  rounds = oddRuns(std::max(3, rounds));

  std::printf("velmora-sim: %s\nvelmora-cli: %s\n", sim.c_str(), haveCli ? cli.c_str() : "(not found: station figures skipped)");

  for (int baud : {2400, 9600}) {
    const double exchangeFloor = wireMs(kRequestBytes + kReadAnswerBytes, baud) + kTurnaroundMs;

    // Directly on the pty.
    SimServer one;
    if (!one.start(sim, baud, 1) || !one.openPty()) {
      std::fprintf(stderr, "bench_sim_pty: velmora-sim did not start\n");
      return 1;
    }
    std::vector<double> reads;
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = Clock::now();
      if (!one.exchange(readRequest(1), kReadAnswerBytes)) {
        std::fprintf(stderr, "bench_sim_pty: no answer\n");
        return 1;
      }
      reads.push_back(msSince(t0));
    }
    report("read exchange, pty direct", baud, stats(reads), exchangeFloor);
    one.stop();

    SimServer bus;
    if (!bus.start(sim, baud, kListMeters) || !bus.openPty()) return 1;
    std::vector<double> passes;
    for (int r = 0; r < oddRuns(std::max(3, rounds / 5)); ++r) {
      const auto t0 = Clock::now();
      for (int m = 1; m <= kListMeters; ++m) {
        if (!bus.exchange(readRequest(m), kReadAnswerBytes)) return 1;
      }
      passes.push_back(msSince(t0));
    }
    report("list pass of 25, pty direct", baud, stats(passes), kListMeters * exchangeFloor);
    bus.closePty();

    if (!haveCli) {
      bus.stop();
      continue;
    }
    // Through the station: the cost of k more exchanges in one session,
    // so start-up and shut-down drop out.
    const std::string baudIndex = baud == 2400 ? "1" : "3";
    std::vector<std::string> base{"rgpBaud=" + baudIndex, "ckBroadcast=0", "edtAddress=00000001"};
    const int k = 10;
    std::vector<double> perRead;
    for (int r = 0; r < 3; ++r) {
      auto steps = base;
      steps.push_back("click:btnReadMeter");
      const double t1 = cliRun(cli, bus.path, homeRoot + "/" + std::to_string(++sessions), steps);
      for (int i = 0; i < k; ++i) steps.push_back("click:btnReadMeter");
      std::string out;
      steps.push_back("show:@InternalCounts");
      const double tk = cliRun(cli, bus.path, homeRoot + "/" + std::to_string(++sessions), steps, &out);
      if (out.find("@InternalCounts=" + std::to_string(k + 1) + "/" + std::to_string(k + 1)) == std::string::npos) {
        std::fprintf(stderr, "bench_sim_pty: station reads failed:\n%s\n", out.c_str());
        return 1;
      }
      perRead.push_back((tk - t1) / k);
    }
    report("read exchange, velmora-cli", baud, stats(perRead), kSettleMs + exchangeFloor);

    std::vector<std::string> list{"rgpBaud=" + baudIndex, "ckAssignSelectedMeterList=1"};
    for (int m = 1; m <= kListMeters; ++m) list.push_back("cklbMeterList[" + std::to_string(m) + "]=1");
    std::vector<double> perPass;
    for (int r = 0; r < 3; ++r) {
      auto steps = list;
      steps.push_back("click:btnReadMeter");
      const double t1 = cliRun(cli, bus.path, homeRoot + "/" + std::to_string(++sessions), steps);
      steps.push_back("click:btnReadMeter");
      steps.push_back("click:btnReadMeter");
      std::string out;
      steps.push_back("show:@InternalCounts");
      const double t3 = cliRun(cli, bus.path, homeRoot + "/" + std::to_string(++sessions), steps, &out);
      if (out.find("@InternalCounts=75/75") == std::string::npos) {
        std::fprintf(stderr, "bench_sim_pty: station list pass failed:\n%s\n", out.c_str());
        return 1;
      }
      perPass.push_back((t3 - t1) / 2);
    }
    report("list pass of 25, velmora-cli", baud, stats(perPass), kListMeters * (kSettleMs + exchangeFloor));
    bus.stop();
  }

  // The 188 page: k more read-data exchanges in one session.
  for (int baud : {2400, 9600}) {
    if (!haveCli) break;
    SimServer meter;
    if (!meter.start(sim, baud, 0, {"188:00000805000001,flow=123.45"})) return 1;
    const std::string baudIndex = baud == 2400 ? "1" : "3";
    const int k = 10;
    std::vector<double> perRead;
    for (int r = 0; r < 3; ++r) {
      std::vector<std::string> steps{"rgpBaud=" + baudIndex, "tab:2", "click:btnDs188"};
      const double t1 = cliRun(cli, meter.path, homeRoot + "/" + std::to_string(++sessions), steps);
      for (int i = 0; i < k; ++i) steps.push_back("click:btnDs188");
      steps.push_back("show:@Cjt188Counts");
      std::string out;
      const double tk = cliRun(cli, meter.path, homeRoot + "/" + std::to_string(++sessions), steps, &out);
      if (out.find("@Cjt188Counts=" + std::to_string(k + 1) + "/" + std::to_string(k + 1)) == std::string::npos) {
        std::fprintf(stderr, "bench_sim_pty: 188 reads failed:\n%s\n", out.c_str());
        return 1;
      }
      perRead.push_back((tk - t1) / k);
    }
    // The 645/188 routine settles after its write, while the request is on
    // the line, so the settle time overlaps the exchange instead of adding to it.
    report("188 read exchange, velmora-cli", baud, stats(perRead),
           std::max<double>(kSettleMs, wireMs(k188RequestBytes + k188AnswerBytes, baud) + kTurnaroundMs));
    meter.stop();
  }
  return 0;
}
