#pragma once
// The 188 page's controls: its tab, status and counter labels, the address
// box, the inputs, the commands, the answers' labels and its counters.
#include <string>
#include <vector>

#include "model/FrmMain.h"

namespace velmora {

// The key the cipher box starts with, unless the settings file names another
// (section "Cjt188", key "DefaultKey", never written by the station).
inline constexpr const char* kCjt188DefaultKey = "5A3C5A3C5A3C5A3C";

#define VELMORA_PAGE_CONTROL(name, kind, parent) Control name{registry_, #name, ControlKind::kind, parent}

class Cjt188Controls : public PageControls {
 public:
  Cjt188Controls(TFrmMain& f, std::vector<Control*>& registry);
  const Control& tab() const override { return ts188; }

 private:
  // Bound before the controls below, which name them.
  std::vector<Control*>& registry_;
  TFrmMain& f_;

 public:
  VELMORA_PAGE_CONTROL(ts188, Page, &f_.pclPage);
  VELMORA_PAGE_CONTROL(lblTxzt188, Label, &ts188);
  VELMORA_PAGE_CONTROL(lblCount188, Label, &ts188);
  VELMORA_PAGE_CONTROL(edtDz188, Edit, &ts188);

  // Inputs.
  VELMORA_PAGE_CONTROL(rgpMType, RadioGroup, &ts188);
  VELMORA_PAGE_CONTROL(rg188type, RadioGroup, &ts188);
  VELMORA_PAGE_CONTROL(edtDs188, Edit, &ts188);
  VELMORA_PAGE_CONTROL(ckPasswordMode, CheckBox, &ts188);
  VELMORA_PAGE_CONTROL(edPassword188, Edit, &ts188);
  VELMORA_PAGE_CONTROL(ckShowExtend188Data, CheckBox, &ts188);

  // Commands.
  VELMORA_PAGE_CONTROL(btnDD188, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnXd188, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnDs188, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnXs188, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnFk188, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnFg188, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnFk188JD, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnFg188JD, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnSetupDateTime188, Button, &ts188);
  VELMORA_PAGE_CONTROL(btnA188, Button, &ts188);

  // What the answers show.
  VELMORA_PAGE_CONTROL(lblMType188, Label, &ts188);
  VELMORA_PAGE_CONTROL(lblDs188, Label, &ts188);
  VELMORA_PAGE_CONTROL(lblDi01, Label, &ts188);
  VELMORA_PAGE_CONTROL(lblSer, Label, &ts188);
  VELMORA_PAGE_CONTROL(lblS0, Label, &ts188);
  VELMORA_PAGE_CONTROL(lblS1, Label, &ts188);

  // The extended panel.
  VELMORA_PAGE_CONTROL(pnl188ExtendData, Panel, &ts188);
  VELMORA_PAGE_CONTROL(lblMotorState188, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblBatteryState188, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblMagneticState188, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblDs188Cur, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblDs188Dong, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblDateTime188, Label, &pnl188ExtendData);

  CounterPair Cjt188Counts;
};

inline Cjt188Controls& cjt188Controls(const TFrmMain& f) { return f.pageControls<Cjt188Controls>(); }

#undef VELMORA_PAGE_CONTROL

}  // namespace velmora
