#pragma once
// The internal request frame: FE FE FE, "BBBBS", payload (address, command,
// data), the CRC of the payload high byte first, "E".
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

Bytes buildInternalFrame(const Bytes& payload);

// The internal page's send routine: frames the payload and runs one
// exchange; AnswerOk tells the caller whether an answer was accepted.
void SendInternalFrame(TFrmMain& f, const Bytes& payload);

}  // namespace velmora
