#include "protocols/internal/InternalPage.h"

#include "model/FrmMain.h"
#include "protocols/internal/InternalCommands.h"
#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/WheelGrid.h"

namespace velmora {

namespace {

// The page's captions, limits and first values as the window opens.
void designValues(TFrmMain& f) {
  f.edtAddress.setMaxLength(8);
  f.edtAddress.setText("00000000");
  f.ckBroadcast.setCaption("广播地址");
  f.ckBroadcast.setChecked(true);
  f.edtPassword.setMaxLength(8);
  f.edtPassword.setText("02454545");
  f.edtValue.setMaxLength(8);
  f.edtValue.setText("0");
  f.edJAddress.setMaxLength(8);
  f.edJAddress.setText("FFFFFFFF");
  for (Control* value : {&f.lblValue, &f.lblMType, &f.lblMStatus, &f.lblPassword, &f.lblLValue}) {
    value->setBg(colors::MoneyGreen);
  }
  f.btnReadMeter.setCaption("读表");
  f.btnMeterTest.setCaption("表自检");
  f.btnO.setCaption("阀门打开");
  f.btnC.setCaption("阀门关闭");
  f.btnSetAddress.setCaption("地址设置");
  f.btnSetPassword.setCaption("密码设置");
  f.btnSetValue.setCaption("读数设置");
  f.btnReadVersion.setCaption("读版本");
  f.BitOpenZJ0C.setCaption("节点打开");
  f.BitCloseZJ0C.setCaption("节点关闭");
  f.btnSetJAddress.setCaption("设置节点地址");
  f.Memo2.setPopupMenu(&f.PopupMenu2);
  f.itReadSoftVersion.setCaption("读版本");
  f.itReadExtendSoftVersion.setCaption("读扩展版本");
  f.N4.setCaption("-");
  f.itReadSoftCopyRight.setCaption("读英文版权");
  f.itReadHZCopyRight.setCaption("读中文版权");
  f.N1.setCaption("模式设置");
  // The wheel-mode command is offered as the right-click menu of the
  // internal page and of its test grid.
  f.tsLB.setPopupMenu(&f.PopupMenu1);
  f.gdTest.setPopupMenu(&f.PopupMenu1);
  f.gdTest.setColCount(6);
  f.gdTest.setRowCount(5);
  f.gdTest.setColWidth(50);
  f.lbCode.setCaption("编码");
  for (Control* code : {&f.lblg, &f.lbls, &f.lblb, &f.lblq, &f.lblw, &f.lblsw}) code->setCaption("0x00");
}

}  // namespace

void updateListModeCaptions(TFrmMain& f) {
  const bool list = f.ckAssignSelectedMeterList.checked();
  f.btnReadMeter.setCaption(list ? "多表读表" : "读表");
  f.btnMeterTest.setCaption(list ? "多表自检" : "表自检");
}

void ckAssignSelectedMeterListClick(TFrmMain& f) { updateListModeCaptions(f); }

ProtocolPage internalPage(TFrmMain& f) {
  designValues(f);

  f.wireClick(f.btnReadMeter, btnReadMeterClick);
  f.wireClick(f.btnMeterTest, btnMeterTestClick);
  f.wireClick(f.btnO, btnOClick);
  f.wireClick(f.btnC, btnCClick);
  f.wireClick(f.btnSetAddress, btnSetAddressClick);
  f.wireClick(f.btnSetPassword, btnSetPasswordClick);
  f.wireClick(f.btnSetValue, btnSetValueClick);
  f.wireClick(f.N1, btnModeSetupClick);
  f.wireClick(f.btnReadVersion, btnReadMemoClick);
  f.wireClick(f.itReadSoftVersion, itReadSoftVersionClick);
  f.wireClick(f.itReadExtendSoftVersion, itReadExtendSoftVersionClick);
  f.wireClick(f.itReadSoftCopyRight, itReadSoftCopyRightClick);
  f.wireClick(f.itReadHZCopyRight, itReadHZCopyRightClick);
  f.wireClick(f.btnSetBaud, btnSetBaudClick);
  f.wireClick(f.BitOpenZJ0C, BitOpenZJ0CClick);
  f.wireClick(f.BitCloseZJ0C, BitCloseZJ0CClick);
  f.wireClick(f.btnSetJAddress, btnSetJAddressClick);
  f.wireClick(f.btnOutput, btnOutputClick);
  // The check box toggles before its click handler runs.
  f.wireClick(f.ckBroadcast, ckBroadcastClick);
  f.wireClick(f.rgpFa, rgpFaClick);
  f.rgpType.onClick = [&f](Control*) { rgpTypeClick(f); };
  f.ckAssignSelectedMeterList.onClick = [&f](Control*) { ckAssignSelectedMeterListClick(f); };

  ProtocolPage page;
  page.tab = 0;
  page.protocol = kInternal;
  page.page = &f.tsLB;
  page.statusLabel = &f.lblStatus;
  page.counts = &f.state.InternalCounts;
  page.countsName = "InternalCounts";
  page.countLabel = &f.lblCount;
  page.countsTimeoutsOnlyWhenTallying = true;
  page.addressBox = &f.edtAddress;
  // Reading, type, status, password and the self-test's wheel codes with
  // their positions.
  page.recordedValues = {&f.lblValue, &f.lblMType, &f.lblMStatus, &f.lblPassword, &f.lblLValue,
                         &f.lblg, &f.lbls, &f.lblb, &f.lblq, &f.lblw, &f.lblsw};
  page.valveButtons = {&f.btnO, &f.btnC};
  // The automatic tick reads or self-tests as rgLBTestMode says.
  page.tickCommand = [&f] {
    Control& command = f.rgLBTestMode.itemIndex() == 1 ? f.btnMeterTest : f.btnReadMeter;
    if (command.onClick) command.onClick(nullptr);
  };
  page.decode = [&f] { DecodeInternalAnswer(f); };
  return page;
}

}  // namespace velmora
