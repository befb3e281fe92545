/*
 * Builds the M-Bus page in two steps: the constructor gives the controls their captions, length
 * limits and start values, then mbusPage connects the buttons to their command handlers and fills
 * the page-table entry. The entry holds pointers to the controls, and its closures refer to the
 * controls and the form, so both must stay alive for as long as the entry is used. Decoding and
 * annotating frames are reached through that entry.
 */
#include "protocols/mbus/MbusPage.h"

#include "model/FrmMain.h"
#include "protocols/mbus/MbusAnnotation.h"
#include "protocols/mbus/MbusCommands.h"
#include "protocols/mbus/MbusControls.h"
#include "protocols/mbus/MbusDecoder.h"
#include "protocols/mbus/MbusFrame.h"

namespace velmora {

MbusControls::MbusControls(TFrmMain& frm, std::vector<Control*>& registry) : f(frm), registry_(registry) {
  tsMBUS.setCaption("M-Bus协议");
  styleStatusLabel(lblTxztMBUS);
  styleCounterLabel(lblCountMBUS);
  // Primary addresses are written in decimal, as M-Bus tools write them.
  edMBUSAddr.setMaxLength(3);
  edMBUSAddr.setText("0");
  edMBUSAddr.setHint("主地址：0-250，254为测试地址（每块表都应答）");
  btnDaMBUS.setCaption("+");
  rgMBUSAddrMode.setCaption("寻址方式");
  rgMBUSAddrMode.setItems({"主地址", "次地址"});
  rgMBUSAddrMode.setColumns(2);
  // Item 0 is the primary address, so the page starts in that mode and the secondary address
  // fields below are only prefilled.
  rgMBUSAddrMode.setItemIndex(0);
  edMBUSSecondary.setMaxLength(8);
  edMBUSSecondary.setText("FFFFFFFF");
  edMBUSSecondary.setHint("8位表号，F为任意数字");
  edMBUSManufacturer.setMaxLength(3);
  edMBUSManufacturer.setHint("制造商三个字母，空为任意");
  edMBUSVersion.setMaxLength(2);
  edMBUSVersion.setHint("版本（16进制），空为任意");
  edMBUSMedium.setMaxLength(2);
  edMBUSMedium.setHint("介质（16进制），空为任意");
  ckMBUSReset.setCaption("读前复位(SND_NKE)");
  ckMBUSReset.setChecked(true);
  btnReadMBUS.setCaption("读表数据");
  btnSearchMBUS.setCaption("搜索总线");
  btnSearchMBUS.setHint("按次地址通配逐位搜索总线上的每一块表");
  btnUseMBUS.setCaption("选用此表");
  btnUseMBUS.setHint("按所选表的次地址读表");
  edMBUSNewAddr.setMaxLength(3);
  edMBUSNewAddr.setText("1");
  edMBUSNewAddr.setHint("新主地址：0-250");
  btnSetAddrMBUS.setCaption("设置主地址");
  rgpNewBaudMBUS.setCaption("波特率");
  rgpNewBaudMBUS.setItems({"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"});
  rgpNewBaudMBUS.setColumns(4);
  // The index counts from 0 in the list above, so 3 preselects 2400.
  rgpNewBaudMBUS.setItemIndex(3);
  btnSetBaudMBUS.setCaption("设置波特率");
  edMBUSIdent.setReadOnly(true);
  edMBUSVolume.setReadOnly(true);
  edMBUSEnergy.setReadOnly(true);
  gdMBUSRecords.setColCount(4);
  // Row 0 holds the headings set below, so the grid starts without data rows.
  gdMBUSRecords.setRowCount(1);
  gdMBUSRecords.setColWidth(170);
  gdMBUSRecords.setCell(0, 0, "名称");
  gdMBUSRecords.setCell(1, 0, "数值");
  gdMBUSRecords.setCell(2, 0, "存储");
  gdMBUSRecords.setCell(3, 0, "费率");
}

ProtocolPage mbusPage(TFrmMain& f) {
  MbusControls& c = f.addPageControls<MbusControls>();
  f.wireClick(c.btnReadMBUS, btnReadMBUSClick);
  f.wireClick(c.btnSearchMBUS, btnSearchMBUSClick);
  f.wireClick(c.btnSetAddrMBUS, btnSetAddrMBUSClick);
  f.wireClick(c.btnSetBaudMBUS, btnSetBaudMBUSClick);
  f.wireClick(c.btnDaMBUS, btnDaMBUSClick);
  f.wireClick(c.btnUseMBUS, btnUseMBUSClick);

  ProtocolPage page;
  page.page = &c.tsMBUS;
  page.statusLabel = &c.lblTxztMBUS;
  page.framing = kMbusFraming;
  page.busyDuring = {"SendMbusFrame"};
  page.counts = &c.MbusCounts;
  page.countsName = "MbusCounts";
  page.countLabel = &c.lblCountMBUS;
  page.addressBox = &c.edMBUSAddr;
  page.recordedValues = {&c.edMBUSIdent, &c.edMBUSVolume, &c.edMBUSEnergy, &c.lblMBUSStatus};
  page.tickCommand = [&c] {
    // A tick runs the handler wired to the read button, so a repeated read takes the same path as
    // a click. The handler gets a null sender here and must not rely on one. The test skips the
    // tick while no handler is set.
    if (c.btnReadMBUS.onClick) c.btnReadMBUS.onClick(nullptr);
  };
  page.decode = [&f] { DecodeMbusAnswer(f); };
  page.annotate = annotateMbusFrame;
  // The parity-error option serves this page's even parity too.
  page.onShown = [&f] { f.cbxEven.setEnabled(true); };
  return page;
}

}  // namespace velmora
