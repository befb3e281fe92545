#include "protocols/frm01/Frm01Frame.h"

#include "model/FrmMain.h"
#include "engine/Transaction.h"

namespace velmora {

void SendFrm01Frame(TFrmMain& f, const Bytes& frame) {
  RoutineSpec spec;
  spec.statusLabels = {&f.lblKLMtxzt};
  spec.clearReceived = true;
  runTransaction(f, spec, frame, frame);
}

}  // namespace velmora
