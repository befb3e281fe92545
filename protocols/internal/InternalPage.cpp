#include "protocols/internal/InternalPage.h"

#include "model/FrmMain.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/internal/InternalAnnotation.h"
#include "protocols/internal/InternalCommands.h"
#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/WheelGrid.h"

namespace velmora {

void updateListModeCaptions(TFrmMain& f) {
  const bool list = f.ckAssignSelectedMeterList.checked();
  InternalControls& c = internalControls(f);
  c.btnReadMeter.setCaption(list ? "多表读表" : "读表");
  c.btnMeterTest.setCaption(list ? "多表自检" : "表自检");
}

void ckAssignSelectedMeterListClick(TFrmMain& f) { updateListModeCaptions(f); }

ProtocolPage internalPage(TFrmMain& f) {
  InternalControls& c = f.addPageControls<InternalControls>();

  f.wireClick(c.btnReadMeter, btnReadMeterClick);
  f.wireClick(c.btnMeterTest, btnMeterTestClick);
  f.wireClick(c.btnO, btnOClick);
  f.wireClick(c.btnC, btnCClick);
  f.wireClick(c.btnSetAddress, btnSetAddressClick);
  f.wireClick(c.btnSetPassword, btnSetPasswordClick);
  f.wireClick(c.btnSetValue, btnSetValueClick);
  f.wireClick(c.N1, btnModeSetupClick);
  f.wireClick(c.btnReadVersion, btnReadMemoClick);
  f.wireClick(c.itReadSoftVersion, itReadSoftVersionClick);
  f.wireClick(c.itReadExtendSoftVersion, itReadExtendSoftVersionClick);
  f.wireClick(c.itReadSoftCopyRight, itReadSoftCopyRightClick);
  f.wireClick(c.itReadHZCopyRight, itReadHZCopyRightClick);
  f.wireClick(f.btnSetBaud, btnSetBaudClick);
  f.wireClick(c.BitOpenZJ0C, BitOpenZJ0CClick);
  f.wireClick(c.BitCloseZJ0C, BitCloseZJ0CClick);
  f.wireClick(c.btnSetJAddress, btnSetJAddressClick);
  f.wireClick(f.btnOutput, btnOutputClick);
  // The check box toggles before its click handler runs.
  f.wireClick(c.ckBroadcast, ckBroadcastClick);
  f.wireClick(f.rgpFa, rgpFaClick);
  f.rgpType.onClick = [&f](Control*) { rgpTypeClick(f); };
  f.ckAssignSelectedMeterList.onClick = [&f](Control*) { ckAssignSelectedMeterListClick(f); };

  ProtocolPage page;
  page.page = &c.tsLB;
  page.statusLabel = &c.lblStatus;
  page.busyDuring = {"SendInternalFrame"};
  page.counts = &c.InternalCounts;
  page.countsName = "InternalCounts";
  page.runStateValues = {
      {"WheelCount", [&c] { return std::to_string(c.WheelCount); }},
      {"TubeCount", [&c] { return std::to_string(c.TubeCount); }},
      {"WheelCodes",
       [&c] {
         std::string codes;
         for (int code : c.WheelCodes) codes += (codes.empty() ? "" : "|") + std::to_string(code);
         return codes;
       }},
  };
  page.countLabel = &c.lblCount;
  page.countsTimeoutsOnlyWhenTallying = true;
  page.addressBox = &c.edtAddress;
  // Reading, type, status, password and the self-test's wheel codes with
  // their positions.
  page.recordedValues = {&c.lblValue, &c.lblMType, &c.lblMStatus, &c.lblPassword, &c.lblLValue,
                         &c.lblg, &c.lbls, &c.lblb, &c.lblq, &c.lblw, &c.lblsw};
  page.valveButtons = {&c.btnO, &c.btnC};
  page.textMemo = &c.Memo2;
  // The automatic tick reads or self-tests as rgLBTestMode says.
  page.tickCommand = [&f, &c] {
    Control& command = f.rgLBTestMode.itemIndex() == 1 ? c.btnMeterTest : c.btnReadMeter;
    if (command.onClick) command.onClick(nullptr);
  };
  page.decode = [&f] { DecodeInternalAnswer(f); };
  page.annotate = annotateInternalFrame;
  page.onStartup = [&f] { writeTestGridHeadings(f); };
  page.onSettingsApplied = [&f] { updateListModeCaptions(f); };
  // The factory settings and the internal options of the left panel serve
  // this page only.
  page.onShown = [&f] {
    for (Control* option : {&f.btnSetBaud, &f.rgpLen, &f.rgpFa, &f.rgpJK}) option->setEnabled(true);
  };
  // Switching automatic mode on clears this page's counter label at once;
  // the other pages' labels keep their text until their next result.
  page.onAutomaticOn = [&c] { c.lblCount.setCaption("0/0"); };
  return page;
}

}  // namespace velmora
