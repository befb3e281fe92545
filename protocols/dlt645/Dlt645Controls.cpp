/*
 * Gives the 645 page its starting state in one constructor: labels styled, inputs limited and
 * filled, radio groups given items and a choice, buttons given captions and hints. Item order and
 * text lengths are tied to the commands, which use a group's item index as a code and cut the
 * texts at fixed places, so a change here needs one there.
 */
#include "protocols/dlt645/Dlt645Controls.h"

namespace velmora {

Dlt645Controls::Dlt645Controls(TFrmMain& window, std::vector<Control*>& registry) : f(window), registry_(registry) {
  ts645.setCaption(" 645协议 ");
  styleStatusLabel(lblTxzt);
  styleCounterLabel(lblCount645);
  // Twelve digits make the six address bytes; btnXdzClick refuses any other length.
  edtDz.setMaxLength(12);
  edtDz.setText("000000000000");
  for (Control* edit : {&edtDs, &edtSbh, &edJAddress645}) edit->setMaxLength(12);
  edtDs.setText("0");
  edtSbh.setText("000000000000");
  edJAddress645.setText("000000000000");
  for (Control* edit : {&edtOm, &edtNm}) {
    // Eight characters are the four pairs that passwordValues reads.
    edit->setMaxLength(8);
    edit->setText("02454545");
  }

  rgpXy.setCaption("读表-DI1 DI0");
  // The order is that of the cases in readRequestFor, and kXy2007 counts on "2007" being item 3.
  rgpXy.setItems({"1010", "2010", "9010", "2007", "216"});
  rgpXy.setColumns(5);
  rgpXy.setItemIndex(1);
  rgpBtl.setCaption("波特率");
  // The order matches the rate bits in baudFeatureByte: item 3, 9600, is 20H.
  rgpBtl.setItems({"1200", "2400", "4800", "9600"});
  rgpBtl.setColumns(4);
  rgpBtl.setItemIndex(0);
  rgpFs.setCaption("方式");
  // Item 1 sets bit 0 of the feature byte, item 0 leaves it clear.
  rgpFs.setItems({"本次", "永远"});
  rgpFs.setColumns(2);
  rgpFs.setItemIndex(0);

  for (Control* value : {&lblY0, &lblYxzt, &lblFzt, &lblYjzt, &lblCgrcs}) value->setBg(colors::MoneyGreen);

  struct Face {
    Control* button;
    const char* caption;
    const char* hint;
  };
  const Face faces[] = {
      // btnDb follows rgpXy; item 1 is the page's own choice.
      {&btnDb, "读表2010", "控制码01 标识编码2010"},
      {&btnDdz, "地址读", "控制码01 标识编码C032"},
      {&btnXdz, "地址写", "控制码04 标识编码C032"},
      {&btnXds, "读数写", "控制码04 标识编码9010"},
      {&btnDsbh, "设备号读", "控制码01 标识编码C034"},
      {&btnXsbh, "设备号写", "控制码04 标识编码C034"},
      {&btnDyxzt, "读运行状态字", "控制码01 标识编码C020"},
      {&btnDfzt, "读阀状态字", "控制码01 标识编码C03C"},
      {&btnDyjzt, "读硬件状态字", "控制码01 标识编码C03D"},
      {&btnCgrcs, "读磁干扰次数", "控制码01 标识编码C03E"},
      {&btnQl, "总清零", "控制码09"},
      {&btnMs, "密码设置", "控制码0F"},
      {&btnXbtl, "更改通讯速率", "控制码0C"},
      {&btnFk, "阀门开C03B", "控制码04 标识编码C03B"},
      {&btnFg, "阀门关C03A", "控制码04 标识编码C03A"},
      {&btnFK1, "阀门开3355", "控制码04 标识编码3355"},
      {&btnFG1, "阀门关9966", "控制码04 标识编码9966"},
      {&btnFK2, "阀门开C028", "控制码04 标识编码C028"},
      {&btnFG2, "阀门关C028", "控制码04 标识编码C028"},
      {&BitOpenZJ0C645, "645开启节点", "控制码04 标识编码C03B"},
      {&BitCloseZJ0C645, "645关闭节点", "控制码04 标识编码C03A"},
      {&btnDa, "+", ""},
      {&btnSa, "+", ""},
      {&Button1, "+", ""},
      {&btnBroad645_1, "广播1", "地址输入999999999999"},
      {&btnBroad645_2, "广播2", "地址输入AAAAAAAAAAAA"},
  };
  for (const Face& face : faces) {
    face.button->setCaption(face.caption);
    face.button->setHint(face.hint);
  }
}

}  // namespace velmora
