#pragma once
#include "model/ProtocolPage.h"

namespace velmora {

class TFrmMain;

// Creates the M-Bus page's controls, wires its commands and returns its
// page-table entry.
ProtocolPage mbusPage(TFrmMain& f);

}  // namespace velmora
