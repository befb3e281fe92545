/*
 * Gives the internal page's controls their captions, limits, menus and start values. The member
 * initialisers in the header have already built every control when the constructor body runs, so
 * the body may set them in any grouping.
 */
#include "protocols/internal/InternalControls.h"

#include "protocols/internal/WheelGrid.h"

namespace velmora {

InternalControls::InternalControls(TFrmMain& window, std::vector<Control*>& registry)
    : f(window), registry_(registry) {
  tsLB.setCaption(" 内部协议 ");
  styleStatusLabel(lblStatus);
  styleCounterLabel(lblCount);
  edtAddress.setMaxLength(8);
  edtAddress.setText("00000000");
  ckBroadcast.setCaption("广播地址");
  // With the box checked, a single read, self-test or valve command goes to FF FF FF FF and the
  // zeros in edtAddress are not used as an address.
  ckBroadcast.setChecked(true);
  edtPassword.setMaxLength(8);
  edtPassword.setText("02454545");
  edtValue.setMaxLength(8);
  edtValue.setText("0");
  edJAddress.setMaxLength(8);
  // Eight characters, so node open and close accept the value as it stands; setting a node address
  // needs eight decimal digits and rejects it.
  edJAddress.setText("FFFFFFFF");
  for (Control* value : {&lblValue, &lblMType, &lblMStatus, &lblPassword, &lblLValue}) {
    value->setBg(colors::MoneyGreen);
  }
  btnReadMeter.setCaption("读表");
  btnMeterTest.setCaption("表自检");
  btnO.setCaption("阀门打开");
  btnC.setCaption("阀门关闭");
  btnSetAddress.setCaption("地址设置");
  btnSetPassword.setCaption("密码设置");
  btnSetValue.setCaption("读数设置");
  btnReadVersion.setCaption("读版本");
  BitOpenZJ0C.setCaption("节点打开");
  BitCloseZJ0C.setCaption("节点关闭");
  btnSetJAddress.setCaption("设置节点地址");
  Memo2.setPopupMenu(&PopupMenu2);
  itReadSoftVersion.setCaption("读版本");
  itReadExtendSoftVersion.setCaption("读扩展版本");
  N4.setCaption("-");
  itReadSoftCopyRight.setCaption("读英文版权");
  itReadHZCopyRight.setCaption("读中文版权");
  N1.setCaption("模式设置");
  // The wheel-mode command is offered as the right-click menu of the
  // internal page and of its test grid.
  tsLB.setPopupMenu(&PopupMenu1);
  gdTest.setPopupMenu(&PopupMenu1);
  gdTest.setColCount(6);
  gdTest.setRowCount(5);
  gdTest.setColWidth(50);
  gdTest.cellColors = testGridCellColors;
  lbCode.setCaption("编码");
  for (Control* code : {&lblg, &lbls, &lblb, &lblq, &lblw, &lblsw}) code->setCaption("0x00");
}

}  // namespace velmora
