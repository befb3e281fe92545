#pragma once
// The Modbus page's own controls. Its status label, counter label and the
// current-address box stay with the window, which the shell reads.
#include <vector>

#include "model/FrmMain.h"

namespace velmora {

class ModbusControls : public PageControls {
 public:
  ModbusControls(TFrmMain& frm, std::vector<Control*>& registry);

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
#define VELMORA_PAGE_CONTROL(name, kind, parent) Control name{registry_, #name, ControlKind::kind, parent}
  VELMORA_PAGE_CONTROL(rgMODBUS_Type, RadioGroup, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(btnDaMODBUS, Button, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(edMODBUSData, Edit, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(btnReadMODBUS, Button, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(btnSetupMODBUS, Button, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(rgpNewBaudMODBUS, RadioGroup, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(edMODBUSNewAddr, Edit, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(btnDaNewMODBUS, Button, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(edMODBUSDataPosition, Edit, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(cbMODBUSDataType, ComboBox, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(ckEMeterBaudrate, CheckBox, &f.tsMODBUS);
  VELMORA_PAGE_CONTROL(rgMODBUScrcmode, RadioGroup, &f.tsMODBUS);
#undef VELMORA_PAGE_CONTROL
};

}  // namespace velmora
