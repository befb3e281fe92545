#pragma once
// Parity checking on the receive side of a POSIX tty. QSerialPort sets the
// parity bit of the line but always leaves input checking off (INPCK clear,
// IGNPAR set), so a byte with a parity error would be read as good.
#include <termios.h>

#include "platform/SerialPort.h"

namespace velmora {

// The input flags for settings, every other flag of iflag kept. With even
// parity and checking on, INPCK is set and a byte with a parity error is
// read as 00H while the replacement option is on (IGNPAR and PARMRK clear),
// or dropped while it is off (IGNPAR set). Otherwise INPCK is clear and
// received bytes pass as they are.
tcflag_t parityInputFlags(tcflag_t iflag, const LineSettings& settings);

}  // namespace velmora
