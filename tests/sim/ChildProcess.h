#pragma once
// A program started for a test, its standard output captured through a pipe
// and its standard input on /dev/null. Every wait is bounded by a deadline
// and polls; nothing sleeps.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Bytes.h"

namespace velmora::sim::test {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline inSeconds(int s) { return std::chrono::steady_clock::now() + std::chrono::seconds(s); }

inline int msLeft(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class ChildProcess {
 public:
  ChildProcess(const std::string& program, std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_RDONLY);  // a closed stdin must not matter
      dup2(null, STDIN_FILENO);
      close(out[0]);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of its output; empty when none comes before the deadline.
  std::string line(Deadline deadline) {
    for (;;) {
      const auto nl = text_.find('\n', taken_);
      if (nl != std::string::npos) {
        std::string l = text_.substr(taken_, nl - taken_);
        taken_ = nl + 1;
        return l;
      }
      if (!readMore(deadline)) return {};
    }
  }

  // Sends the signal (0: none), reads its output to the end and gives the
  // wait status; -1 when it has not ended by the deadline.
  int finish(int signal, Deadline deadline) {
    if (signal) kill(pid_, signal);
    while (readMore(deadline)) {
    }
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      if (msLeft(deadline) == 0) return -1;
      poll(nullptr, 0, 5);  // the output closed a moment before the exit
    }
  }

  const std::string& output() const { return text_; }
  pid_t pid() const { return pid_; }

 private:
  bool readMore(Deadline deadline) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, msLeft(deadline)) <= 0) return false;
    char buffer[1024];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    text_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
  std::size_t taken_ = 0;
};

// velmora-sim on its pty, and the station's side of that pty.
class SimOnPty : public ChildProcess {
 public:
  explicit SimOnPty(std::vector<std::string> args) : ChildProcess(VELMORA_SIM_BINARY, std::move(args)) {}
  ~SimOnPty() {
    if (fd_ >= 0) close(fd_);
  }

  // Reads the "port: PATH" line; empty when it does not come.
  std::string waitForPort(Deadline deadline) {
    const std::string first = line(deadline);
    if (first.rfind("port: ", 0) != 0) return {};
    path_ = first.substr(6);
    return path_;
  }
  const std::string& path() const { return path_; }

  // Opens the pty raw, as the station's serial adapter would.
  bool open() {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) return false;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    return true;
  }
  bool send(const Bytes& frame) { return write(fd_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size()); }
  // What the simulator sends, until count bytes are in or the deadline passes.
  Bytes receive(std::size_t count, Deadline deadline) {
    Bytes got;
    while (got.size() < count && msLeft(deadline) > 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, msLeft(deadline)) <= 0) break;
      std::uint8_t buffer[256];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace velmora::sim::test
