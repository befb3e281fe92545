#pragma once
// The FRM01 page's own controls. Its status label, counter label and meter
// address box stay in the window, where the shared parts of the station
// name them.
#include <vector>

#include "model/FrmMain.h"

namespace velmora {

#ifndef VELMORA_CONTROL
#define VELMORA_CONTROL(name, kind, parent) Control name{registry_, #name, ControlKind::kind, parent}
#define VELMORA_FRM01_CONTROL_MACRO
#endif

class Frm01Controls : public PageControls {
 public:
  Frm01Controls(TFrmMain& frm, std::vector<Control*>& registry);

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
  VELMORA_CONTROL(edtKLMxdz, Edit, &f.tsKLM);
  VELMORA_CONTROL(lblKLMds, Label, &f.tsKLM);
  VELMORA_CONTROL(lblKLMzt, Label, &f.tsKLM);
  VELMORA_CONTROL(btnKLMddz, Button, &f.tsKLM);
  VELMORA_CONTROL(btnKLMdsj, Button, &f.tsKLM);
  VELMORA_CONTROL(btnKLMsdz, Button, &f.tsKLM);
  VELMORA_CONTROL(btnKLMadd, Button, &f.tsKLM);
  // Commands of the meters that the page offers beside the address commands.
  VELMORA_CONTROL(btnKLMgdz, Button, &f.tsKLM);
  VELMORA_CONTROL(btnKLMkf, Button, &f.tsKLM);
  VELMORA_CONTROL(btnKLMgf, Button, &f.tsKLM);
  VELMORA_CONTROL(btnKLMsbj, Button, &f.tsKLM);
};

#ifdef VELMORA_FRM01_CONTROL_MACRO
#undef VELMORA_CONTROL
#undef VELMORA_FRM01_CONTROL_MACRO
#endif

}  // namespace velmora
