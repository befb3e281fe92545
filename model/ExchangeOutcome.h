#pragma once
// The one outcome of one request: what the station did with it, reported
// once when the exchange ends, whatever ended it. Counters, the monitor and
// the production record all read this single verdict.
#include <string>
#include <utility>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Clock.h"

namespace velmora {

enum class ExchangeVerdict {
  Answered,   // a complete, valid answer was accepted
  Refused,    // the meter answered with a refusal frame
  TimedOut,   // nothing valid arrived before the answer time-out
  Corrupt,    // a frame arrived but failed its checks; the time-out ended the wait
  PortFailed, // the port could not be opened or written for the exchange
  Abandoned,  // given up unanswered: another request took the line, or the station stopped
};

inline const char* verdictName(ExchangeVerdict v) {
  switch (v) {
    case ExchangeVerdict::Answered: return "answered";
    case ExchangeVerdict::Refused: return "refused";
    case ExchangeVerdict::TimedOut: return "timeout";
    case ExchangeVerdict::Corrupt: return "corrupt";
    case ExchangeVerdict::PortFailed: return "port";
    case ExchangeVerdict::Abandoned: return "abandoned";
  }
  return "";
}

struct ExchangeOutcome {
  int protocol = 0;             // ActiveProtocol when the request was sent
  ExchangeVerdict verdict = ExchangeVerdict::TimedOut;
  bool automatic = false;       // started by the automatic tick, not a click
  std::string command;          // the control whose click (or tick) sent it; empty when unknown
  int listEntry = 0;            // 1..25 during a list pass, else 0
  std::string addressSent;      // the page's address box when the request went out
  std::string addressAnswered;  // the same box after the page showed the answer; empty without one
  Bytes request;                // the bytes written
  Bytes answer;                 // the accepted or refused answer; the dropped bytes when Corrupt
  LocalDateTime sentAt;
  LocalDateTime endedAt;
  long long durationMs = 0;     // from the write to the outcome, on the station's timer clock
  // The values the page showed for this answer, by the control that shows them.
  std::vector<std::pair<std::string, std::string>> values;
};

}  // namespace velmora
