/*
 * Finishes a 645 or 188 request, gives runTransaction the line form with its preamble beside the
 * bare frame, and returns after that exchange.
 */
#include "protocols/common/Send645Frame.h"

#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "protocols/common/SumCheckedFrame.h"

namespace velmora {

void Send645Frame(TFrmMain& f, const Bytes& frameFrom68ThroughData) {
  RoutineOptions routine;
  routine.name = "Send645Frame";
  routine.clearReceived = true;
  const Bytes full = completeSumFrame(frameFrom68ThroughData);
  runTransaction(f, routine, withSumFramePreamble(full), full);
}

}  // namespace velmora
