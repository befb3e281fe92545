#pragma once
#include "model/ProtocolPage.h"

namespace velmora {

class TFrmMain;

// Creates the Modbus page's controls, wires its commands and returns its
// page-table entry.
ProtocolPage modbusPage(TFrmMain& f);

}  // namespace velmora
