/*
 * Gives the FRM01 page's controls their starting texts, limits and colours.
 */
#include "protocols/frm01/Frm01Controls.h"

namespace velmora {

// f and registry_ must stay declared ahead of the controls, whose member initializers use both.
Frm01Controls::Frm01Controls(TFrmMain& frm, std::vector<Control*>& registry) : f(frm), registry_(registry) {
  tsKLM.setCaption("FRM01协议 ");
  styleStatusLabel(lblKLMtxzt);
  styleCounterLabel(lblCountklm);
  edtKLMbdz.setMaxLength(4);
  edtKLMbdz.setText("0000");
  // The decoder fills this box from an answer's address; until then commands address 0000.
  edtKLMbdz.setReadOnly(true);
  edtKLMxdz.setMaxLength(4);
  edtKLMxdz.setText("0000");
  for (Control* value : {&lblKLMds, &lblKLMzt}) value->setBg(colors::MoneyGreen);
  btnKLMddz.setCaption("读表地址");
  btnKLMdsj.setCaption("读表数据");
  btnKLMsdz.setCaption("设表地址");
  btnKLMadd.setCaption("+");
  btnKLMgdz.setCaption("改表地址");
  btnKLMgdz.setHint("把表地址改为新地址");
  btnKLMkf.setCaption("阀门打开");
  btnKLMgf.setCaption("阀门关闭");
  btnKLMsbj.setCaption("设置报警");
}

}  // namespace velmora
