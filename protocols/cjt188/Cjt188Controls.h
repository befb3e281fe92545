#pragma once
// The 188 page's own controls. Its status label, counter label and address
// box stay with the window, where the send routines and the engine name them.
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

 private:
  // Bound before the controls below, which name them.
  std::vector<Control*>& registry_;
  TFrmMain& f_;

 public:
  // Inputs.
  VELMORA_PAGE_CONTROL(rgpMType, RadioGroup, &f_.ts188);
  VELMORA_PAGE_CONTROL(rg188type, RadioGroup, &f_.ts188);
  VELMORA_PAGE_CONTROL(edtDs188, Edit, &f_.ts188);
  VELMORA_PAGE_CONTROL(ckPasswordMode, CheckBox, &f_.ts188);
  VELMORA_PAGE_CONTROL(edPassword188, Edit, &f_.ts188);
  VELMORA_PAGE_CONTROL(ckShowExtend188Data, CheckBox, &f_.ts188);

  // Commands.
  VELMORA_PAGE_CONTROL(btnDD188, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnXd188, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnDs188, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnXs188, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnFk188, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnFg188, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnFk188JD, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnFg188JD, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnSetupDateTime188, Button, &f_.ts188);
  VELMORA_PAGE_CONTROL(btnA188, Button, &f_.ts188);

  // What the answers show.
  VELMORA_PAGE_CONTROL(lblMType188, Label, &f_.ts188);
  VELMORA_PAGE_CONTROL(lblDs188, Label, &f_.ts188);
  VELMORA_PAGE_CONTROL(lblDi01, Label, &f_.ts188);
  VELMORA_PAGE_CONTROL(lblSer, Label, &f_.ts188);
  VELMORA_PAGE_CONTROL(lblS0, Label, &f_.ts188);
  VELMORA_PAGE_CONTROL(lblS1, Label, &f_.ts188);

  // The extended panel.
  VELMORA_PAGE_CONTROL(pnl188ExtendData, Panel, &f_.ts188);
  VELMORA_PAGE_CONTROL(lblMotorState188, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblBatteryState188, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblMagneticState188, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblDs188Cur, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblDs188Dong, Label, &pnl188ExtendData);
  VELMORA_PAGE_CONTROL(lblDateTime188, Label, &pnl188ExtendData);
};

#undef VELMORA_PAGE_CONTROL

}  // namespace velmora
