#include "protocols/cjt188/Cjt188Page.h"

#include "model/FrmMain.h"
#include "protocols/common/SharedHandlers.h"
#include "protocols/cjt188/Cjt188Annotation.h"
#include "protocols/cjt188/Cjt188Commands.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/cjt188/Cjt188Decoder.h"

namespace velmora {

ProtocolPage cjt188Page(TFrmMain& f) {
  Cjt188Controls& c = f.addPageControls<Cjt188Controls>();
  f.wireClick(c.btnDD188, btnDD188Click);
  f.wireClick(c.btnXd188, btnXd188Click);
  f.wireClick(c.btnDs188, btnDs188Click);
  f.wireClick(c.btnXs188, btnXs188Click);
  f.wireClick(c.btnFk188, btnFk188Click);
  f.wireClick(c.btnFg188, btnFg188Click);
  f.wireClick(c.btnFk188JD, btnFk188JDClick);
  f.wireClick(c.btnFg188JD, btnFg188JDClick);
  f.wireClick(c.btnSetupDateTime188, btnSetupDateTime188Click);
  f.wireClick(c.btnA188, btnA188Click);
  // Both groups run the click handler of the 645 page's read-identifier
  // group, which that page lends and which only concerns that page; the
  // requests here read the selections when they are built.
  const auto readIdentifierClick = [&f](Control*) { f.runSharedHandler(kReadIdentifierClick); };
  c.rgpMType.onClick = readIdentifierClick;
  c.rg188type.onClick = readIdentifierClick;
  // The check box toggles before its click handler runs.
  f.wireClick(c.ckShowExtend188Data, ckShowExtend188DataClick);

  ProtocolPage page;
  page.page = &c.ts188;
  page.statusLabel = &c.lblTxzt188;
  page.busyDuring = {"Send645Frame"};
  page.counts = &c.Cjt188Counts;
  page.countsName = "Cjt188Counts";
  page.countLabel = &c.lblCount188;
  page.addressBox = &c.edtDz188;
  page.recordedValues = {&c.lblDs188,           &c.lblDs188Cur,      &c.lblDs188Dong,       &c.lblMType188,
                         &c.lblDateTime188,     &c.lblSer,           &c.lblBatteryState188, &c.lblMotorState188,
                         &c.lblMagneticState188, &c.lblS0,           &c.lblS1,              &c.lblDi01};
  page.valveButtons = {&c.btnFk188, &c.btnFg188, &c.btnFk188JD, &c.btnFg188JD};
  page.tickCommand = [&c] {
    if (c.btnDs188.onClick) c.btnDs188.onClick(nullptr);
  };
  page.decode = [&f] { Decode188Answer(f); };
  page.annotate = annotate188Frame;
  // The 188 frame is the 645 one: the port's parity-error option serves it.
  page.onShown = [&f] { f.cbxEven.setEnabled(true); };
  // A site may set another default key in the file; the typed key is never saved.
  StoredSetting key{"Cjt188", "DefaultKey", StoredSetting::Kind::Text, &c.edPassword188, nullptr, kCjt188DefaultKey};
  key.writeWhenMissing = false;
  key.writeAtShutdown = false;
  key.onlyWhenPresent = true;
  page.settings.push_back(key);
  return page;
}

}  // namespace velmora
