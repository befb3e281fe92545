#pragma once
// The M-Bus page's send routine and one exchange of it: the request goes
// out at the page's line framing (8 data bits, even parity, one stop bit, as
// EN 13757-2 sets the line) and the decoder waits for an E5H or a RSP_UD.
#include <optional>

#include "platform/Bytes.h"
#include "protocols/mbus/MbusLink.h"

namespace velmora {

class TFrmMain;

void SendMbusFrame(TFrmMain& f, const Bytes& frame);

// Sends frame and waits for the awaited answer; true when this very request
// was answered so (not refused, not another exchange's answer).
bool mbusExchange(TFrmMain& f, const Bytes& frame, MbusExpect expect, std::optional<std::uint8_t> from);

}  // namespace velmora
