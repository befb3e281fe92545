#pragma once
// Modbus RTU requests: slave address, function code, data, then the CRC in
// the byte order the page's option chooses.
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

enum class CrcOrder {
  HighFirst,  // "高在前"
  LowFirst,   // "低在前": the order of the Modbus standard
};

// The request followed by its CRC-16.
Bytes modbusFrame(const Bytes& request, CrcOrder order);

// The CRC order that rgMODBUScrcmode selects.
CrcOrder modbusCrcOrder(const TFrmMain& f);

// Adds the CRC and runs the transaction; request is everything before the
// CRC. The caller reads AnswerOk afterwards.
void SendModbusFrame(TFrmMain& f, const Bytes& request);

}  // namespace velmora
