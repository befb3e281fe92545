#include "protocols/modbus/ModbusCommands.h"

#include <string>

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "protocols/modbus/ModbusControls.h"
#include "protocols/modbus/ModbusFields.h"
#include "protocols/modbus/ModbusFrame.h"
#include "store/HistoryLog.h"

namespace velmora {

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteMultiple = 0x10;
// The register that holds a meter's address (high byte) and baud code.
constexpr std::uint8_t kSettingsRegisterHigh = 0x00;
constexpr std::uint8_t kSettingsRegisterLow = 0x15;

std::uint8_t lowByte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// A slave address the operator may name: 00H is the broadcast of Modbus
// RTU, which no slave may answer (a slave that does answers together with
// every other one on the bus), and a larger number would reach the slave of
// its low byte. Reads and sets alike.
bool isSlaveAddress(std::int32_t v) { return v >= 1 && v <= 0xFF; }

// The error box of an address that is no slave's, with the box at fault
// focused; true when the command must stop.
bool refusedAddress(TFrmMain& f, Control& box, bool valid) {
  if (valid) return false;
  f.platform.dialogs.error(kErrorTitle, "地址输入错误！");
  f.focus(box, true);
  return true;
}

}  // namespace

std::int32_t modbusReadSlave(const TFrmMain& f) {
  const std::string& address = modbusControls(f).edMODBUSAddr.text();
  return f.pageControls<ModbusControls>().rgMODBUS_Type.itemIndex() == 0 ? hexOrThrow(address)
                                                                        : decimalOrThrow(address);
}

Bytes modbusReadRequest(const TFrmMain& f) {
  const ModbusControls& c = f.pageControls<ModbusControls>();
  const std::int32_t slave = modbusReadSlave(f);
  const std::uint16_t reg = modbusRegisterOf(c.edMODBUSDataPosition.text());
  return {lowByte(slave), kReadHolding, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
          0x00, 0x02};
}

void btnReadMODBUSClick(TFrmMain& f, Control*) {
  f.state.TallyTimeouts = true;
  const Bytes request = modbusReadRequest(f);
  if (refusedAddress(f, modbusControls(f).edMODBUSAddr, isSlaveAddress(modbusReadSlave(f)))) return;
  SendModbusFrame(f, request);
}

void btnSetupMODBUSClick(TFrmMain& f, Control*) {
  ModbusControls& c = f.pageControls<ModbusControls>();
  if (!f.platform.dialogs.confirm(kConfirmTitle, "确定需要设置表地址和新速率吗？")) return;

  const std::int32_t slave = decimalOrThrow(c.edMODBUSAddr.text());
  const std::int32_t newAddress = decimalOrThrow(c.edMODBUSNewAddr.text());
  // 0256 would go to slave 00H: every meter on the bus would take the new
  // address.
  if (refusedAddress(f, c.edMODBUSAddr, isSlaveAddress(slave))) return;
  // The meter keeps only one byte: 0300 would become 2CH while the box and
  // the history line said 0300.
  if (refusedAddress(f, c.edMODBUSNewAddr, newAddress >= 0 && newAddress <= 0xFF)) return;
  const int baud = c.rgpNewBaudMODBUS.itemIndex();
  const Bytes request{lowByte(slave),         kWriteMultiple, kSettingsRegisterHigh, kSettingsRegisterLow, 0x00, 0x01,
                      0x02,                   lowByte(newAddress),
                      modbusBaudCode(baud < 0 ? 3 : baud, c.ckEMeterBaudrate.checked())};

  const std::string oldText = c.edMODBUSAddr.text();
  const std::string newText = c.edMODBUSNewAddr.text();
  // Only the meter's own acknowledgement confirms the change; a value
  // answer that arrived meanwhile does not.
  const bool acknowledged =
      sendAcknowledged(f, f.pageEntry<ModbusControls>().protocol, kWriteMultiple, [&f, &request] { SendModbusFrame(f, request); });
  if (acknowledged && f.history) {
    f.history->AppendHistory(oldText + "," + newText + "," + c.edMODBUSData.text());
  }
}

void btnDaMODBUSClick(TFrmMain& f, Control*) { modbusControls(f).edMODBUSAddr.setText(modbusIncrementedAddress(modbusControls(f).edMODBUSAddr.text())); }

void btnDaNewMODBUSClick(TFrmMain& f, Control*) {
  Control& box = f.pageControls<ModbusControls>().edMODBUSNewAddr;
  box.setText(modbusIncrementedAddress(box.text()));
}

}  // namespace velmora
