#pragma once
// What velmora-sim prints of the traffic it serves, the same on Linux and
// Windows: the port's runner hands it what it heard and what the line made
// of it, and says when the line went quiet; it prints the requests and
// answers, either as log lines ("request HEX", "answer meter 00000001 +10ms
// HEX") or, with --trace, in the station's line-trace format from the
// simulator's side:
//   # velmora-sim VERSION                       (once, first)
//   YYYY-MM-DD HH:MM:SS.mmm RX page hex outcome  (a request it heard)
//   YYYY-MM-DD HH:MM:SS.mmm TX page hex outcome  (an answer it sent)
// timed at the first byte. The outcome is the exchange as the simulator
// made it: "answered", or the faults it applied to the answer ("late",
// "corrupt", "duplicate", "noise", joined by "+"); for a request it stayed
// silent to, "silent" (the fault), "unanswered" (its model gives no answer
// to it, e.g. a broadcast) or "unaddressed" (no device took it in). A
// request's line carries the outcome of its answer.
#include <functional>
#include <string>
#include <vector>

#include "sim/SimLine.h"
#include "sim/SimRunner.h"

namespace velmora::sim {

// An answer's outcome word, as above.
std::string replyOutcome(const SimReply& reply);

class TrafficLog {
 public:
  // A moment of the runner's microsecond clock as local time to the
  // millisecond ("2027-01-04 12:00:00.123"); -1 is now.
  using Stamp = std::function<std::string(long long monoUs)>;
  // One printed line, without its line end.
  using Print = std::function<void(const std::string& line)>;

  struct Options {
    bool trace = false;  // the line-trace format, see above
    bool quiet = false;  // only the tallies and the stop are printed
    long long idleUs = 0;  // a request heard is printed once the line was quiet this long
    int baud = 2400;       // for the time of an answer's second copy
    int bitsPerChar = 11;
  };

  TrafficLog(MeterBus& bus, Options options, Stamp stamp, Print print);
  // The runner's: a request is printed after 3.5 quiet characters.
  static Options optionsOf(const RunnerOptions& options);
  // The runner's printer: the line on standard output at once (a test or
  // a peer reads it while the simulator runs).
  static void toStandardOutput(const std::string& line);

  // The trace's heading; call once the port's line has been printed.
  void start();
  // A piece of a request began at startUs and was all there at nowUs;
  // heard is what the line made of it (the answers it placed).
  void heard(const Bytes& chunk, long long startUs, long long nowUs, const Transmission& heard);
  // The line at nowUs: a request heard is printed once the line was quiet.
  void lineAt(long long nowUs);
  // When lineAt has a request to print; -1 when none waits.
  long long printDueUs() const { return rx_.empty() ? -1 : rxLastUs_ + options_.idleUs; }
  // The end of a run: what was heard, each device's tally, "stopped".
  void stop();
  // A line of the runner's own ("port went away" goes to standard error).
  void log(const std::string& text);

 private:
  void printRequest(const std::string& page, const std::string& outcome);
  // The device that took the request in without answering: its page and why.
  std::pair<std::string, std::string> silentOne() const;
  void noteRequestsHeard();
  void traceLine(long long monoUs, const char* direction, const std::string& page, const Bytes& bytes,
                 const std::string& outcome);

  MeterBus& bus_;
  Options options_;
  Stamp stamp_;
  Print print_;
  Bytes rx_;
  long long rxFirstUs_ = 0;
  long long rxLastUs_ = 0;
  std::vector<int> requestsHeard_;
};

}  // namespace velmora::sim
