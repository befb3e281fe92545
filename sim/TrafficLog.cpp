/*
 * Turns what the simulated line hears and sends into printed lines. Chunks gather in rx_ until
 * either an answer is placed for them, in heard, or the line has been quiet long enough, in
 * lineAt; both paths end in printRequest, which empties the buffer. To name a device that stayed
 * silent, it compares the devices' request counters with a snapshot taken after the last printed
 * request. Trace lines and log lines are formatted separately but share the stamp and print
 * callbacks.
 */
#include "sim/TrafficLog.h"

#include <cstdio>

#include "platform/Version.h"
#include "sim/LineTiming.h"

namespace velmora::sim {

namespace {

std::string hexLine(const Bytes& bytes) {
  std::string text = hexText(bytes);
  // Drops the last character hexText wrote; the check matters because pop_back on an empty string
  // is undefined.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace

std::string replyOutcome(const SimReply& reply) { return reply.faults.empty() ? "answered" : reply.faults; }

TrafficLog::TrafficLog(MeterBus& bus, Options options, Stamp stamp, Print print)
    : bus_(bus), options_(options), stamp_(std::move(stamp)), print_(std::move(print)) {
  // Takes the first snapshot, so requests counted before the log existed are not blamed for the
  // first one it prints.
  noteRequestsHeard();
}

TrafficLog::Options TrafficLog::optionsOf(const RunnerOptions& options) {
  Options o;
  o.trace = options.trace;
  o.quiet = options.quiet;
  // Seven characters halved gives the 3.5 character times while staying in whole numbers.
  o.idleUs = charactersTimeUs(7, options.config.baud) / 2;
  o.baud = options.config.baud;
  o.bitsPerChar = options.config.framing.bitsPerCharacter();
  return o;
}

void TrafficLog::toStandardOutput(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void TrafficLog::start() {
  // Goes straight to print_, so the heading carries no time stamp.
  if (options_.trace && !options_.quiet) print_("# velmora-sim " + std::string(stationVersion()));
}

void TrafficLog::heard(const Bytes& chunk, long long startUs, long long nowUs, const Transmission& t) {
  // Only the first chunk of a request sets its start; later chunks just extend the buffer and move
  // rxLastUs_.
  if (rx_.empty()) rxFirstUs_ = startUs;
  rx_.insert(rx_.end(), chunk.begin(), chunk.end());
  rxLastUs_ = nowUs;
  // No answer yet may mean the request is incomplete, so the bytes stay in rx_ for the next chunk
  // or for lineAt.
  if (t.replies.empty()) return;
  const PlacedReply& first = t.replies.front();
  // The request is printed before its answers, and takes its page and outcome from the first of
  // them.
  printRequest(bus_.device(first.source).page(), replyOutcome(first.reply));
  for (const PlacedReply& r : t.replies) {
    if (options_.trace) {
      const std::string page = bus_.device(r.source).page();
      const std::string outcome = replyOutcome(r.reply);
      traceLine(r.startUs, "TX", page, r.reply.bytes, outcome);
      if (r.reply.repeatGapMs >= 0) {
        // The second copy starts once the first has ended and the gap has passed: a start of
        // 1000000, a copy of 50000 and a gap of 20 ms give 1070000. A negative gap means there is
        // no second copy.
        const long long again = r.startUs + singleCopyDurationUs(r.reply, options_.baud, options_.bitsPerChar) +
                                r.reply.repeatGapMs * 1000LL;
        traceLine(again, "TX", page, r.reply.bytes, outcome);
      }
      continue;
    }
    // Whole milliseconds, cut off rather than rounded: 10900 microseconds prints as +10ms.
    const long long afterMs = (r.startUs - t.requestEndUs) / 1000;
    std::string line = "answer " + r.reply.from + " +" + std::to_string(afterMs) + "ms " + hexLine(r.reply.bytes);
    if (r.reply.repeatGapMs >= 0) line += " (sent again " + std::to_string(r.reply.repeatGapMs) + "ms after)";
    log(line);
  }
}

void TrafficLog::lineAt(long long nowUs) {
  if (!rx_.empty() && nowUs - rxLastUs_ >= options_.idleUs) {
    const auto [page, why] = silentOne();
    printRequest(page, why);
  }
}

void TrafficLog::stop() {
  // Passes the earliest time that satisfies the quiet test, so a request still waiting is printed
  // ahead of the tallies.
  lineAt(rxLastUs_ + options_.idleUs);
  for (const std::string& line : tallyLines(bus_)) log(line);
  log("stopped");
}

void TrafficLog::printRequest(const std::string& page, const std::string& outcome) {
  if (rx_.empty()) return;
  if (options_.trace) {
    traceLine(rxFirstUs_, "RX", page, rx_, outcome);
  } else {
    log("request " + hexLine(rx_));
  }
  rx_.clear();
  // The snapshot must move with every printed request, or silentOne would find the same device
  // again for the next one.
  noteRequestsHeard();
}

// The first device whose count of requests taken in moved since the last
// request printed: it heard this one and stayed silent.
std::pair<std::string, std::string> TrafficLog::silentOne() const {
  for (std::size_t i = 0; i < bus_.size(); ++i) {
    const SimDevice& d = bus_.device(i);
    // A device beyond the end of the snapshot joined the bus later and is compared with zero.
    if (d.tally().requests != (i < requestsHeard_.size() ? requestsHeard_[i] : 0)) return {d.page(), d.lastSilence().empty() ? "unanswered" : d.lastSilence()};
  }
  return {"-", "unaddressed"};
}

void TrafficLog::noteRequestsHeard() {
  requestsHeard_.resize(bus_.size());
  for (std::size_t i = 0; i < bus_.size(); ++i) requestsHeard_[i] = bus_.device(i).tally().requests;
}

void TrafficLog::traceLine(long long monoUs, const char* direction, const std::string& page, const Bytes& bytes,
                           const std::string& outcome) {
  if (options_.quiet) return;
  print_(stamp_(monoUs) + " " + direction + " " + page + " " + hexLine(bytes) + " " + outcome);
}

void TrafficLog::log(const std::string& text) {
  // rfind with position 0 is a prefix test. In quiet mode lines pass by their opening words, so
  // rewording "stopped" or "tally " would silence them.
  if (options_.quiet && text.rfind("stopped", 0) != 0 && text.rfind("tally ", 0) != 0) return;
  print_(stamp_(-1) + " " + text);
}

}  // namespace velmora::sim
