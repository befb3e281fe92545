#pragma once
// The 645 page's own controls. Its status label, counter label and address
// box stay with the window, which other pages' routines and the engine name.
#include <cstdint>
#include <string>
#include <vector>

#include "model/FrmMain.h"
#include "platform/Bytes.h"

namespace velmora {

class Dlt645Controls : public PageControls {
 public:
  // Design values: captions, hints, items, defaults and lengths.
  Dlt645Controls(TFrmMain& f, std::vector<Control*>& registry_);

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:

  // Inputs.
  VELMORA_CONTROL(edtDs, Edit, &f.ts645);
  VELMORA_CONTROL(edtSbh, Edit, &f.ts645);
  VELMORA_CONTROL(edtOm, Edit, &f.ts645);
  VELMORA_CONTROL(edtNm, Edit, &f.ts645);
  VELMORA_CONTROL(edJAddress645, Edit, &f.ts645);
  VELMORA_CONTROL(rgpXy, RadioGroup, &f.ts645);
  VELMORA_CONTROL(rgpBtl, RadioGroup, &f.ts645);
  VELMORA_CONTROL(rgpFs, RadioGroup, &f.ts645);

  // What the answers show.
  VELMORA_CONTROL(lblY0, Label, &f.ts645);
  VELMORA_CONTROL(lblYxzt, Label, &f.ts645);
  VELMORA_CONTROL(lblFzt, Label, &f.ts645);
  VELMORA_CONTROL(lblYjzt, Label, &f.ts645);
  VELMORA_CONTROL(lblCgrcs, Label, &f.ts645);

  // Commands.
  VELMORA_CONTROL(btnDb, Button, &f.ts645);
  VELMORA_CONTROL(btnDdz, Button, &f.ts645);
  VELMORA_CONTROL(btnXdz, Button, &f.ts645);
  VELMORA_CONTROL(btnXds, Button, &f.ts645);
  VELMORA_CONTROL(btnDsbh, Button, &f.ts645);
  VELMORA_CONTROL(btnXsbh, Button, &f.ts645);
  VELMORA_CONTROL(btnDyxzt, Button, &f.ts645);
  VELMORA_CONTROL(btnDfzt, Button, &f.ts645);
  VELMORA_CONTROL(btnDyjzt, Button, &f.ts645);
  VELMORA_CONTROL(btnCgrcs, Button, &f.ts645);
  VELMORA_CONTROL(btnQl, Button, &f.ts645);
  VELMORA_CONTROL(btnMs, Button, &f.ts645);
  VELMORA_CONTROL(btnXbtl, Button, &f.ts645);
  VELMORA_CONTROL(btnFk, Button, &f.ts645);
  VELMORA_CONTROL(btnFg, Button, &f.ts645);
  VELMORA_CONTROL(btnFK1, Button, &f.ts645);
  VELMORA_CONTROL(btnFG1, Button, &f.ts645);
  VELMORA_CONTROL(btnFK2, Button, &f.ts645);
  VELMORA_CONTROL(btnFG2, Button, &f.ts645);
  VELMORA_CONTROL(BitOpenZJ0C645, Button, &f.ts645);
  VELMORA_CONTROL(BitCloseZJ0C645, Button, &f.ts645);
  VELMORA_CONTROL(btnDa, Button, &f.ts645);
  VELMORA_CONTROL(btnSa, Button, &f.ts645);
  VELMORA_CONTROL(Button1, Button, &f.ts645);
  VELMORA_CONTROL(btnBroad645_1, Button, &f.ts645);
  VELMORA_CONTROL(btnBroad645_2, Button, &f.ts645);

  // The password of the node commands: a setting of its own, kept in the
  // settings file (section Di01, key NodePassword645).
  std::string nodePassword = "00000000";
};

}  // namespace velmora
