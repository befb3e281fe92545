#include "protocols/dlt645/Dlt645Page.h"

#include "engine/SerialLink.h"
#include "model/FrmMain.h"
#include "protocols/common/SharedHandlers.h"
#include "protocols/dlt645/Dlt645Annotation.h"
#include "protocols/dlt645/Dlt645Commands.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/dlt645/Dlt645Decoder.h"

namespace velmora {

ProtocolPage dlt645Page(TFrmMain& f) {
  Dlt645Controls& p = f.addPageControls<Dlt645Controls>();

  f.wireClick(p.btnDb, btnDbClick);
  f.wireClick(p.btnDdz, btnDdzClick);
  f.wireClick(p.btnXdz, btnXdzClick);
  f.wireClick(p.btnXds, btnXdsClick);
  f.wireClick(p.btnDsbh, btnDsbhClick);
  f.wireClick(p.btnXsbh, btnXsbhClick);
  f.wireClick(p.btnDyxzt, btnDyxztClick);
  f.wireClick(p.btnDfzt, btnDfztClick);
  f.wireClick(p.btnDyjzt, btnDyjztClick);
  f.wireClick(p.btnCgrcs, btnCgrcsClick);
  f.wireClick(p.btnQl, btnQlClick);
  f.wireClick(p.btnMs, btnMsClick);
  f.wireClick(p.btnXbtl, btnXbtlClick);
  f.wireClick(p.btnFk, btnFkClick);
  f.wireClick(p.btnFg, btnFgClick);
  f.wireClick(p.btnFK1, btnFK1Click);
  f.wireClick(p.btnFG1, btnFG1Click);
  f.wireClick(p.btnFK2, btnFK2Click);
  f.wireClick(p.btnFG2, btnFG2Click);
  f.wireClick(p.BitOpenZJ0C645, BitOpenZJ0C645Click);
  f.wireClick(p.BitCloseZJ0C645, BitCloseZJ0C645Click);
  f.wireClick(p.btnDa, btnDaClick);
  f.wireClick(p.btnSa, btnSaClick);
  f.wireClick(p.Button1, Button1Click);
  f.wireClick(p.btnBroad645_1, btnBroad645_1Click);
  f.wireClick(p.btnBroad645_2, btnBroad645_2Click);
  p.rgpXy.onClick = [&f](Control*) { rgpXyClick(f); };
  // The page's rate and mode groups re-apply rgpBaud's rate; a rate change
  // reads them when it is sent.
  p.rgpBtl.onClick = [&f](Control*) { rgpBaudClick(f); };
  p.rgpFs.onClick = [&f](Control*) { rgpBaudClick(f); };

  ProtocolPage page;
  page.page = &p.ts645;
  page.statusLabel = &p.lblTxzt;
  page.busyDuring = {"Send645Frame"};
  page.sharedHandlers.push_back({kReadIdentifierClick, [&f] { rgpXyClick(f); }});
  page.counts = &p.Dlt645Counts;
  page.countsName = "Dlt645Counts";
  page.countLabel = &p.lblCount645;
  page.addressBox = &p.edtDz;
  page.recordedValues = {&p.edtDs, &p.lblY0, &p.edtSbh, &p.lblYxzt, &p.lblFzt, &p.lblYjzt, &p.lblCgrcs};
  page.valveButtons = {&p.btnFk, &p.btnFg, &p.btnFK1, &p.btnFG1, &p.btnFK2, &p.btnFG2};
  page.tickCommand = [&p] {
    if (p.btnDb.onClick) p.btnDb.onClick(nullptr);
  };
  page.decode = [&f] { Decode645Answer(f); };
  page.annotate = annotate645Frame;
  // The port's parity-error option serves the 645 frame.
  page.onShown = [&f] { f.cbxEven.setEnabled(true); };

  StoredSetting identifier{"Di01", "DuDi01", StoredSetting::Kind::RadioIndex, &p.rgpXy, nullptr, "2"};
  identifier.readAfter = "Mtype";
  identifier.writeAfter = "Mtype";
  page.settings.push_back(identifier);
  // The node password has no box on the page: the operator edits it in the
  // settings file.
  page.settings.push_back(
      {"Di01", "NodePassword645", StoredSetting::Kind::Text, nullptr, &p.nodePassword, p.nodePassword});
  return page;
}

}  // namespace velmora
