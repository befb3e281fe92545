#include "sim/SimRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "sim/LineTiming.h"
#include "sim/TrafficLog.h"

namespace velmora::sim {

namespace {

volatile sig_atomic_t gStopSignal = 0;

void onStopSignal(int sig) { gStopSignal = sig; }

// Due times are measured on the monotonic clock, so setting the system's time does not shift the
// answers. The wall clock in stamp() serves the log only.
long long monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// The local time of a moment on the monotonic clock (now when none is
// given), to the millisecond.
std::string stamp(long long monoUs = -1) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (monoUs >= 0) {
    long long us = ts.tv_sec * 1000000LL + ts.tv_nsec / 1000 + (monoUs - monotonicUs());
    ts.tv_sec = static_cast<time_t>(us / 1000000);
    ts.tv_nsec = static_cast<long>(us % 1000000) * 1000;
  }
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%03ld", ts.tv_nsec / 1000000);
  return text;
}

// Leaves speed untouched when it returns false.
bool speedFor(int baud, speed_t& speed) {
  switch (baud) {
    case 1200: speed = B1200; return true;
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
  }
}

void makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

struct Endpoint {
  int fd = -1;
  int heldSlave = -1;  // keeps a pty alive while the station has it closed
  std::string path;
  bool pty = false;
};

bool openPty(Endpoint& e) {
  char name[256] = {};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "velmora-sim: openpty: %s\n", std::strerror(errno));
    return false;
  }
  // Raw from the start: a pty echoes and edits lines until told otherwise.
  makeRaw(slave);
  makeRaw(master);
  // readAvailable() reads until EAGAIN, and writeDue() relies on a full pty refusing bytes; a
  // blocking master would stall the loop in either.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  e.fd = master;
  e.heldSlave = slave;
  e.path = name;
  e.pty = true;
  return true;
}

bool openSerial(Endpoint& e, const std::string& path, int baud) {
  speed_t speed{};
  if (!speedFor(baud, speed)) {
    std::fprintf(stderr, "velmora-sim: no serial speed %d\n", baud);
    return false;
  }
  // O_NONBLOCK also keeps the open itself from waiting for a carrier, and O_NOCTTY keeps the port
  // from becoming the process's controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "velmora-sim: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    std::fprintf(stderr, "velmora-sim: %s is no serial port: %s\n", path.c_str(), std::strerror(errno));
    close(fd);
    return false;
  }
  cfmakeraw(&t);
  // CLOCAL ignores the modem control lines, so a cable without them works and a dropped carrier is
  // no hang-up.
  t.c_cflag |= CLOCAL | CREAD | CSTOPB;  // 8 data bits, no parity, two stop bits
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CRTSCTS);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    std::fprintf(stderr, "velmora-sim: %s: %s\n", path.c_str(), std::strerror(errno));
    close(fd);
    return false;
  }
  e.fd = fd;
  e.path = path;
  return true;
}

class Server {
 public:
  Server(const RunnerOptions& options, Endpoint& endpoint)
      : options_(options),
        e_(endpoint),
        line_(bus_, options.config.line),
        baud_(options.config.baud),
        traffic_(bus_, TrafficLog::optionsOf(options), stamp, TrafficLog::toStandardOutput) {
    populateBus(bus_, options.config);
    bus_.lineFraming = options.config.framing;
    charUs_ = charactersTimeUs(1, baud_);
  }

  // After the port's line.
  void start() { traffic_.start(); }

  int run(const sigset_t& waitMask) {
    while (!gStopSignal) {
      const long long now = monotonicUs();
      if (!writeDue(now)) return 1;
      traffic_.lineAt(now);

      long long waitUs = -1;
      if (!out_.empty()) waitUs = std::max(0LL, dueUs(out_.front()) - now);
      if (const long long printAt = traffic_.printDueUs(); printAt >= 0) {
        const long long idle = std::max(0LL, printAt - now);
        waitUs = waitUs < 0 ? idle : std::min(waitUs, idle);
      }
      if (hungUp_) waitUs = waitUs < 0 ? 50000 : std::min(waitUs, 50000LL);

      // While hung up the descriptor is left out: it would report the hang-up
      // at once on every wait.
      pollfd pfd{hungUp_ ? -1 : e_.fd, static_cast<short>(POLLIN | (blocked_ ? POLLOUT : 0)), 0};
      timespec ts{waitUs / 1000000, (waitUs % 1000000) * 1000};
      const int rc = ppoll(&pfd, 1, waitUs < 0 ? nullptr : &ts, &waitMask);
      if (rc < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "velmora-sim: poll: %s\n", std::strerror(errno));
        return stop(1);
      }
      // A wait that returns at once with a ready descriptor delivers no
      // pending signal: take a stop signal from the pending set then.
      takePendingStopSignal();
      if (pfd.revents & POLLOUT) blocked_ = false;
      // What came before a hang-up is read first; the hang-up is then
      // handled even though the descriptor stays readable (a read gives 0).
      if ((pfd.revents & POLLIN) && !readAvailable()) return stop(1);
      if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        if (!e_.pty) {
          // A port that hangs up (a pty whose other side closed, a USB
          // adapter pulled out) does not come back under its name.
          std::fprintf(stderr, "velmora-sim: %s went away\n", e_.path.c_str());
          return stop(1);
        }
        // Nobody holds the pty's other side for a moment: look again shortly.
        hungUp_ = true;
      }
      if (hungUp_ && rc == 0) hungUp_ = false;
    }
    return stop(0);
  }

 private:
  // A pty has no line: a byte is handed over once it would have arrived. A
  // real port's UART paces itself, so its bytes are handed over as they
  // start.
  long long dueUs(const LineByte& b) const { return e_.pty ? b.atUs : b.atUs - charUs_; }

  // The end of a run, by a signal or because the port went away: what was
  // heard and each device's tally are logged either way.
  int stop(int rc) {
    traffic_.stop();
    return rc;
  }

  static void takePendingStopSignal() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      if (sigismember(&pending, sig)) gStopSignal = sig;
    }
  }

  // Writes the bytes whose time has come, in one go where possible. Returns false only for an
  // error that ends the run; a far side that is full or absent leaves the bytes queued.
  bool writeDue(long long now) {
    // After a full buffer nothing is written until POLLOUT clears the flag.
    if (blocked_) return true;
    Bytes due;
    while (!out_.empty() && dueUs(out_.front()) <= now) {
      due.push_back(out_.front().byte);
      out_.pop_front();
    }
    std::size_t done = 0;
    while (done < due.size()) {
      const ssize_t n = ::write(e_.fd, due.data() + done, due.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO)) {
        // The far side is not reading (or not there): keep the rest in order.
        for (std::size_t i = due.size(); i > done; --i) out_.push_front({now, due[i - 1]});
        // EIO counts as a hang-up rather than a full buffer: the write is tried again after a
        // pause, without waiting for POLLOUT.
        blocked_ = errno != EIO;
        if (errno == EIO) hungUp_ = true;
        return true;
      }
      std::fprintf(stderr, "velmora-sim: write: %s\n", std::strerror(errno));
      return false;
    }
    return true;
  }

  bool readAvailable() {
    std::uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = ::read(e_.fd, buffer, sizeof buffer);
      if (n > 0) {
        heard(Bytes(buffer, buffer + n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      // On Linux the master reads EIO once no process has the other side open.
      if (e_.pty && (n == 0 || errno == EIO)) {
        hungUp_ = true;
        return true;
      }
      // With VMIN and VTIME zero, a serial port reports that nothing is waiting by reading 0
      // bytes, so this is no end of file.
      if (n == 0) return true;
      std::fprintf(stderr, "velmora-sim: read: %s\n", std::strerror(errno));
      return false;
    }
  }

  void heard(const Bytes& chunk) {
    const long long now = monotonicUs();
    // From a pty the bytes come at once: let them take their time on the
    // line now. From a real port they already did.
    const long long startUs = e_.pty ? now : now - charactersTimeUs(chunk.size(), baud_);
    Transmission t = line_.transmit(chunk, startUs, baud_, options_.config.framing.bitsPerCharacter());
    traffic_.heard(chunk, startUs, now, t);
    std::vector<LineByte> merged(out_.begin(), out_.end());
    merged.insert(merged.end(), t.bytes.begin(), t.bytes.end());
    std::stable_sort(merged.begin(), merged.end(), [](const LineByte& a, const LineByte& b) { return a.atUs < b.atUs; });
    out_.assign(merged.begin(), merged.end());
  }

  const RunnerOptions& options_;
  Endpoint& e_;
  MeterBus bus_;
  SimLine line_;
  int baud_;
  TrafficLog traffic_;
  long long charUs_ = 0;
  std::deque<LineByte> out_;
  bool blocked_ = false;
  bool hungUp_ = false;
};

}  // namespace

int runSimulator(const RunnerOptions& options) {
  // The stop signals are let through only while waiting, so none is lost
  // between a check of the flag and the wait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  sigset_t waitMask;
  sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGHUP);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Endpoint endpoint;
  const bool opened = options.device.empty() ? openPty(endpoint) : openSerial(endpoint, options.device, options.config.baud);
  if (!opened) return 1;

  int rc = 1;
  try {
    Server server(options, endpoint);
    std::printf("port: %s\n", endpoint.path.c_str());
    std::fflush(stdout);
    server.start();
    rc = server.run(waitMask);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-sim: %s\n", e.what());
    rc = 2;
  }
  if (endpoint.heldSlave >= 0) close(endpoint.heldSlave);
  close(endpoint.fd);
  return rc;
}

}  // namespace velmora::sim
