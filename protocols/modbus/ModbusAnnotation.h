#pragma once
// Modbus RTU frames field by field. What an answer shows depends on the
// page's settings as the decoder reads them (the value format, the slave
// addresses in the boxes, the CRC order of the requests), so the page
// entry's description reads them from the page; this function takes them
// as given.
#include <string>

#include "model/FrameFields.h"
#include "protocols/modbus/ModbusDecoder.h"
#include "protocols/modbus/ModbusFrame.h"

namespace velmora {

struct ModbusReading {
  bool hexDigits = false;           // cbMODBUSDataType "10进制": V's hexadecimal digits
  ModbusAddresses addresses;        // who may answer
  CrcOrder requestOrder = CrcOrder::LowFirst;
};

FrameAnnotation annotateModbusFrame(const Bytes& frame, FrameDirection direction, const ModbusReading& reading);

}  // namespace velmora
