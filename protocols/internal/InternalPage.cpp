#include "protocols/internal/InternalPage.h"

#include "app/FrmMain.h"
#include "protocols/internal/InternalCommands.h"
#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/WheelGrid.h"

namespace velmora {

void installInternalPage(TFrmMain& f) {
  using Command = void (*)(TFrmMain&, Control*);
  auto wire = [&f](Control& c, Command command) { c.onClick = [&f, command](Control* sender) { command(f, sender); }; };

  wire(f.btnReadMeter, btnReadMeterClick);
  wire(f.btnMeterTest, btnMeterTestClick);
  wire(f.btnO, btnOClick);
  wire(f.btnC, btnCClick);
  wire(f.btnSetAddress, btnSetAddressClick);
  wire(f.btnSetPassword, btnSetPasswordClick);
  wire(f.btnSetValue, btnSetValueClick);
  wire(f.N1, btnModeSetupClick);
  wire(f.btnReadVersion, btnReadMemoClick);
  wire(f.itReadSoftVersion, itReadSoftVersionClick);
  wire(f.itReadExtendSoftVersion, itReadExtendSoftVersionClick);
  wire(f.itReadSoftCopyRight, itReadSoftCopyRightClick);
  wire(f.itReadHZCopyRight, itReadHZCopyRightClick);
  wire(f.btnSetBaud, btnSetBaudClick);
  wire(f.BitOpenZJ0C, BitOpenZJ0CClick);
  wire(f.BitCloseZJ0C, BitCloseZJ0CClick);
  wire(f.btnSetJAddress, btnSetJAddressClick);
  wire(f.btnOutput, btnOutputClick);
  // The check box toggles before its click handler runs.
  wire(f.ckBroadcast, ckBroadcastClick);
  wire(f.rgpFa, rgpFaClick);
  f.rgpType.onClick = [&f](Control*) { rgpTypeClick(f); };

  f.decoders[kInternal] = [](TFrmMain& frm) { DecodeInternalAnswer(frm); };
}

}  // namespace velmora
