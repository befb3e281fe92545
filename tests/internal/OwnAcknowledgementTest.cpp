// A setting command believes only the meter's acknowledgement of its own
// request: not another command's answer, not the answer of a command nested
// in its wait, not an answer noted for another page.
#include <gtest/gtest.h>

#include "engine/DecoderContract.h"
#include "tests/internal/InternalStation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// When a second read is sent from inside the command's send routine.
enum class Nested {
  None,
  InSettle,  // before the command's write: the nested request takes the first reply
  InWait,    // while the command waits for its answer: the nested request takes the second
};

class OwnAcknowledgement : public InternalStation {
 protected:
  bool acknowledged(int protocol, Nested nested) {
    return sendAcknowledged(f(), protocol, 'I', [&] {
      if (nested != Nested::None) {
        const long long at = st.loop.nowMs() + (nested == Nested::InSettle ? 10 : 60);
        st.loop.schedule(at, [&] { SendInternalFrame(f(), kReadBroadcast); });
      }
      SendInternalFrame(f(), kReadBroadcast);
    });
  }
};

}  // namespace

TEST_F(OwnAcknowledgement, OnlyThisRequestsAnswerWithTheCommandCounts) {
  // The internal page shown, and another page's number.
  const int kInternal = f().state.ActiveProtocol;
  const int kDlt645 = kInternal + 1;
  const Bytes ack = internalAnswer(kMeter1, 'I');
  const Bytes valveAck = internalAnswer(kMeter1, 'K');
  const Bytes noise{0x00};
  struct Case {
    const char* name;
    std::vector<Bytes> replies;  // in the order the requests go out
    int protocol;
    Nested nested;
    bool expected;
  };
  const Case cases[] = {
      {"its own acknowledgement", {ack}, kInternal, Nested::None, true},
      {"an answer with another command byte", {valveAck}, kInternal, Nested::None, false},
      {"no answer", {}, kInternal, Nested::None, false},
      {"the acknowledgement noted for another page", {ack}, kDlt645, Nested::None, false},
      {"a nested request's acknowledgement", {noise, ack}, kInternal, Nested::InWait, false},
      {"its own acknowledgement after a nested exchange", {valveAck, ack}, kInternal, Nested::InSettle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Bytes& r : c.replies) st.port.answerNext(reply(r));
    const std::size_t writesBefore = st.port.writes().size();
    EXPECT_EQ(acknowledged(c.protocol, c.nested), c.expected);
    EXPECT_EQ(st.port.writes().size() - writesBefore, c.nested == Nested::None ? 1u : 2u);
    st.loop.runFor(2000);
  }
}
