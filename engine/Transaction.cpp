#include "engine/Transaction.h"

#include <algorithm>

#include "engine/Exchange.h"
#include "engine/SerialLink.h"
#include "model/FrmMain.h"
#include "platform/StationError.h"

namespace velmora {

namespace {

const char* const kInProgress = "进行中";
const char* const kFailed = "失败";

// The port could not be opened or written for this exchange: the page shows
// the failure and counts it as a time-out, without waiting.
void failWithoutWaiting(TFrmMain& f, const Bytes& wire) {
  if (!f.state.exchangeOpen()) openExchange(f, wire);
  f.DelayTimer1.setTimerEnabled(false);
  failOpenExchange(f, ExchangeVerdict::PortFailed);
}

}  // namespace

void installEngine(TFrmMain& f) {
  f.DelaySend.timer().onTimer = [&f] { f.dispatch([&f] { DelaySendTimer(f); }); };
  f.DelayTurnaround.timer().onTimer = [&f] { f.DelayTurnaround.setTimerEnabled(false); };
  f.DelayAnswerEnd.timer().onTimer = [&f] { f.dispatch([&f] { DelayAnswerEndTimer(f); }); };
  f.DelayTimer1.timer().onTimer = [&f] { f.dispatch([&f] { DelayTimer1Timer(f); }); };
  f.KorvRS232.onRxChar = [&f](int count) { f.dispatch([&f, count] { KorvRS232RxChar(f, count); }); };
}

void waitWhileEnabled(TFrmMain& f, TimerControl& timer) {
  while (timer.isEnabled()) f.platform.loop.processEvents();
}

namespace {

// A new exchange begins: nothing received so far counts for it.
void forgetEarlierAnswers(RunState& s) {
  s.RecvBuf.clear();
  s.AnswerOk = false;
  s.AnswerRefused = false;
  // A preamble seen in an earlier answer is not this answer's.
  s.PreambleSeen = false;
}

// The policy that reopens the port for every exchange (and leaves it closed
// when the port is open only around the exchange). false: the port failed.
bool reopenForEachExchange(TFrmMain& f, const Bytes& wire) {
  if (!f.ckOpenCloseCommportWhenRead.checked()) return true;
  try {
    f.KorvRS232.setConnected(false);
    if (!f.ckOpenCommportOnlyWhenTelecomm.checked()) f.KorvRS232.setConnected(true);
  } catch (const std::exception& e) {
    reportExchangeOpenFailure(f, e);
    failWithoutWaiting(f, wire);
    return false;
  }
  return true;
}

void settle(TFrmMain& f) {
  f.DelaySend.setTimerEnabled(true);
  waitWhileEnabled(f, f.DelaySend);
}

// The faster line's wait before a request: until the line has been quiet
// for its turnaround since it was last busy (an answer that ended a moment
// ago, a second copy still arriving), not at all when it has been quiet
// that long already, and never longer than a turnaround can be set, so a
// line full of noise still gets its requests.
void waitTurnaround(TFrmMain& f) {
  const long long latest = f.platform.loop.nowMs() + kMaxTurnaroundMs;
  while (!f.state.Closing) {
    const long long left = std::min(f.state.LineBusyAtMs + turnaroundMs(f), latest) - f.platform.loop.nowMs();
    if (left <= 0) return;
    f.DelayTurnaround.setInterval(static_cast<int>(left));
    f.DelayTurnaround.setTimerEnabled(true);
    waitWhileEnabled(f, f.DelayTurnaround);
  }
}

// Before a request: the settle time, or on the faster line the turnaround.
void waitBeforeRequest(TFrmMain& f, bool fast) {
  if (fast) waitTurnaround(f);
  else settle(f);
}

// The policy that opens the port only around the exchange. false: the port
// failed and the routine ends quietly; a routine that reports the failure
// has the error thrown on.
bool openForTheExchange(TFrmMain& f, const RoutineOptions& routine, const Bytes& wire) {
  if (!f.ckOpenCommportOnlyWhenTelecomm.checked()) return true;
  try {
    f.KorvRS232.setConnected(true);
  } catch (const std::exception& e) {
    reportExchangeOpenFailure(f, e);
    failWithoutWaiting(f, wire);
    if (routine.openFailureIsQuiet) return false;
    throw;
  }
  return true;
}

// One write of the whole request, when the port is open; the request's
// exchange opens with it. false: the write failed and the routine ends there.
bool writeRequest(TFrmMain& f, const RoutineOptions& routine, const Bytes& wire) {
  openExchange(f, wire);
  if (!f.KorvRS232.connected()) return true;
  try {
    f.KorvRS232.write(wire);
    noteRequestWritten(f, wire, f.platform.loop.nowMs());
    noteWrittenFrame(f, wire);
  } catch (const std::exception&) {
    if (routine.writeFailureEndsRoutine) {
      failWithoutWaiting(f, wire);
      return false;
    }
    f.state.ExchangeWriteFailed = true;
  }
  return true;
}

// Send routines under way, for the automatic tick's busy rule.
struct SendDepthScope {
  explicit SendDepthScope(RunState& s) : s(s) { ++s.SendDepth; }
  ~SendDepthScope() { --s.SendDepth; }
  SendDepthScope(const SendDepthScope&) = delete;
  SendDepthScope& operator=(const SendDepthScope&) = delete;
  RunState& s;
};

}  // namespace

void runTransaction(TFrmMain& f, const RoutineOptions& routine, const Bytes& wire, const Bytes& sentFrame) {
  RunState& s = f.state;
  SendDepthScope depth(s);
  const bool fast = f.ckFastLine.checked();
  // Whenever the routine ends, the line was busy until then, and the quiet
  // that would end its answer is no longer awaited.
  struct LineBusy {
    TFrmMain& f;
    ~LineBusy() {
      f.state.LineBusyAtMs = f.platform.loop.nowMs();
      f.DelayAnswerEnd.setTimerEnabled(false);
    }
  } lineBusy{f};
  // Whatever ends the routine, the caller learns which exchange was its own.
  struct OwnExchange {
    RunState& s;
    unsigned serial = 0;
    ~OwnExchange() { s.TransactionExchange = serial; }
  } opened{s};
  forgetEarlierAnswers(s);

  // After the shut-down no exchange starts and the port stays closed; the
  // caller sees no answer rather than the one of its previous exchange.
  if (s.Closing) return;
  if (!reopenLostPort(f)) {
    failWithoutWaiting(f, wire);
    return;
  }
  if (!reopenForEachExchange(f, wire)) return;
  noteLostPortBack(f);

  if (routine.settleBeforeStatus) {
    waitBeforeRequest(f, fast);
    if (s.Closing) return;
    // What arrived before the write answered an earlier request: it neither
    // mixes with this request's answer nor stands for its outcome.
    forgetEarlierAnswers(s);
  }

  for (Control* label : routine.statusLabels) label->setCaption(kInProgress);
  const auto names = [&routine](const std::vector<std::string>& routines) {
    return std::find(routines.begin(), routines.end(), routine.name) != routines.end();
  };
  const ProtocolPage* lead = f.leadPage();
  for (const ProtocolPage& page : f.pages) {
    const bool busy = names(page.busyDuring) || (page.busyDuringLeadsRoutines && lead && names(lead->busyDuring));
    if (busy && page.statusLabel) page.statusLabel->setCaption(kInProgress);
  }
  s.SentFrame = sentFrame;
  f.edtS.setText(hexText(wire));
  if (routine.clearReceived) f.edtR.setText("");

  if (!openForTheExchange(f, routine, wire)) return;
  noteLostPortBack(f);
  if (fast && !routine.settleBeforeStatus) {
    waitTurnaround(f);
    if (s.Closing) return;
  }
  if (!writeRequest(f, routine, wire)) return;
  const unsigned mine = s.ExchangeSerial;
  opened.serial = mine;
  // On the faster line the answer's wait begins with the write.
  if (!routine.settleBeforeStatus && !fast) settle(f);

  // The exchange may have ended during the settle wait after the write: its
  // answer was accepted, a request nested in the wait took the line, or the
  // station was stopped. Only an exchange still open waits for its answer.
  if (s.exchangeOpen() && s.ExchangeSerial == mine) {
    f.DelayTimer1.setTimerEnabled(true);
    waitWhileEnabled(f, f.DelayTimer1);
  }

  // The box as it is now: unchecked during the wait, its click has reopened
  // the port for good, and the port stays open.
  if (f.ckOpenCommportOnlyWhenTelecomm.checked() && !s.Closing) f.KorvRS232.setConnected(false);
}

void KorvRS232RxChar(TFrmMain& f, int count) {
  RunState& s = f.state;
  Bytes data = f.KorvRS232.read(count);
  if (!data.empty()) s.LineBusyAtMs = f.platform.loop.nowMs();
  noteArrivedBytes(f, data);
  // Bytes after a request's outcome (a late answer, a second copy, noise)
  // answer no request until the next one is written.
  if (!s.exchangeOpen()) return;
  if (!takeReceived(f, f.platform.loop.nowMs())) return;
  noteReceived(f, data);
  s.RecvBuf.insert(s.RecvBuf.end(), data.begin(), data.end());
  if (s.RecvBuf.size() > kRecvBufCap) {
    s.RecvBuf.erase(s.RecvBuf.begin(), s.RecvBuf.end() - static_cast<std::ptrdiff_t>(kRecvBufCap));
  }

  const ProtocolPage* page = f.pageForProtocol(s.ActiveProtocol);
  if (!page) page = f.leadPage();
  try {
    if (page && page->decode) page->decode();
  } catch (...) {
    // An answer whose showing failed was accepted all the same.
    endAcceptedExchange(f);
    throw;
  }
  // The answer this event completed is the exchange's one outcome, told
  // once the page has shown it, with its one monitor line.
  if (!endAcceptedExchange(f)) {
    // On the faster line an answer that failed its checks ends the exchange
    // once the line has been quiet a while after it; a frame that follows
    // in time is still looked for.
    if (s.exchangeOpen() && s.ExchangeSawCorrupt && f.ckFastLine.checked()) {
      f.DelayAnswerEnd.setTimerEnabled(false);
      f.DelayAnswerEnd.setInterval(corruptAnswerQuietMs(f));
      f.DelayAnswerEnd.setTimerEnabled(true);
    }
    return;
  }
  if (s.Exchange.verdict == ExchangeVerdict::Answered) {
    if (f.ckLogOKMeterRead.checked()) {
      appendMonitorLine(f, monitorAddress(f, s.ActiveProtocol), " 读表成功");
    } else if (f.ckClearMemoWhenLog1000.checked() && f.Memo3.lines().size() >= 1000) {
      f.Memo3.clearLines();
    }
  } else if (s.Exchange.verdict == ExchangeVerdict::Refused && f.ckLogErrorMeterRead.checked()) {
    appendMonitorLine(f, monitorAddress(f, s.ActiveProtocol), " 读表失败");
  }
}

void DelaySendTimer(TFrmMain& f) { f.DelaySend.setTimerEnabled(false); }

namespace {

// n tenths of a character at the port's speed and framing, in whole ms.
int charactersMs(const TFrmMain& f, int tenths) {
  const LineSettings line = f.KorvRS232.settings();
  const int bits = 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
  return line.baudRate > 0 ? (tenths * bits * 100 + line.baudRate - 1) / line.baudRate : 0;
}

}  // namespace

int turnaroundMs(const TFrmMain& f) {
  int least = charactersMs(f, 20);
  // A page whose frames a silence ends (Modbus RTU: 3.5 characters) keeps
  // that silence before its next request too, or the slave hears one frame.
  const ProtocolPage* page = f.pageForProtocol(f.state.ActiveProtocol);
  if (page && page->answerGapCharacters > 0) {
    least = std::max(least, charactersMs(f, static_cast<int>(page->answerGapCharacters * 10 + 0.5)));
  }
  return std::max(f.setTurnaround.value(), least);
}

int corruptAnswerQuietMs(const TFrmMain& f) { return std::max(kCorruptAnswerQuietMs, charactersMs(f, 35)); }

void DelayAnswerEndTimer(TFrmMain& f) {
  f.DelayAnswerEnd.setTimerEnabled(false);
  const RunState& s = f.state;
  if (s.awaitingAnswer() && s.ExchangeSawCorrupt) failOpenExchange(f, ExchangeVerdict::Corrupt);
}

void DelayTimer1Timer(TFrmMain& f) { failOpenExchange(f, failureVerdict(f)); }

void failOpenExchange(TFrmMain& f, ExchangeVerdict verdict) {
  RunState& s = f.state;
  f.DelayTimer1.setTimerEnabled(false);
  f.DelayAnswerEnd.setTimerEnabled(false);
  if (Control* lead = f.leadStatusLabel()) lead->setCaption(kFailed);

  // The shown page counts the failure, if it keeps counters; while a page
  // that talks to no meter is shown, the meter page shown last does.
  const ProtocolPage* shown = f.meterPage();
  if (shown && shown->counts && (!shown->countsTimeoutsOnlyWhenTallying || s.TallyTimeouts)) {
    shown->statusLabel->setCaption(kFailed);
    shown->statusLabel->setColors(colors::Black, colors::Red);
    shown->counts->countTimeout();
    shown->countLabel->setCaption(shown->counts->text());
  }

  showStatusOnEveryPage(f);

  if (!s.AnswerOk) {
    if (f.ckLogErrorMeterRead.checked()) {
      appendMonitorLine(f, monitorAddress(f, shown ? shown->protocol : -1), " 读表失败");
    } else if (f.ckClearMemoWhenLog1000.checked() && f.Memo3.lines().size() >= 1000) {
      f.Memo3.clearLines();
    }
  }
  endExchange(f, verdict);
}

void showStatusOnEveryPage(TFrmMain& f) {
  const Control* lead = f.leadStatusLabel();
  if (!lead) return;
  for (const ProtocolPage& page : f.pages) {
    if (page.statusLabel && page.statusLabel != lead) page.statusLabel->setCaption(lead->caption());
  }
}

std::string monitorAddress(const TFrmMain& f, int protocol) {
  const ProtocolPage* page = f.pageForProtocol(protocol);
  if (!page) page = f.leadPage();
  return page && page->addressBox ? page->addressBox->text() : std::string();
}

void appendMonitorLine(TFrmMain& f, const std::string& address, const std::string& suffix) {
  f.Memo3.addLine(formatTimeStamp(f.platform.clock.now()) + " " + address + suffix);
  if (f.ckClearMemoWhenLog1000.checked() && f.Memo3.lines().size() >= 1000) f.Memo3.clearLines();
}

}  // namespace velmora
