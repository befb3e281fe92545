// A port that cannot be opened, through the real Qt serial adapter and the
// runner: lblStatus keeps the station's text, the status bar and the error
// stream give the reason in the operator's words and the system's, and the
// runner's status says the port failed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sim/ChildProcess.h"

namespace velmora::sim::test {
namespace {

constexpr int kExitPort = 3;

struct Finished {
  int status = -1;  // exit status; -1 when it did not end normally in time
  std::string out, err;
};

// Runs a program to its end with its output and error streams apart.
Finished runToEnd(std::vector<std::string> argv, Deadline deadline) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(out[0]);
    close(err[0]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Finished f;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&f.out, &f.err};
  int open = 2;
  while (open > 0 && msLeft(deadline) > 0) {
    if (poll(fds, 2, msLeft(deadline)) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[1024];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (msLeft(deadline) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return f;
    }
    poll(nullptr, 0, 5);
  }
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

class PortOpening : public ::testing::Test {
 protected:
  void SetUp() override {
    home = folder();
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    pty = name;
    // Only the runner opens the line.
    close(slave);
    slave = -1;
  }
  void TearDown() override {
    if (master >= 0) close(master);
  }

  static std::string folder() {
    std::string pattern = ::testing::TempDir() + "velmora_port_XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
  }

  std::vector<std::string> cli(const std::string& port, const std::string& settings) const {
    return {VELMORA_CLI_BINARY, "--port", port, "--home", settings, "show:lblStatus", "show:StatusBar1[1]"};
  }

  // The runner's results for a port it cannot open for the given reason.
  void expectRefused(const Finished& r, const std::string& port, const std::string& reason) {
    EXPECT_EQ(r.status, kExitPort) << r.out << r.err;
    EXPECT_NE(r.out.find("lblStatus=打开串口" + port + "失败\n"), std::string::npos) << r.out;
    const std::string said = "打开串口" + port + "失败：" + reason + " (";
    EXPECT_NE(r.out.find("StatusBar1[1]=" + said), std::string::npos) << r.out;
    // One line on the error stream, with the system's text in the brackets.
    const auto at = r.err.find("velmora-cli: " + said);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_EQ(line.back(), ')') << line;
    EXPECT_GT(line.size(), ("velmora-cli: " + said + ")").size()) << line;
  }

  std::string home, pty;
  int master = -1, slave = -1;
};

TEST_F(PortOpening, AMissingDeviceSaysItIsNotThere) {
  const std::string port = "/dev/ttyVELMORA_NOT_THERE0";
  const Finished r = runToEnd(cli(port, home), inSeconds(20));
  expectRefused(r, port, "设备不存在");
  EXPECT_NE(r.err.find("(No such file or directory)"), std::string::npos) << r.err;
}

TEST_F(PortOpening, APortHeldByAnotherProgramIsBusy) {
  ChildProcess holder(VELMORA_CLI_BINARY, {"--port", pty, "--home", folder(), "show:lblStatus", "wait:20000"});
  ASSERT_EQ(holder.line(inSeconds(15)), "lblStatus=打开串口" + pty + "成功") << holder.output();
  expectRefused(runToEnd(cli(pty, home), inSeconds(20)), pty, "设备忙");
  EXPECT_EQ(holder.finish(SIGTERM, inSeconds(10)), (128 + SIGTERM) << 8);
  // Free again once the other program has closed it.
  const Finished after = runToEnd(cli(pty, home), inSeconds(20));
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_NE(after.out.find("lblStatus=打开串口" + pty + "成功"), std::string::npos) << after.out;
}

TEST_F(PortOpening, ADeviceTheUserMayNotOpenSaysSo) {
  // A device node no one but root may open; root itself opens anything, so
  // the runner then runs as an ordinary user outside every group.
  ASSERT_EQ(chmod(pty.c_str(), 0), 0);
  std::vector<std::string> argv = cli(pty, home);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chmod(home.c_str(), 0777), 0);
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                               "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
  }
  const Finished r = runToEnd(argv, inSeconds(20));
  expectRefused(r, pty, "没有权限");
  EXPECT_NE(r.err.find("(Permission denied)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmora::sim::test
