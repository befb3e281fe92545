// velmora-sim: meters of the internal protocol (and test-rig nodes) on a new
// pty or a real serial port, for end-to-end tests and for trying the station
// without hardware.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Version.h"
#include "sim/ProtocolModels.h"
#include "sim/SimConfigText.h"
#include "sim/SimRunner.h"

namespace {

const char* const kUsage =
    "usage: velmora-sim [--device PATH] [--baud N] [--framing 8N2|8E1|..] [--wheels 4|5|6]\n"
    "                   [--meter [WORD:]DEVICE]... [--node DEVICE]... [--config FILE]\n"
    "                   [--broadcast collide|first|turn] [--echo] [--quiet] [--trace]\n"
    "       velmora-sim --help | --version\n"
    "\n"
    "Serves simulated meters on a new pty (printed as \"port: PATH\" on the first line) or on\n"
    "the serial port PATH, pacing its answers at N baud (default 2400) and framing (default\n"
    "8N2; a meter hears only requests at its own framing). Without meters,\n"
    "nodes or a file: one water meter 00000001 with four wheels and a valve.\n"
    "\n"
    "DEVICE is ADDR[,KEY[=VALUE]]... with the keys\n"
    "  type=HH reading=N status=HH password=HHHHHHHH valve valve=open|closed novalve\n"
    "  wheels=4|5|6 positions=P/P/.. codes=HH/HH/.. levels=N/N/.. nobroadcast\n"
    "  versionlen=169|141|45 version=T version1=T version2=T copyright=T copyright_cn=T\n"
    "  and the faults a production test catches: stuckvalve (acknowledges, does not move),\n"
    "  stuckwheel=D (the units wheel stays on digit D), refuseset (takes no new address,\n"
    "  password or reading, and does not answer), and the fault keys below\n"
    "A node DEVICE takes open, nobroadcast and the fault keys. A FILE holds one\n"
    "\"meter DEVICE\" or \"node DEVICE\" per line and line settings such as baud=9600.\n"
    "--trace prints the traffic as the station's line trace does (time, RX or TX from the\n"
    "simulator's side, the page, the bytes, the outcome it made: answered, the fault it\n"
    "applied as late, corrupt, duplicate or noise, silent, unanswered, unaddressed), after a\n"
    "heading \"# velmora-sim VERSION\".\n"
    "On stop, each device's tally: requests it heard, answers it sent, good answers\n"
    "(neither late nor corrupted), and what it was asked (read 2, set address 1, ...).\n";

// Reads in binary mode, so line ends arrive unchanged. The result is false when the file cannot be
// opened; an empty file counts as read and gives an empty text.
bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::sim;
  // Windows' C runtime has no line buffering (it wants a buffer size for
  // _IOLBF); the runner flushes every line there itself.
#ifndef _WIN32
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#endif

  std::vector<std::string> args(argv + 1, argv + argc);
  RunnerOptions options;
  options.config.devices.clear();
  InternalMeterConfig base;
  std::string error;

  auto value = [&](std::size_t& i) -> const std::string* {
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "velmora-sim: %s wants a value\n%s", args[i].c_str(), kUsage);
      return nullptr;
    }
    return &args[++i];
  };

  // The wheel count is a default for every meter, wherever it stands.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--wheels") continue;
    const std::string& w = args[i + 1];
    if (w != "4" && w != "5" && w != "6") {
      std::fprintf(stderr, "velmora-sim: --wheels wants 4, 5 or 6: %s\n", w.c_str());
      return 2;
    }
    base.wheelCount = w[0] - '0';
  }

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string* v = nullptr;
    bool ok = true;
    if (a == "--version") {
      std::printf("velmora-sim %.*s\n", static_cast<int>(velmora::stationVersion().size()),
                  velmora::stationVersion().data());
      return 0;
    } else if (a == "--help" || a == "-h") {
      std::printf("%s\nProtocol models (--meter WORD:DEVICE):\n%s", kUsage, velmora::sim::protocolModelHelp().c_str());
      return 0;
    } else if (a == "--device" || a == "--serial") {
      if (!(v = value(i))) return 2;
      options.device = *v;
    } else if (a == "--baud") {
      if (!(v = value(i))) return 2;
      ok = parseLineSetting("baud=" + *v, options.config, error);
    } else if (a == "--wheels") {
      if (!(v = value(i))) return 2;
    } else if (a == "--meter") {
      if (!(v = value(i))) return 2;
      ok = parseDeviceDescription(*v, base, options.config, error);
    } else if (a == "--node") {
      if (!(v = value(i))) return 2;
      ok = parseNodeDescription(*v, options.config, error);
    } else if (a == "--config") {
      if (!(v = value(i))) return 2;
      std::string text;
      if (!readFile(*v, text)) {
        std::fprintf(stderr, "velmora-sim: cannot read %s\n", v->c_str());
        return 2;
      }
      ok = parseConfigText(text, base, options.config, error);
      if (!ok) error = *v + ": " + error;
    } else if (a == "--broadcast") {
      if (!(v = value(i))) return 2;
      ok = parseLineSetting("broadcast=" + *v, options.config, error);
    } else if (a == "--framing") {
      if (!(v = value(i))) return 2;
      ok = parseLineSetting("framing=" + *v, options.config, error);
    } else if (a == "--echo") {
      options.config.line.echo = true;
    } else if (a == "--quiet") {
      options.quiet = true;
    } else if (a == "--trace") {
      options.trace = true;
    } else {
      std::fprintf(stderr, "velmora-sim: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
      return 2;
    }
  }

  if (options.config.devices.empty()) {
    InternalMeterConfig meter = std::get<InternalMeterConfig>(defaultSimConfig().devices.front());
    meter.wheelCount = base.wheelCount;
    options.config.devices.emplace_back(meter);
  }
  return runSimulator(options);
}
