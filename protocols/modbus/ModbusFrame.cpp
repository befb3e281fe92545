#include "protocols/modbus/ModbusFrame.h"

#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "protocols/common/Codecs.h"
#include "protocols/modbus/ModbusControls.h"

namespace velmora {

Bytes modbusFrame(const Bytes& request, CrcOrder order) {
  const std::uint16_t crc = ModbusCrc16(request);
  const auto low = static_cast<std::uint8_t>(crc & 0xFF);
  const auto high = static_cast<std::uint8_t>(crc >> 8);
  Bytes frame = request;
  if (order == CrcOrder::LowFirst) {
    frame.push_back(low);
    frame.push_back(high);
  } else {
    frame.push_back(high);
    frame.push_back(low);
  }
  return frame;
}

CrcOrder modbusCrcOrder(const TFrmMain& f) {
  // Anything but "高在前" is the standard order, the design default.
  return f.pageControls<ModbusControls>().rgMODBUScrcmode.itemIndex() == 0 ? CrcOrder::HighFirst : CrcOrder::LowFirst;
}

void SendModbusFrame(TFrmMain& f, const Bytes& request) {
  RoutineOptions routine;
  routine.name = "SendModbusFrame";
  // The lead page's label, which carries the port's messages, shows this
  // routine's "进行中" too.
  if (Control* lead = f.leadStatusLabel()) routine.statusLabels.push_back(lead);
  const Bytes frame = modbusFrame(request, modbusCrcOrder(f));
  runTransaction(f, routine, frame, frame);
}

}  // namespace velmora
