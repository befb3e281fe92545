#include "protocols/mbus/MbusFrame.h"

#include "engine/DecoderContract.h"
#include "engine/SerialLink.h"
#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "protocols/mbus/MbusControls.h"

namespace velmora {

namespace {

// M-Bus meters frame their characters 8E1; the other pages' framing comes
// back however the exchange ends.
class MbusLineFraming {
 public:
  explicit MbusLineFraming(TFrmMain& f) : f_(f) {
    f_.KorvRS232.setStopBits(1);
    f_.KorvRS232.setParity(Parity::Even);
    f_.KorvRS232.setParityCheck(true);
  }
  ~MbusLineFraming() {
    try {
      applyProtocolFraming(f_);
    } catch (const std::exception&) {
      // The port refused the setting; the next page change applies it again.
    }
  }
  MbusLineFraming(const MbusLineFraming&) = delete;
  MbusLineFraming& operator=(const MbusLineFraming&) = delete;

 private:
  TFrmMain& f_;
};

}  // namespace

void SendMbusFrame(TFrmMain& f, const Bytes& frame) {
  RoutineOptions routine;
  routine.name = "SendMbusFrame";
  MbusLineFraming framing(f);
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
