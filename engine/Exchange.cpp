#include "engine/Exchange.h"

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
  if (s.ExchangeOpen) failOpenExchange(f, ExchangeVerdict::Abandoned);
  s.ExchangeOpen = true;
  s.ExchangeSawCorrupt = false;
  s.ExchangeWriteFailed = false;
  s.ExchangeAccepted = false;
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
  if (!s.ExchangeOpen) return;
  s.ExchangeOpen = false;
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
  if (!s.ExchangeOpen || !s.ExchangeAccepted) return false;
  endExchange(f, s.AnswerRefused ? ExchangeVerdict::Refused : ExchangeVerdict::Answered);
  return true;
}

void noteReceived(TFrmMain& f, const Bytes& data) {
  if (f.state.ExchangeAccepted) return;
  Bytes& line = f.state.Exchange.answer;
  line.insert(line.end(), data.begin(), data.end());
  if (line.size() > kRecvBufCap) {
    line.erase(line.begin(), line.end() - static_cast<std::ptrdiff_t>(kRecvBufCap));
  }
}

void noteWrittenFrame(TFrmMain& f, const Bytes& wire) {
  const RunState& s = f.state;
  const LocalDateTime at = f.KorvRS232.stampsTraffic() ? f.KorvRS232.lastWrite() : f.platform.clock.now();
  f.frames.written(at, f.platform.loop.nowMs(), s.ExchangeOpen ? s.Exchange.protocol : s.ActiveProtocol,
                   s.ExchangeOpen ? s.ExchangeSerial : 0, wire);
}

void noteArrivedBytes(TFrmMain& f, const Bytes& data) {
  const RunState& s = f.state;
  const LocalDateTime at = f.KorvRS232.stampsTraffic() ? f.KorvRS232.lastArrival() : f.platform.clock.now();
  f.frames.received(at, f.platform.loop.nowMs(), s.ExchangeOpen ? s.Exchange.protocol : s.ActiveProtocol,
                    s.ExchangeOpen ? s.ExchangeSerial : 0, data);
}

ExchangeVerdict failureVerdict(const TFrmMain& f) {
  const RunState& s = f.state;
  if (s.ExchangeWriteFailed) return ExchangeVerdict::PortFailed;
  if (s.ExchangeSawCorrupt) return ExchangeVerdict::Corrupt;
  return ExchangeVerdict::TimedOut;
}

void endWaitsForStop(TFrmMain& f) {
  endExchange(f, ExchangeVerdict::Abandoned);
  f.DelaySend.setTimerEnabled(false);
  f.DelayTurnaround.setTimerEnabled(false);
  f.DelayTimer1.setTimerEnabled(false);
}

}  // namespace velmora
