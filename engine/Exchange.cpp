/*
 * Follows one request at a time through the run state, from opening to a single verdict.
 * openExchange resets the per-exchange fields, and noteRequestWritten then sets the earliest time
 * at which its own answer can begin. Arriving bytes are screened by takeReceived, which drops the
 * tail of an abandoned request's answer and clears a partial answer after too long a silence.
 * endExchange closes the phase, completes the outcome and passes it to the frame log and the
 * listeners.
 */
#include "engine/Exchange.h"

#include <algorithm>

#include "engine/DecoderContract.h"
#include "engine/Transaction.h"
#include "model/FrmMain.h"

namespace velmora {

namespace {

void tellListeners(TFrmMain& f, const ExchangeOutcome& outcome) {
  for (const auto& listener : f.outcomeListeners) {
    // A listener reports its own failures (the record says so on the status
    // bar); none may stop the exchange loop.
    try {
      listener(outcome);
    } catch (...) {
    }
  }
}

}  // namespace

void openExchange(TFrmMain& f, const Bytes& request) {
  RunState& s = f.state;
  // The request given up may still be answered: its answer is not this one's.
  const bool takesTheLine = s.exchangeOpen();
  // Saved before the reset to -1 below, since takeReceived needs the abandoned request's last
  // arrival to tell whether its burst is still running.
  const long long abandonedRxMs = s.ExchangeLastRxMs;
  // Has to come before the resets, which overwrite the outcome and flags of the exchange being
  // given up.
  if (takesTheLine) failOpenExchange(f, ExchangeVerdict::Abandoned);
  s.AbandonedRxMs = abandonedRxMs;
  s.OwnAnswerFromMs = f.platform.loop.nowMs();
  s.ExchangeLastRxMs = -1;
  s.Phase = takesTheLine ? ExchangePhase::AfterAbandoned : ExchangePhase::AwaitingAnswer;
  s.ExchangeSawCorrupt = false;
  s.ExchangeWriteFailed = false;
  ++s.ExchangeSerial;
  ExchangeOutcome& x = s.Exchange;
  x = ExchangeOutcome{};
  x.protocol = s.ActiveProtocol;
  x.automatic = s.CurrentCommandAutomatic;
  x.command = s.CurrentCommand;
  x.listEntry = s.ListEntryNumber;
  x.addressSent = monitorAddress(f, s.ActiveProtocol);
  x.request = request;
  x.sentAt = f.platform.clock.now();
  s.ExchangeSentMs = f.platform.loop.nowMs();
}

void endExchange(TFrmMain& f, ExchangeVerdict verdict) {
  RunState& s = f.state;
  if (!s.exchangeOpen()) return;
  // Closed before the listeners run, so a nested call for this exchange stops at the check above
  // and its outcome is told once.
  s.Phase = ExchangePhase::Closed;
  ExchangeOutcome& x = s.Exchange;
  x.verdict = verdict;
  x.endedAt = f.platform.clock.now();
  x.durationMs = f.platform.loop.nowMs() - s.ExchangeSentMs;
  if (verdict == ExchangeVerdict::Answered || verdict == ExchangeVerdict::Refused) {
    x.addressAnswered = monitorAddress(f, x.protocol);
  }
  f.frames.exchangeEnded(s.ExchangeSerial, verdict);
  tellListeners(f, x);
}

bool endAcceptedExchange(TFrmMain& f) {
  RunState& s = f.state;
  if (s.Phase != ExchangePhase::Accepted) return false;
  endExchange(f, s.AnswerRefused ? ExchangeVerdict::Refused : ExchangeVerdict::Answered);
  return true;
}

void noteReceived(TFrmMain& f, const Bytes& data) {
  // After acceptance the record holds the answer the decoder chose, and later bytes must not be
  // appended to it.
  if (f.state.Phase == ExchangePhase::Accepted) return;
  Bytes& line = f.state.Exchange.answer;
  line.insert(line.end(), data.begin(), data.end());
  // Past the cap the oldest bytes go, so the record keeps the newest kRecvBufCap bytes.
  if (line.size() > kRecvBufCap) {
    line.erase(line.begin(), line.end() - static_cast<std::ptrdiff_t>(kRecvBufCap));
  }
}

void noteWrittenFrame(TFrmMain& f, const Bytes& wire) {
  const RunState& s = f.state;
  const LocalDateTime at = f.KorvRS232.stampsTraffic() ? f.KorvRS232.lastWrite() : f.platform.clock.now();
  f.frames.written(at, f.platform.loop.nowMs(), s.exchangeOpen() ? s.Exchange.protocol : s.ActiveProtocol,
                   s.exchangeOpen() ? s.ExchangeSerial : 0, wire);
}

void noteArrivedBytes(TFrmMain& f, const Bytes& data) {
  const RunState& s = f.state;
  const LocalDateTime at = f.KorvRS232.stampsTraffic() ? f.KorvRS232.lastArrival() : f.platform.clock.now();
  f.frames.received(at, f.platform.loop.nowMs(), s.exchangeOpen() ? s.Exchange.protocol : s.ActiveProtocol,
                    s.exchangeOpen() ? s.ExchangeSerial : 0, data);
}

// The order ranks the causes: a failed write outweighs corrupt bytes, and a time-out is left when
// neither was noted.
ExchangeVerdict failureVerdict(const TFrmMain& f) {
  const RunState& s = f.state;
  if (s.ExchangeWriteFailed) return ExchangeVerdict::PortFailed;
  if (s.ExchangeSawCorrupt) return ExchangeVerdict::Corrupt;
  return ExchangeVerdict::TimedOut;
}

long long lineTimeMs(const LineSettings& line, std::size_t bytes) {
  if (line.baudRate <= 0) return 0;
  const long long bits = 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
  // Ten bytes at 2400 baud 8E1 are 110 bits, or 45833 us, which the next line rounds up to 46 ms.
  const long long us = static_cast<long long>(bytes) * bits * 1000000LL / line.baudRate;
  return (us + 999) / 1000;
}

namespace {

// A silence of characters on the line as it is set, at least
// kLeastCharacterGapMs.
long long characterGapMs(const LineSettings& line, double characters) {
  if (line.baudRate <= 0) return kLeastCharacterGapMs;
  const long long bits = 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
  const auto us = static_cast<long long>(characters * static_cast<double>(bits) * 1e6 / line.baudRate);
  // At 9600 baud 8N1, 3.5 characters take 3645 us, rounded up to 4 ms, so the 50 ms minimum
  // applies.
  return std::max(kLeastCharacterGapMs, (us + 999) / 1000);
}

// Bytes of one burst follow each other at the line's rate: the same
// silence as Modbus RTU's end of frame tells one burst from the next.
constexpr double kBurstGapCharacters = 3.5;

}  // namespace

long long answerGapLimitMs(const TFrmMain& f, int protocol) {
  const ProtocolPage* page = f.pageForProtocol(protocol);
  if (!page || page->answerGapCharacters <= 0) return kAnswerGapMs;
  return characterGapMs(f.KorvRS232.settings(), page->answerGapCharacters);
}

void noteRequestWritten(TFrmMain& f, const Bytes& wire, long long writtenMs) {
  // The meter hears the request whole once its bytes and the silence that
  // ends a frame have passed; the bytes leave no earlier than the write.
  const LineSettings line = f.KorvRS232.settings();
  // 3.5 characters in whole numbers: at 9600 baud 8N1 one character rounds up to 2 ms, giving 7
  // ms.
  const long long frameEnd = line.baudRate > 0 ? lineTimeMs(line, 1) * 7 / 2 : 0;
  f.state.OwnAnswerFromMs = writtenMs + lineTimeMs(line, wire.size()) + frameEnd;
}

bool takeReceived(TFrmMain& f, long long nowMs) {
  RunState& s = f.state;
  if (s.Phase == ExchangePhase::AfterAbandoned) {
    const bool burstGoesOn =
        s.AbandonedRxMs >= 0 && nowMs - s.AbandonedRxMs <= characterGapMs(f.KorvRS232.settings(), kBurstGapCharacters);
    if (nowMs < s.OwnAnswerFromMs || burstGoesOn) {
      // Each dropped chunk renews the time, so a late answer is discarded to its end, until a
      // chunk follows a long enough pause and OwnAnswerFromMs has passed.
      s.AbandonedRxMs = nowMs;
      return false;
    }
    s.Phase = ExchangePhase::AwaitingAnswer;
  }
  const long long gap = answerGapLimitMs(f, s.ActiveProtocol);
  if (s.ExchangeLastRxMs >= 0 && nowMs - s.ExchangeLastRxMs > gap && !s.RecvBuf.empty()) {
    // An echo alone leaves the work copy empty and does not count as a corrupt answer.
    if (!decoderWorkCopy(s).empty()) s.ExchangeSawCorrupt = true;
    s.RecvBuf.clear();
    s.PreambleSeen = false;
  }
  s.ExchangeLastRxMs = nowMs;
  return true;
}

void endWaitsForStop(TFrmMain& f) {
  // Ended before the timers are disabled, so a send routine leaving its wait finds no open
  // exchange.
  endExchange(f, ExchangeVerdict::Abandoned);
  f.DelaySend.setTimerEnabled(false);
  f.DelayTurnaround.setTimerEnabled(false);
  f.DelayTimer1.setTimerEnabled(false);
}

}  // namespace velmora
