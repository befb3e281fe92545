#pragma once
// The internal page's controls: its tab, status and counter labels, the
// address, password and reading boxes, the commands, the text memo, the
// self-test grid and its code labels, and the page's counters.
#include <array>
#include <vector>

#include "model/FrmMain.h"

namespace velmora {

class InternalControls : public PageControls {
 public:
  // Design values: captions, limits and first values.
  InternalControls(TFrmMain& f, std::vector<Control*>& registry);
  const Control& tab() const override { return tsLB; }

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
  VELMORA_CONTROL(tsLB, Page, &f.pclPage);
  VELMORA_CONTROL(lblStatus, Label, &tsLB);
  VELMORA_CONTROL(lblCount, Label, &tsLB);
  VELMORA_CONTROL(edtAddress, Edit, &tsLB);
  VELMORA_CONTROL(ckBroadcast, CheckBox, &tsLB);
  VELMORA_CONTROL(edtPassword, Edit, &tsLB);
  VELMORA_CONTROL(edtValue, Edit, &tsLB);
  VELMORA_CONTROL(edJAddress, Edit, &tsLB);
  VELMORA_CONTROL(lblValue, Label, &tsLB);
  VELMORA_CONTROL(lblMType, Label, &tsLB);
  VELMORA_CONTROL(lblMStatus, Label, &tsLB);
  VELMORA_CONTROL(lblPassword, Label, &tsLB);
  VELMORA_CONTROL(lblLValue, Label, &tsLB);
  VELMORA_CONTROL(btnReadMeter, Button, &tsLB);
  VELMORA_CONTROL(btnMeterTest, Button, &tsLB);
  VELMORA_CONTROL(btnO, Button, &tsLB);
  VELMORA_CONTROL(btnC, Button, &tsLB);
  VELMORA_CONTROL(btnSetAddress, Button, &tsLB);
  VELMORA_CONTROL(btnSetPassword, Button, &tsLB);
  VELMORA_CONTROL(btnSetValue, Button, &tsLB);
  VELMORA_CONTROL(btnReadVersion, Button, &tsLB);
  VELMORA_CONTROL(BitOpenZJ0C, Button, &tsLB);
  VELMORA_CONTROL(BitCloseZJ0C, Button, &tsLB);
  VELMORA_CONTROL(btnSetJAddress, Button, &tsLB);
  VELMORA_CONTROL(Memo2, Memo, &tsLB);
  VELMORA_CONTROL(PopupMenu2, MenuItem, &Memo2);
  VELMORA_CONTROL(itReadSoftVersion, MenuItem, &PopupMenu2);
  VELMORA_CONTROL(itReadExtendSoftVersion, MenuItem, &PopupMenu2);
  VELMORA_CONTROL(N4, MenuItem, &PopupMenu2);
  VELMORA_CONTROL(itReadSoftCopyRight, MenuItem, &PopupMenu2);
  VELMORA_CONTROL(itReadHZCopyRight, MenuItem, &PopupMenu2);
  VELMORA_CONTROL(PopupMenu1, MenuItem, &tsLB);
  VELMORA_CONTROL(N1, MenuItem, &PopupMenu1);
  VELMORA_CONTROL(gdTest, Grid, &tsLB);
  VELMORA_CONTROL(lbCode, Label, &tsLB);
  VELMORA_CONTROL(lblg, Label, &tsLB);
  VELMORA_CONTROL(lbls, Label, &tsLB);
  VELMORA_CONTROL(lblb, Label, &tsLB);
  VELMORA_CONTROL(lblq, Label, &tsLB);
  VELMORA_CONTROL(lblw, Label, &tsLB);
  VELMORA_CONTROL(lblsw, Label, &tsLB);

  CounterPair InternalCounts;
  // The digit-wheel model of the meter type chosen on the mode page, and
  // the codes of the last self-test.
  int WheelCount = 4;
  int TubeCount = 5;
  std::array<int, 6> WheelCodes{};
};

inline InternalControls& internalControls(const TFrmMain& f) { return f.pageControls<InternalControls>(); }

}  // namespace velmora
