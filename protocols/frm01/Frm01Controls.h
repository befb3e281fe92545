#pragma once
// The FRM01 page's controls: its tab, status and counter labels, the meter
// address box, the commands and its counters.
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
  const Control& tab() const override { return tsKLM; }

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
  VELMORA_CONTROL(tsKLM, Page, &f.pclPage);
  VELMORA_CONTROL(lblKLMtxzt, Label, &tsKLM);
  VELMORA_CONTROL(lblCountklm, Label, &tsKLM);
  VELMORA_CONTROL(edtKLMbdz, Edit, &tsKLM);

  VELMORA_CONTROL(edtKLMxdz, Edit, &tsKLM);
  VELMORA_CONTROL(lblKLMds, Label, &tsKLM);
  VELMORA_CONTROL(lblKLMzt, Label, &tsKLM);
  VELMORA_CONTROL(btnKLMddz, Button, &tsKLM);
  VELMORA_CONTROL(btnKLMdsj, Button, &tsKLM);
  VELMORA_CONTROL(btnKLMsdz, Button, &tsKLM);
  VELMORA_CONTROL(btnKLMadd, Button, &tsKLM);
  // Commands of the meters that the page offers beside the address commands.
  VELMORA_CONTROL(btnKLMgdz, Button, &tsKLM);
  VELMORA_CONTROL(btnKLMkf, Button, &tsKLM);
  VELMORA_CONTROL(btnKLMgf, Button, &tsKLM);
  VELMORA_CONTROL(btnKLMsbj, Button, &tsKLM);

  CounterPair Frm01Counts;
};

inline Frm01Controls& frm01Controls(const TFrmMain& f) { return f.pageControls<Frm01Controls>(); }

#ifdef VELMORA_FRM01_CONTROL_MACRO
#undef VELMORA_CONTROL
#undef VELMORA_FRM01_CONTROL_MACRO
#endif

}  // namespace velmora
