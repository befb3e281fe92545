#pragma once
// The 645 page's controls: its tab, status and counter labels, the address
// box, the inputs, the answers' labels and the commands, and its counters.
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
  const Control& tab() const override { return ts645; }

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
  VELMORA_CONTROL(ts645, Page, &f.pclPage);
  VELMORA_CONTROL(lblTxzt, Label, &ts645);
  VELMORA_CONTROL(lblCount645, Label, &ts645);
  VELMORA_CONTROL(edtDz, Edit, &ts645);


  // Inputs.
  VELMORA_CONTROL(edtDs, Edit, &ts645);
  VELMORA_CONTROL(edtSbh, Edit, &ts645);
  VELMORA_CONTROL(edtOm, Edit, &ts645);
  VELMORA_CONTROL(edtNm, Edit, &ts645);
  VELMORA_CONTROL(edJAddress645, Edit, &ts645);
  VELMORA_CONTROL(rgpXy, RadioGroup, &ts645);
  VELMORA_CONTROL(rgpBtl, RadioGroup, &ts645);
  VELMORA_CONTROL(rgpFs, RadioGroup, &ts645);

  // What the answers show.
  VELMORA_CONTROL(lblY0, Label, &ts645);
  VELMORA_CONTROL(lblYxzt, Label, &ts645);
  VELMORA_CONTROL(lblFzt, Label, &ts645);
  VELMORA_CONTROL(lblYjzt, Label, &ts645);
  VELMORA_CONTROL(lblCgrcs, Label, &ts645);

  // Commands.
  VELMORA_CONTROL(btnDb, Button, &ts645);
  VELMORA_CONTROL(btnDdz, Button, &ts645);
  VELMORA_CONTROL(btnXdz, Button, &ts645);
  VELMORA_CONTROL(btnXds, Button, &ts645);
  VELMORA_CONTROL(btnDsbh, Button, &ts645);
  VELMORA_CONTROL(btnXsbh, Button, &ts645);
  VELMORA_CONTROL(btnDyxzt, Button, &ts645);
  VELMORA_CONTROL(btnDfzt, Button, &ts645);
  VELMORA_CONTROL(btnDyjzt, Button, &ts645);
  VELMORA_CONTROL(btnCgrcs, Button, &ts645);
  VELMORA_CONTROL(btnQl, Button, &ts645);
  VELMORA_CONTROL(btnMs, Button, &ts645);
  VELMORA_CONTROL(btnXbtl, Button, &ts645);
  VELMORA_CONTROL(btnFk, Button, &ts645);
  VELMORA_CONTROL(btnFg, Button, &ts645);
  VELMORA_CONTROL(btnFK1, Button, &ts645);
  VELMORA_CONTROL(btnFG1, Button, &ts645);
  VELMORA_CONTROL(btnFK2, Button, &ts645);
  VELMORA_CONTROL(btnFG2, Button, &ts645);
  VELMORA_CONTROL(BitOpenZJ0C645, Button, &ts645);
  VELMORA_CONTROL(BitCloseZJ0C645, Button, &ts645);
  VELMORA_CONTROL(btnDa, Button, &ts645);
  VELMORA_CONTROL(btnSa, Button, &ts645);
  VELMORA_CONTROL(Button1, Button, &ts645);
  VELMORA_CONTROL(btnBroad645_1, Button, &ts645);
  VELMORA_CONTROL(btnBroad645_2, Button, &ts645);

  // The password of the node commands: a setting of its own, kept in the
  // settings file (section Di01, key NodePassword645).
  std::string nodePassword = "00000000";

  CounterPair Dlt645Counts;
};

inline Dlt645Controls& dlt645Controls(const TFrmMain& f) { return f.pageControls<Dlt645Controls>(); }

}  // namespace velmora
