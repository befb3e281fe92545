#pragma once
// What every receive decoder does, whatever its protocol: work on a copy of
// RecvBuf without the request's echo, note a preamble, let the protocol's
// locator judge the bytes, and on an accepted answer show it in edtR, end
// the wait, note which command the meter answered and hand the frame to the
// page. The locators are pure functions over the work copy; nothing of a
// decoder touches RecvBuf but this contract.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;
class Control;
struct RunState;

// A locator's verdict on the work copy. Every offset counts from the start
// of the work copy the locator was given.
struct AnswerMatch {
  enum class Kind {
    NeedMore,  // no complete answer yet: RecvBuf keeps what is not consumed
    Drop,      // a complete answer that fails its checks: RecvBuf is emptied
    Accepted,  // the answer at [start, start + length)
  };
  Kind kind = Kind::NeedMore;
  std::size_t start = 0;
  std::size_t length = 0;
  // What edtR shows and the exchange records: [shownStart, shownStart +
  // shownLength); the answer itself unless the locator says otherwise.
  bool showsOther = false;
  std::size_t shownStart = 0;
  std::size_t shownLength = 0;
  // Leading bytes of the work copy the locator has judged and thrown away:
  // they go from RecvBuf (the echo stays where it is) whatever the verdict.
  std::size_t consumed = 0;
  // RecvBuf is kept after the acceptance (acknowledgements and the internal
  // version answers wait for what may follow).
  bool keepReceived = false;
  // A candidate frame failed its checks on the way: an exchange that then
  // times out saw a corrupt answer rather than none.
  bool rejectedCandidate = false;
  // [foreignStart, foreignStart + foreignLength) of the work copy is a whole
  // answer to another request (a late answer of an earlier list entry): it
  // is no part of this exchange's answer, neither shown nor recorded.
  std::size_t foreignStart = 0;
  std::size_t foreignLength = 0;

  static AnswerMatch needMore() { return {}; }
  static AnswerMatch drop() {
    AnswerMatch m;
    m.kind = Kind::Drop;
    return m;
  }
  static AnswerMatch accepted(std::size_t start, std::size_t length, bool keepReceived = false) {
    AnswerMatch m;
    m.kind = Kind::Accepted;
    m.start = start;
    m.length = length;
    m.keepReceived = keepReceived;
    return m;
  }
  AnswerMatch& showing(std::size_t from, std::size_t count) {
    showsOther = true;
    shownStart = from;
    shownLength = count;
    return *this;
  }
  AnswerMatch& consuming(std::size_t count) {
    consumed = count;
    return *this;
  }
  AnswerMatch& rejecting() {
    rejectedCandidate = true;
    return *this;
  }
  AnswerMatch& foreign(std::size_t from, std::size_t count) {
    foreignStart = from;
    foreignLength = count;
    return *this;
  }
  bool operator==(const AnswerMatch&) const = default;
};

// The accepted answer as the page sees it: a view into the work copy.
struct AnswerFrame {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint8_t operator[](std::size_t i) const { return data[i]; }
  Bytes bytes() const { return Bytes(data, data + size); }
};

struct DecoderRules {
  // Where the command byte stands in an accepted answer (the control code,
  // the function, the answer code), which the station notes so a command
  // can tell its own acknowledgement from another answer.
  std::size_t commandAt = 0;
  // The bytes whose presence in the work copy sets PreambleSeen (FE FE FE
  // and the answer's start); empty for a protocol without a preamble.
  Bytes preambleMarker;
  // edtR shows "FE FE FE " before the answer while PreambleSeen is set, which
  // the acceptance then clears.
  bool usesPreambleFlag = true;
  // The work copy; by default decoderWorkCopy. A locator that consumes
  // bytes works on the default copy.
  std::function<Bytes(const RunState&)> workCopy;
  // A cheap test on RecvBuf: false when no answer can stand there yet, so a
  // noisy line costs no copy. By default every event is examined.
  std::function<bool(const RunState&)> mayHoldAnswer;
};

using AnswerLocator = std::function<AnswerMatch(const Bytes& work)>;
using AnswerPresenter = std::function<void(const AnswerFrame& frame)>;

// One received-data event's decoding under the shared contract. The
// presenter shows the answer on the page (values, status text, counters);
// it runs after edtR, DelayTimer1 and AnswerOk are set, and before RecvBuf
// is emptied.
void runDecoder(TFrmMain& f, const DecoderRules& rules, const AnswerLocator& locate, const AnswerPresenter& present);

// RecvBuf without the first occurrence of SentFrame (the echo of the
// request on a two-wire line).
Bytes decoderWorkCopy(const RunState& s);

// The acceptance of an answer: edtR shows the answer (with "FE FE FE " in
// front when the decoder uses PreambleSeen and it is set, which then clears
// it), DelayTimer1 is disabled and AnswerOk set; the open exchange records
// the answer.
void acceptAnswer(TFrmMain& f, const Bytes& answer, bool usesPreambleFlag);
// The accepted answer is the meter's refusal: the exchange ends as refused
// (counted in Total only by the page, never as answered).
void noteRefusal(TFrmMain& f);
// A decoder's success text: green on sky blue.
void showSuccess(Control& statusLabel, const std::string& text);

// Runs send (a page's send routine with its request) and tells whether the
// meter acknowledged this very request with the command byte of protocol:
// AnswerOk alone may come from a refusal, another page's answer or the
// answer of a command nested in the wait.
bool sendAcknowledged(TFrmMain& f, int protocol, int command, const std::function<void()>& send);

}  // namespace velmora
