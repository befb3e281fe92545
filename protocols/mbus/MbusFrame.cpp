#include "protocols/mbus/MbusFrame.h"

#include "engine/DecoderContract.h"
#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "protocols/mbus/MbusControls.h"

namespace velmora {

void SendMbusFrame(TFrmMain& f, const Bytes& frame) {
  RoutineOptions routine;
  routine.name = "SendMbusFrame";
  // The line is at the page's framing (kMbusFraming) since the page was shown.
  runTransaction(f, routine, frame, frame);
}

bool mbusExchange(TFrmMain& f, const Bytes& frame, MbusExpect expect, std::optional<std::uint8_t> from) {
  MbusControls& c = mbusControls(f);
  c.expect = expect;
  c.expectFrom = from;
  c.heard = false;
  // The decoder notes the first byte of what it accepted: E5H or 68H.
  const int command = expect == MbusExpect::Ack ? mbus::kAck : mbus::kLongStart;
  return sendAcknowledged(f, f.pageEntry<MbusControls>().protocol, command, [&f, &frame] { SendMbusFrame(f, frame); });
}

}  // namespace velmora
