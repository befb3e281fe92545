#pragma once
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

// FRM01 frames are complete as built; the routine writes them unchanged.
void SendFrm01Frame(TFrmMain& f, const Bytes& frame);

}  // namespace velmora
