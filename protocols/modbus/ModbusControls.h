/*
 * Declares the page's controls as members, so that constructing the class builds the whole page.
 * Each control's initialiser hands it the shared registry, its own member name as text, its kind
 * and its parent: the form's page control for the tab, the tab for the rest. Captions, defaults
 * and click handlers are added later by the constructor body and modbusPage.
 */
#pragma once
// The Modbus page's controls: its tab, status and counter labels, the
// current-address box and the commands.
#include <vector>

#include "model/FrmMain.h"

namespace velmora {

class ModbusControls : public PageControls {
 public:
  ModbusControls(TFrmMain& frm, std::vector<Control*>& registry);
  const Control& tab() const override { return tsMODBUS; }

 private:
  // Must stay above the controls: members initialise in declaration order, and the control
  // initialisers already use f and registry_.
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
#define VELMORA_PAGE_CONTROL(name, kind, parent) Control name{registry_, #name, ControlKind::kind, parent}
  VELMORA_PAGE_CONTROL(tsMODBUS, Page, &f.pclPage);
  VELMORA_PAGE_CONTROL(lblTxztMODBUS, Label, &tsMODBUS);
  VELMORA_PAGE_CONTROL(lblCountMODBUS, Label, &tsMODBUS);
  VELMORA_PAGE_CONTROL(edMODBUSAddr, Edit, &tsMODBUS);

  VELMORA_PAGE_CONTROL(rgMODBUS_Type, RadioGroup, &tsMODBUS);
  VELMORA_PAGE_CONTROL(btnDaMODBUS, Button, &tsMODBUS);
  VELMORA_PAGE_CONTROL(edMODBUSData, Edit, &tsMODBUS);
  VELMORA_PAGE_CONTROL(btnReadMODBUS, Button, &tsMODBUS);
  VELMORA_PAGE_CONTROL(btnSetupMODBUS, Button, &tsMODBUS);
  VELMORA_PAGE_CONTROL(rgpNewBaudMODBUS, RadioGroup, &tsMODBUS);
  VELMORA_PAGE_CONTROL(edMODBUSNewAddr, Edit, &tsMODBUS);
  VELMORA_PAGE_CONTROL(btnDaNewMODBUS, Button, &tsMODBUS);
  VELMORA_PAGE_CONTROL(edMODBUSDataPosition, Edit, &tsMODBUS);
  VELMORA_PAGE_CONTROL(cbMODBUSDataType, ComboBox, &tsMODBUS);
  VELMORA_PAGE_CONTROL(ckEMeterBaudrate, CheckBox, &tsMODBUS);
  VELMORA_PAGE_CONTROL(rgMODBUScrcmode, RadioGroup, &tsMODBUS);
#undef VELMORA_PAGE_CONTROL
};

inline ModbusControls& modbusControls(const TFrmMain& f) { return f.pageControls<ModbusControls>(); }

}  // namespace velmora
