#include "protocols/modbus/ModbusPage.h"

#include "model/FrmMain.h"
#include "protocols/modbus/ModbusAnnotation.h"
#include "protocols/modbus/ModbusCommands.h"
#include "protocols/modbus/ModbusControls.h"
#include "protocols/modbus/ModbusDecoder.h"

namespace velmora {

ModbusControls::ModbusControls(TFrmMain& frm, std::vector<Control*>& registry) : f(frm), registry_(registry) {
  tsMODBUS.setCaption("MODBUS协议");
  styleStatusLabel(lblTxztMODBUS);
  styleCounterLabel(lblCountMODBUS);
  edMODBUSAddr.setMaxLength(12);
  edMODBUSAddr.setText("0001");
  edMODBUSAddr.setHint("当前地址");
  rgMODBUS_Type.setCaption("地址格式");
  rgMODBUS_Type.setHint("四位地址的格式，为16进制还是10进制");
  rgMODBUS_Type.setItems({"16进制", "10进制"});
  rgMODBUS_Type.setColumns(2);
  rgMODBUS_Type.setItemIndex(0);
  btnDaMODBUS.setCaption("+");
  edMODBUSData.setMaxLength(12);
  edMODBUSData.setText("0");
  btnReadMODBUS.setCaption("读表数据");
  btnSetupMODBUS.setCaption("设置地址及速率");
  btnSetupMODBUS.setHint("设置新地址和新速率");
  rgpNewBaudMODBUS.setCaption("波特率");
  rgpNewBaudMODBUS.setItems({"1200", "2400", "4800", "9600"});
  rgpNewBaudMODBUS.setColumns(4);
  // 9600, the same index as the default "3" of the stored setting in modbusPage.
  rgpNewBaudMODBUS.setItemIndex(3);
  edMODBUSNewAddr.setMaxLength(4);
  edMODBUSNewAddr.setText("0001");
  edMODBUSNewAddr.setHint("待设置的新地址");
  btnDaNewMODBUS.setCaption("+");
  edMODBUSDataPosition.setMaxLength(4);
  edMODBUSDataPosition.setText("0000");
  edMODBUSDataPosition.setHint("水表的数位置一般是0000，DTS866电表的数位置是0024");
  // The order matters: DecodeModbusAnswer tests for index 1 to show a register value by its
  // hexadecimal digits.
  cbMODBUSDataType.setItems({"16进制", "10进制"});
  cbMODBUSDataType.setItemIndex(1);
  cbMODBUSDataType.setHint("一般选16进制。DTS866电表要选10进制");
  ckEMeterBaudrate.setCaption("电表特殊速率");
  ckEMeterBaudrate.setHint("电表设置地址和速率时选，水表设置地址和速率时不选");
  rgMODBUScrcmode.setCaption("MODBUS CRC校验高低位");
  rgMODBUScrcmode.setHint("MODBUS CRC校验高低位");
  // modbusCrcOrder depends on this order: index 0 sends the high byte first, anything else the low
  // byte first.
  rgMODBUScrcmode.setItems({"高在前", "低在前"});
  rgMODBUScrcmode.setColumns(2);
  rgMODBUScrcmode.setItemIndex(1);
}

ProtocolPage modbusPage(TFrmMain& f) {
  ModbusControls& c = f.addPageControls<ModbusControls>();
  f.wireClick(c.btnReadMODBUS, btnReadMODBUSClick);
  f.wireClick(c.btnSetupMODBUS, btnSetupMODBUSClick);
  f.wireClick(c.btnDaMODBUS, btnDaMODBUSClick);
  f.wireClick(c.btnDaNewMODBUS, btnDaNewMODBUSClick);

  ProtocolPage page;
  page.page = &c.tsMODBUS;
  page.statusLabel = &c.lblTxztMODBUS;
  page.busyDuring = {"SendModbusFrame"};
  // The page keeps no counters; lblCountMODBUS stays "0/0".
  page.addressBox = &c.edMODBUSAddr;
  page.recordedValues = {&c.edMODBUSData};
  page.tickCommand = [&c] {
    if (c.btnReadMODBUS.onClick) c.btnReadMODBUS.onClick(nullptr);
  };
  page.decode = [&f] { DecodeModbusAnswer(f); };
  // Modbus RTU: a silence of 3.5 characters ends a frame.
  page.answerGapCharacters = 3.5;
  // Read with the page's settings as they stand, as the decoder reads them.
  page.annotate = [&f](const Bytes& frame, FrameDirection direction) {
    const ModbusControls& m = f.pageControls<ModbusControls>();
    ModbusReading reading;
    reading.hexDigits = m.cbMODBUSDataType.itemIndex() == 1;
    reading.addresses = modbusAddressesOf(m.edMODBUSAddr.text(), m.edMODBUSNewAddr.text(), f.state.SentFrame);
    reading.requestOrder = modbusCrcOrder(f);
    return annotateModbusFrame(frame, direction, reading);
  };

  StoredSetting baud{"Comm", "rgpNewBaudMODBUS", StoredSetting::Kind::RadioIndex, &c.rgpNewBaudMODBUS, nullptr, "3"};
  baud.writeWhenMissing = false;
  baud.readAfter = "Baudrate";
  baud.writeAfter = "rgLBTestMode";
  page.settings.push_back(baud);
  return page;
}

}  // namespace velmora
