#pragma once
// The run state every page shares: one instance for the life of the program.
#include <array>
#include <cstdint>
#include <string>

#include "model/ExchangeOutcome.h"
#include "platform/Bytes.h"

namespace velmora {

// Transactions made and answered, shown as "Total/Ok"; each counting page
// holds its own.
struct CounterPair {
  std::int32_t Total = 0;
  std::int32_t Ok = 0;

  std::string text() const { return std::to_string(Total) + "/" + std::to_string(Ok); }
  void countAnswered() { Total = inc(Total); Ok = inc(Ok); }
  void countTimeout() { Total = inc(Total); }
  void reset() { Total = 0; Ok = 0; }

 private:
  // Two's-complement wrap, as a 32-bit counter does after 2^31 exchanges,
  // without signed overflow.
  static std::int32_t inc(std::int32_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u);
  }
};

// The phases of one exchange. The evidence an exchange gathers on the way
// (a frame that failed its checks, a failed write) is kept beside the
// phase: it holds in any of them and decides the verdict of a failure.
enum class ExchangePhase {
  Closed,          // none open: the last one's outcome is told
  AfterAbandoned,  // written after taking the line from a request still waiting:
                   // until its own answer can come (its request heard whole)
                   // and while a burst of the abandoned request's answer goes
                   // on, the bytes are that answer's and go
  AwaitingAnswer,  // its request written, its answer awaited
  Accepted,        // a decoder accepted its answer (Exchange.answer holds it);
                   // its outcome is told once the page has shown it
};

struct RunState {
  // The protocol of the page last shown: its place in the page table; the
  // first page registered at start.
  int ActiveProtocol = 0;
  Bytes RecvBuf;
  Bytes SentFrame;
  bool AnswerOk = false;
  bool PreambleSeen = false;
  bool TallyTimeouts = false;
  bool CommandBusy = false;
  std::string LastMeterAddress = "FFFFFFFF";

  // Internal and 645 node commands: answers go to the node-address box.
  bool NodeCommandActive = false;
  std::string LastNodeAddress;
  // The answer a decoder accepted last: its page, its command byte (control
  // code, function, answer code) and the exchange it answered (0: none).
  struct AcceptedAnswer {
    int protocol = -1;
    int command = -1;
    unsigned exchange = 0;
  };
  AcceptedAnswer Accepted;
  // The exchange that the send routine which returned last opened for its
  // own request (0: it opened none), so a command can tell its exchange
  // from one nested in its wait.
  unsigned TransactionExchange = 0;

  // While a list pass serves one entry: the request frame sent to it and the
  // entry's address in wire order. An answer to that request from another
  // address (a late answer of an earlier entry) is not the entry's answer.
  Bytes ListEntryRequest;
  Bytes ListEntryAddress;


  // The open port closed itself when its device went away; each exchange
  // tries to open it again until it is back or another port is chosen.
  bool PortLost = false;
  // The port the operator chose (or the start-up opened): when the port
  // list check finds it again after it went away, it is chosen again.
  std::string ChosenPort;

  // The verdict of the exchange under way, once a decoder has accepted an
  // answer: Answered, or Refused when the page saw a refusal frame.
  bool AnswerRefused = false;

  // Where the exchange stands, from its request's write to its one outcome.
  // Bytes that arrive while none is open answer no request and are dropped.
  ExchangePhase Phase = ExchangePhase::Closed;
  // An exchange is open from its write until its outcome is told; it
  // awaits its answer until a decoder accepts one.
  bool exchangeOpen() const { return Phase != ExchangePhase::Closed; }
  bool awaitingAnswer() const { return Phase == ExchangePhase::AwaitingAnswer || Phase == ExchangePhase::AfterAbandoned; }
  // What is known of the open exchange (or of the last one, once ended).
  ExchangeOutcome Exchange;
  long long ExchangeSentMs = 0;
  // Counts the exchanges opened, so a send routine can tell whether the
  // open exchange is still its own after a nested one.
  unsigned ExchangeSerial = 0;
  // The evidence beside the phase. A frame of this exchange failed its
  // checks and was dropped (kept after the end: the M-Bus search reads it
  // as a collision).
  bool ExchangeSawCorrupt = false;
  // The write of the request failed (a routine that waits on regardless).
  bool ExchangeWriteFailed = false;
  // When the line was last busy (loop time, ms): the last bytes received or
  // the end of the last exchange. The faster line's turnaround counts from it.
  long long LineBusyAtMs = 0;
  // When the last bytes of the open exchange arrived (the station's timer
  // clock); -1: none yet.
  long long ExchangeLastRxMs = -1;
  // While the phase is AfterAbandoned: the last bytes of the abandoned
  // request's answer, and when this request's own answer can begin.
  long long AbandonedRxMs = -1;
  long long OwnAnswerFromMs = 0;
  // Send routines under way, nested ones included: the automatic tick
  // starts nothing while one waits.
  int SendDepth = 0;
  // The command that sends the next request: the control whose click (or
  // tick, then automatic) runs, and the list entry it serves (1..25, else 0).
  std::string CurrentCommand;
  bool CurrentCommandAutomatic = false;
  int ListEntryNumber = 0;
  // The meter test under way (MeterTest::id; empty: none): each exchange
  // of the test is recorded with it.
  std::string CurrentMeterTest;

  // Set by the shut-down: no further exchange starts and nothing reopens the port.
  bool Closing = false;
};

// Far above the longest answer with its echo and preamble; the oldest bytes
// go first when a noisy line fills it between transactions.
inline constexpr std::size_t kRecvBufCap = 4096;

}  // namespace velmora
