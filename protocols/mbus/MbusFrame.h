#pragma once
// The M-Bus page's send routine and one exchange of it: the request goes
// out and the decoder waits for an E5H or a RSP_UD.
#include <optional>

#include "platform/Bytes.h"
#include "protocols/mbus/MbusLink.h"

#include "platform/SerialPort.h"

namespace velmora {

class TFrmMain;

// EN 13757-2 frames the line's characters 8E1; received parity is checked.
inline constexpr PortFraming kMbusFraming{8, Parity::Even, 1, true};

void SendMbusFrame(TFrmMain& f, const Bytes& frame);

// Sends frame and waits for the awaited answer; true when this very request
// was answered so (not refused, not another exchange's answer).
bool mbusExchange(TFrmMain& f, const Bytes& frame, MbusExpect expect, std::optional<std::uint8_t> from);

}  // namespace velmora
