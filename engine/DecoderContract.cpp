#include "engine/DecoderContract.h"

#include "engine/Transaction.h"
#include "model/FrmMain.h"

namespace velmora {

Bytes withoutEcho(const RunState& s) {
  Bytes work = s.RecvBuf;
  const Bytes& sent = s.SentFrame;
  const std::size_t at = findBytes(work, sent);
  if (at != npos) {
    work.erase(work.begin() + static_cast<std::ptrdiff_t>(at),
               work.begin() + static_cast<std::ptrdiff_t>(at + sent.size()));
  }
  return work;
}

void runDecoder(TFrmMain& f, const DecoderRules& rules, const AnswerLocator& locate, const AnswerPresenter& present) {
  RunState& s = f.state;
  if (rules.mayHoldAnswer && !rules.mayHoldAnswer(s)) return;
  const Bytes work = rules.workCopy ? rules.workCopy(s) : withoutEcho(s);
  if (!rules.preambleMarker.empty() && findBytes(work, rules.preambleMarker) != npos) s.PreambleSeen = true;

  const AnswerMatch match = locate(work);
  switch (match.kind) {
    case AnswerMatch::Kind::NeedMore:
      return;
    case AnswerMatch::Kind::Drop:
      s.RecvBuf.clear();
      s.ExchangeSawCorrupt = true;
      return;
    case AnswerMatch::Kind::Accepted:
      break;
  }
  // A locator never names bytes outside the work copy; one that did is a
  // mistake in the station, not in the line.
  if (match.start > work.size() || match.length > work.size() - match.start) return;

  const AnswerFrame frame{work.data() + match.start, match.length};
  acceptAnswer(f, frame.bytes(), rules.usesPreambleFlag);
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

}  // namespace velmora
