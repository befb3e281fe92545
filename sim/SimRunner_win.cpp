// velmora-sim on Windows: the simulated bus on a real serial port ("COM3"),
// whose UART keeps the byte timing; Windows has no pty, so a port must be
// named. The port is read without waiting and the loop sleeps a millisecond
// when nothing is due, which keeps the answers' turnaround within a few
// milliseconds of the line's. Ctrl+C, Ctrl+Break and closing the console
// stop it as the signals do on Linux. What it prints of the traffic (the
// log lines, or --trace's) is the Linux runner's (sim/TrafficLog.h).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <string>

#include "sim/LineTiming.h"
#include "sim/SimRunner.h"
#include "sim/TrafficLog.h"

namespace velmora::sim {

namespace {

std::atomic<bool> gStop{false};

BOOL WINAPI onConsoleEvent(DWORD) {
  gStop = true;
  return TRUE;
}

long long monotonicUs() {
  static const long long frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart / frequency * 1000000LL + now.QuadPart % frequency * 1000000LL / frequency;
}

// The local time of a moment on the monotonic clock (now when none is
// given), to the millisecond.
std::string stamp(long long monoUs = -1) {
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  if (monoUs >= 0) {
    ULARGE_INTEGER at;
    at.LowPart = utc.dwLowDateTime;
    at.HighPart = utc.dwHighDateTime;
    at.QuadPart += (monoUs - monotonicUs()) * 10;  // 100 ns steps
    utc.dwLowDateTime = at.LowPart;
    utc.dwHighDateTime = at.HighPart;
  }
  FILETIME local;
  SYSTEMTIME t;
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &t);
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return text;
}

HANDLE openPort(const std::string& name, const SimConfig& config) {
  const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "velmora-sim: cannot open %s (error %lu)\n", name.c_str(), GetLastError());
    return h;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(h, &dcb);
  dcb.BaudRate = static_cast<DWORD>(config.baud);
  dcb.ByteSize = static_cast<BYTE>(config.framing.dataBits);
  dcb.Parity = config.framing.parity == 'E' ? EVENPARITY : config.framing.parity == 'O' ? ODDPARITY : NOPARITY;
  dcb.StopBits = config.framing.stopBits == 1 ? ONESTOPBIT : TWOSTOPBITS;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // a read returns at once with what is there
  timeouts.WriteTotalTimeoutConstant = 2000;
  timeouts.WriteTotalTimeoutMultiplier = 10;
  if (!SetCommState(h, &dcb) || !SetCommTimeouts(h, &timeouts)) {
    std::fprintf(stderr, "velmora-sim: %s takes no %d baud %s (error %lu)\n", name.c_str(), config.baud,
                 config.framing.text().c_str(), GetLastError());
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return h;
}

class Server {
 public:
  Server(const RunnerOptions& options, HANDLE port)
      : options_(options),
        port_(port),
        line_(bus_, options.config.line),
        baud_(options.config.baud),
        traffic_(bus_, TrafficLog::optionsOf(options), stamp, TrafficLog::toStandardOutput) {
    populateBus(bus_, options.config);
    bus_.lineFraming = options.config.framing;
    charUs_ = charactersTimeUs(1, baud_, options.config.framing.bitsPerCharacter());
  }

  // After the port's line.
  void start() { traffic_.start(); }

  int run() {
    while (!gStop) {
      const long long now = monotonicUs();
      if (!writeDue(now)) return stop(1);
      const int heardNow = readAvailable();
      if (heardNow < 0 || !stillThere(now)) return stop(1);
      traffic_.lineAt(now);
      if (heardNow == 0) Sleep(1);
    }
    return stop(0);
  }

 private:
  // The end of a run, by a stop or because the port went away: what was
  // heard and each device's tally are logged either way.
  int stop(int rc) {
    traffic_.stop();
    return rc;
  }

  // The UART paces its bytes: a byte is handed over as it starts.
  bool writeDue(long long now) {
    Bytes due;
    while (!out_.empty() && out_.front().atUs - charUs_ <= now) {
      due.push_back(out_.front().byte);
      out_.pop_front();
    }
    if (due.empty()) return true;
    DWORD n = 0;
    if (!WriteFile(port_, due.data(), static_cast<DWORD>(due.size()), &n, nullptr) || n != due.size()) {
      std::fprintf(stderr, "velmora-sim: write failed (error %lu)\n", GetLastError());
      return false;
    }
    return true;
  }

  // A pulled USB adapter can leave reads that return nothing instead of
  // failing: once a second the port's state is asked for, which fails then.
  bool stillThere(long long now) {
    if (now - checkedUs_ < 1000000) return true;
    checkedUs_ = now;
    DWORD errors = 0;
    COMSTAT status{};
    if (ClearCommError(port_, &errors, &status)) return true;
    std::fprintf(stderr, "velmora-sim: %s went away (error %lu)\n", options_.device.c_str(), GetLastError());
    return false;
  }

  // The number of bytes heard, -1 when the port went away.
  int readAvailable() {
    std::uint8_t buffer[4096];
    DWORD n = 0;
    if (!ReadFile(port_, buffer, sizeof buffer, &n, nullptr)) {
      std::fprintf(stderr, "velmora-sim: %s went away (error %lu)\n", options_.device.c_str(), GetLastError());
      return -1;
    }
    if (n > 0) heard(Bytes(buffer, buffer + n));
    return static_cast<int>(n);
  }

  void heard(const Bytes& chunk) {
    const long long now = monotonicUs();
    // From a real port the bytes already took their time on the line.
    const long long startUs = now - charactersTimeUs(chunk.size(), baud_, options_.config.framing.bitsPerCharacter());
    Transmission t = line_.transmit(chunk, startUs, baud_, options_.config.framing.bitsPerCharacter());
    traffic_.heard(chunk, startUs, now, t);
    std::vector<LineByte> merged(out_.begin(), out_.end());
    merged.insert(merged.end(), t.bytes.begin(), t.bytes.end());
    std::stable_sort(merged.begin(), merged.end(), [](const LineByte& a, const LineByte& b) { return a.atUs < b.atUs; });
    out_.assign(merged.begin(), merged.end());
  }

  const RunnerOptions& options_;
  HANDLE port_;
  MeterBus bus_;
  SimLine line_;
  int baud_;
  TrafficLog traffic_;
  long long charUs_ = 0;
  std::deque<LineByte> out_;
  long long checkedUs_ = 0;
};

}  // namespace

int runSimulator(const RunnerOptions& options) {
  if (options.device.empty()) {
    std::fprintf(stderr, "velmora-sim: Windows has no pty; name the serial port: --device COM3\n");
    return 2;
  }
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  // Sleep(1) sleeps a millisecond, not a scheduler tick of 15.
  timeBeginPeriod(1);
  HANDLE port = openPort(options.device, options.config);
  if (port == INVALID_HANDLE_VALUE) return 1;
  int rc = 1;
  try {
    Server server(options, port);
    std::printf("port: %s\n", options.device.c_str());
    std::fflush(stdout);
    server.start();
    rc = server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-sim: %s\n", e.what());
    rc = 2;
  }
  CloseHandle(port);
  timeEndPeriod(1);
  return rc;
}

}  // namespace velmora::sim
