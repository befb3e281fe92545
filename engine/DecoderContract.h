#pragma once
// What every receive decoder does, whatever its protocol: work on a copy of
// RecvBuf without the request's echo, note a preamble, let the protocol's
// locator say whether a complete, valid answer stands there, and on an
// accepted answer show it in edtR, end the wait and hand the frame to the
// page. The locators are pure functions over the work copy.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;
struct RunState;

// A locator's verdict on the bytes received so far.
struct AnswerMatch {
  enum class Kind {
    NeedMore,  // no complete answer yet: RecvBuf keeps everything
    Drop,      // a complete answer that fails its checks: RecvBuf is emptied
    Accepted,  // the answer at [start, start + length) of the work copy
  };
  Kind kind = Kind::NeedMore;
  std::size_t start = 0;
  std::size_t length = 0;
  // RecvBuf is kept after the acceptance (the internal version answers).
  bool keepReceived = false;

  static AnswerMatch needMore() { return {}; }
  static AnswerMatch drop() { return {Kind::Drop, 0, 0, false}; }
  static AnswerMatch accepted(std::size_t start, std::size_t length, bool keepReceived = false) {
    return {Kind::Accepted, start, length, keepReceived};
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
  // The bytes whose presence in the work copy sets PreambleSeen (FE FE FE
  // and the answer's start); empty for a protocol without a preamble.
  Bytes preambleMarker;
  // edtR shows "FE FE FE " before the answer while PreambleSeen is set, which
  // the acceptance then clears.
  bool usesPreambleFlag = true;
  // The work copy; by default RecvBuf without the first copy of SentFrame.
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

// RecvBuf without the first occurrence of SentFrame.
Bytes withoutEcho(const RunState& s);

}  // namespace velmora
