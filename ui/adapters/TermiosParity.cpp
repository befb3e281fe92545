#include "ui/adapters/TermiosParity.h"

namespace velmora {

tcflag_t parityInputFlags(tcflag_t iflag, const LineSettings& settings) {
  iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK);
  if (settings.parity == Parity::None || !settings.parityCheck) return iflag | IGNPAR;
  iflag |= INPCK;
  // A marked error (PARMRK) would put FF 00 in front of the byte, which no
  // decoder expects; without it the tty hands 00H in the bad byte's place.
  if (!settings.parityReplace) iflag |= IGNPAR;
  return iflag;
}

}  // namespace velmora
