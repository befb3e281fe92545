#include "protocols/frm01/Frm01Page.h"

#include "model/FrmMain.h"
#include "protocols/frm01/Frm01Annotation.h"
#include "protocols/frm01/Frm01Commands.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/frm01/Frm01Decoder.h"

namespace velmora {

ProtocolPage frm01Page(TFrmMain& f) {
  Frm01Controls& c = f.addPageControls<Frm01Controls>();
  f.wireClick(c.btnKLMddz, btnKLMddzClick);
  f.wireClick(c.btnKLMdsj, btnKLMdsjClick);
  f.wireClick(c.btnKLMsdz, btnKLMsdzClick);
  f.wireClick(c.btnKLMadd, btnKLMaddClick);
  f.wireClick(c.btnKLMgdz, btnKLMgdzClick);
  f.wireClick(c.btnKLMkf, btnKLMkfClick);
  f.wireClick(c.btnKLMgf, btnKLMgfClick);
  f.wireClick(c.btnKLMsbj, btnKLMsbjClick);

  ProtocolPage page;
  page.page = &c.tsKLM;
  page.statusLabel = &c.lblKLMtxzt;
  page.busyDuring = {"Send645Frame", "SendFrm01Frame"};
  // Its label follows the lead page's exchanges too.
  page.busyDuringLeadsRoutines = true;
  page.counts = &c.Frm01Counts;
  page.countsName = "Frm01Counts";
  page.countLabel = &c.lblCountklm;
  page.addressBox = &c.edtKLMbdz;
  page.recordedValues = {&c.lblKLMds};
  page.tickCommand = [&c] {
    if (c.btnKLMdsj.onClick) c.btnKLMdsj.onClick(nullptr);
  };
  page.decode = [&f] { DecodeFrm01Answer(f); };
  page.annotate = annotateFrm01Frame;
  return page;
}

}  // namespace velmora
