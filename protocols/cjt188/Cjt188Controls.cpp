/*
 * Gives the 188 page's controls their captions, input limits, first selections and starting texts
 * while the control set is constructed. The controls already exist and have their parents by then,
 * through the member initialisers in the header, so the constructor body only adjusts them. Click
 * handlers are not set here; cjt188Page attaches them afterwards.
 */
#include "protocols/cjt188/Cjt188Controls.h"

namespace velmora {

Cjt188Controls::Cjt188Controls(TFrmMain& f, std::vector<Control*>& registry) : registry_(registry), f_(f) {
  ts188.setCaption(" 188协议 ");
  styleStatusLabel(lblTxzt188);
  styleCounterLabel(lblCount188);
  // Fourteen characters are the seven address bytes at two hex digits each.
  edtDz188.setMaxLength(14);
  edtDz188.setText("00000805000001");
  rgpMType.setCaption("表类型");
  // The item order must follow kCjt188MeterTypes: the decoder selects an item by its index in that
  // array.
  rgpMType.setItems({"水表10", "气表30", "电表40"});
  rgpMType.setColumns(3);
  rgpMType.setItemIndex(0);
  rg188type.setCaption("协议类别");
  rg188type.setItems({"901F", "1F90"});
  rg188type.setColumns(2);
  rg188type.setItemIndex(0);

  edtDs188.setMaxLength(8);
  edtDs188.setText("0");
  ckPasswordMode.setCaption("密文开关阀模式");
  ckPasswordMode.setHint("密文开关阀模式");
  // cjt188Key accepts exactly 16 hex digits, so a shorter text gives no key.
  edPassword188.setMaxLength(16);
  edPassword188.setText(kCjt188DefaultKey);
  ckShowExtend188Data.setCaption("显示扩展188数据内容");

  struct Command {
    Control& button;
    const char* caption;
    const char* hint;
  };
  // Each entry refers to the page's own button.
  for (const Command& c : {
           Command{btnDD188, "读表地址", ""},
           Command{btnXd188, "地址设置", "控制码15 标识编码A018"},
           Command{btnDs188, "读表数据", "控制码01 标识编码901F"},
           Command{btnXs188, "读数设置", "控制码16 标识编码A016"},
           Command{btnFk188, "阀门打开 默认方式", "控制码2A 标识编码A017"},
           Command{btnFg188, "阀门关闭 默认方式", "控制码2A 标识编码A017"},
           Command{btnFk188JD, "阀门打开 新方式", "控制码04 标识编码A017。可选密文传输。"},
           Command{btnFg188JD, "阀门关闭 新方式", "控制码04 标识编码A017。可选密文传输。"},
           Command{btnSetupDateTime188, "时间设置", "以当前电脑时间更新到表时间"},
           Command{btnA188, "+", ""},
       }) {
    c.button.setCaption(c.caption);
    c.button.setHint(c.hint);
  }
  // Its request carries the valve identifier; no operation shows it.
  btnSetupDateTime188.setVisible(false);

  for (Control* value : {&lblMType188, &lblDs188, &lblDi01, &lblSer, &lblS0, &lblS1, &lblMotorState188,
                         &lblBatteryState188, &lblMagneticState188, &lblDs188Cur, &lblDs188Dong, &lblDateTime188}) {
    value->setBg(colors::MoneyGreen);
  }
  lblDateTime188.setCaption("2018-06-27 13:08:12");
  pnl188ExtendData.setVisible(false);
}

}  // namespace velmora
