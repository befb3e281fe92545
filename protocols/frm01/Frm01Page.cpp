#include "protocols/frm01/Frm01Page.h"

#include "model/FrmMain.h"
#include "protocols/frm01/Frm01Commands.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/frm01/Frm01Decoder.h"

namespace velmora {

ProtocolPage frm01Page(TFrmMain& f) {
  Frm01Controls& c = f.addPageControls<Frm01Controls>();
  using Command = void (*)(TFrmMain&, Control*);
  auto wire = [&f](Control& control, Command command) {
    control.onClick = [&f, command](Control* sender) { command(f, sender); };
  };
  wire(c.btnKLMddz, btnKLMddzClick);
  wire(c.btnKLMdsj, btnKLMdsjClick);
  wire(c.btnKLMsdz, btnKLMsdzClick);
  wire(c.btnKLMadd, btnKLMaddClick);
  wire(c.btnKLMgdz, btnKLMgdzClick);
  wire(c.btnKLMkf, btnKLMkfClick);
  wire(c.btnKLMgf, btnKLMgfClick);
  wire(c.btnKLMsbj, btnKLMsbjClick);

  ProtocolPage page;
  page.tab = 3;
  page.protocol = kFrm01;
  page.page = &f.tsKLM;
  page.statusLabel = &f.lblKLMtxzt;
  page.counts = &f.state.Frm01Counts;
  page.countsName = "Frm01Counts";
  page.countLabel = &f.lblCountklm;
  page.addressBox = &f.edtKLMbdz;
  page.tickCommand = [&c] {
    if (c.btnKLMdsj.onClick) c.btnKLMdsj.onClick(nullptr);
  };
  page.decode = [&f] { DecodeFrm01Answer(f); };
  return page;
}

}  // namespace velmora
