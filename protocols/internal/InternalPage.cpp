#include "protocols/internal/InternalPage.h"

#include "model/FrmMain.h"
#include "protocols/internal/InternalCommands.h"
#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/WheelGrid.h"

namespace velmora {

ProtocolPage internalPage(TFrmMain& f) {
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

  ProtocolPage page;
  page.tab = 0;
  page.protocol = kInternal;
  page.page = &f.tsLB;
  page.statusLabel = &f.lblStatus;
  page.counts = &f.state.InternalCounts;
  page.countsName = "InternalCounts";
  page.countLabel = &f.lblCount;
  page.countsTimeoutsOnlyWhenTallying = true;
  page.addressBox = &f.edtAddress;
  // The automatic tick reads or self-tests as rgLBTestMode says.
  page.tickCommand = [&f] {
    Control& command = f.rgLBTestMode.itemIndex() == 1 ? f.btnMeterTest : f.btnReadMeter;
    if (command.onClick) command.onClick(nullptr);
  };
  page.decode = [&f] { DecodeInternalAnswer(f); };
  return page;
}

}  // namespace velmora
