#include "protocols/internal/InternalFrame.h"

#include "model/FrmMain.h"
#include "protocols/internal/InternalCrc16.h"
#include "engine/Transaction.h"

namespace velmora {

Bytes buildInternalFrame(const Bytes& payload) {
  Bytes frame{0xFE, 0xFE, 0xFE, 'B', 'B', 'B', 'B', 'S'};
  frame.insert(frame.end(), payload.begin(), payload.end());
  const std::uint16_t crc = InternalCrc16(payload);
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back('E');
  return frame;
}

void SendInternalFrame(TFrmMain& f, const Bytes& payload) {
  RoutineOptions routine;
  routine.name = "SendInternalFrame";
  routine.clearReceived = false;
  // The internal routine settles before it shows "进行中" and writes; a port
  // that cannot be opened or written ends the exchange without a box.
  routine.settleBeforeStatus = true;
  routine.openFailureIsQuiet = true;
  routine.writeFailureEndsRoutine = true;
  // The echo to remove is the whole frame, preamble included.
  const Bytes frame = buildInternalFrame(payload);
  runTransaction(f, routine, frame, frame);
}

}  // namespace velmora
