#pragma once
// The Modbus page's commands: read the value registers, set the slave
// address and baud rate, step the two address boxes.
#include <cstdint>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;
class Control;

// The read request for the page's address, address format and position.
// Throws ConvertError on a text that is no number in its format.
Bytes modbusReadRequest(const TFrmMain& f);
// The slave number the read addresses: edMODBUSAddr in the address format
// rgMODBUS_Type names. Throws ConvertError.
std::int32_t modbusReadSlave(const TFrmMain& f);

void btnReadMODBUSClick(TFrmMain& f, Control* sender);
void btnSetupMODBUSClick(TFrmMain& f, Control* sender);
void btnDaMODBUSClick(TFrmMain& f, Control* sender);
void btnDaNewMODBUSClick(TFrmMain& f, Control* sender);

}  // namespace velmora
