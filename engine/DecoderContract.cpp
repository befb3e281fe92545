#include "engine/DecoderContract.h"

#include <algorithm>

#include "model/FrmMain.h"

namespace velmora {

namespace {

// Where the work copy's echo of SentFrame stood in RecvBuf: [at, at + size).
struct EchoSpan {
  std::size_t at = npos;
  std::size_t size = 0;
};

EchoSpan echoIn(const RunState& s) {
  if (s.SentFrame.empty()) return {};
  return {findBytes(s.RecvBuf, s.SentFrame), s.SentFrame.size()};
}

// Removes from RecvBuf the bytes that stand at work-copy offsets [0, count):
// the work copy is RecvBuf without its echo, so the echo stays where it is
// and only the bytes around it go.
void consumeReceived(RunState& s, std::size_t count) {
  if (count == 0) return;
  const EchoSpan echo = echoIn(s);
  Bytes& buf = s.RecvBuf;
  Bytes kept;
  kept.reserve(buf.size());
  std::size_t workIndex = 0;
  for (std::size_t i = 0; i < buf.size(); ++i) {
    const bool inEcho = echo.at != npos && i >= echo.at && i < echo.at + echo.size;
    if (inEcho || workIndex++ >= count) kept.push_back(buf[i]);
  }
  buf.swap(kept);
}

bool within(std::size_t start, std::size_t length, std::size_t size) { return start <= size && length <= size - start; }

// Another request's answer goes from what the open exchange records of the
// line: it is not this request's answer, whatever becomes of this one.
void forgetForeignBytes(RunState& s, const std::uint8_t* bytes, std::size_t count) {
  Bytes& line = s.Exchange.answer;
  const auto at = std::search(line.begin(), line.end(), bytes, bytes + count);
  if (at != line.end()) line.erase(at, at + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

Bytes decoderWorkCopy(const RunState& s) {
  Bytes work = s.RecvBuf;
  const EchoSpan echo = echoIn(s);
  if (echo.at != npos) {
    work.erase(work.begin() + static_cast<std::ptrdiff_t>(echo.at),
               work.begin() + static_cast<std::ptrdiff_t>(echo.at + echo.size));
  }
  return work;
}

void runDecoder(TFrmMain& f, const DecoderRules& rules, const AnswerLocator& locate, const AnswerPresenter& present) {
  RunState& s = f.state;
  if (rules.mayHoldAnswer && !rules.mayHoldAnswer(s)) return;
  const Bytes work = rules.workCopy ? rules.workCopy(s) : decoderWorkCopy(s);
  if (!rules.preambleMarker.empty() && findBytes(work, rules.preambleMarker) != npos) s.PreambleSeen = true;

  const AnswerMatch match = locate(work);
  // A locator never names bytes outside the work copy; one that did is a
  // mistake in the station, not in the line.
  if (match.consumed > work.size()) return;
  if (match.rejectedCandidate) s.ExchangeSawCorrupt = true;
  if (match.foreignLength > 0 && within(match.foreignStart, match.foreignLength, work.size())) {
    forgetForeignBytes(s, work.data() + match.foreignStart, match.foreignLength);
  }
  switch (match.kind) {
    case AnswerMatch::Kind::NeedMore:
      consumeReceived(s, match.consumed);
      return;
    case AnswerMatch::Kind::Drop:
      s.RecvBuf.clear();
      s.ExchangeSawCorrupt = true;
      return;
    case AnswerMatch::Kind::Accepted:
      break;
  }
  const std::size_t shownStart = match.showsOther ? match.shownStart : match.start;
  const std::size_t shownLength = match.showsOther ? match.shownLength : match.length;
  if (!within(match.start, match.length, work.size()) || !within(shownStart, shownLength, work.size())) return;
  consumeReceived(s, match.consumed);

  const AnswerFrame frame{work.data() + match.start, match.length};
  const auto shown = work.begin() + static_cast<std::ptrdiff_t>(shownStart);
  acceptAnswer(f, Bytes(shown, shown + static_cast<std::ptrdiff_t>(shownLength)), rules.usesPreambleFlag);
  s.Accepted = {s.ActiveProtocol, rules.commandAt < frame.size ? frame[rules.commandAt] : -1,
                s.exchangeOpen() ? s.ExchangeSerial : 0};
  // An answer whose showing fails (a port that refuses the rate it asks
  // for) is still used up: left in RecvBuf it would fail again at every
  // received-data event.
  struct UseUp {
    RunState& s;
    bool keep;
    ~UseUp() {
      if (!keep) s.RecvBuf.clear();
    }
  } useUp{s, match.keepReceived};
  present(frame);
}

void acceptAnswer(TFrmMain& f, const Bytes& answer, bool usesPreambleFlag) {
  std::string text = hexText(answer);
  if (usesPreambleFlag && f.state.PreambleSeen) {
    text = "FE FE FE " + text;
    f.state.PreambleSeen = false;
  }
  f.edtR.setText(text);
  f.DelayTimer1.setTimerEnabled(false);
  f.state.AnswerOk = true;
  if (f.state.exchangeOpen()) {
    f.state.Phase = ExchangePhase::Accepted;
    f.state.Exchange.answer = answer;
  }
}

void noteRefusal(TFrmMain& f) { f.state.AnswerRefused = true; }

void showSuccess(Control& statusLabel, const std::string& text) {
  statusLabel.setColors(colors::Green, colors::SkyBlue);
  statusLabel.setCaption(text);
}

bool sendAcknowledged(TFrmMain& f, int protocol, int command, const std::function<void()>& send) {
  RunState& s = f.state;
  s.Accepted = {};
  s.TransactionExchange = 0;
  send();
  return s.AnswerOk && !s.AnswerRefused && s.TransactionExchange != 0 && s.Accepted.exchange == s.TransactionExchange &&
         s.Accepted.protocol == protocol && s.Accepted.command == command;
}

}  // namespace velmora
