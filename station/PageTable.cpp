#include "model/FrmMain.h"
#include "protocols/dlt645/Dlt645Page.h"
#include "protocols/frm01/Frm01Page.h"
#include "protocols/internal/InternalPage.h"
#include "protocols/modbus/ModbusPage.h"
#include "station/Station.h"

namespace velmora {

namespace {

// A page whose protocol has no commands yet: it shows its status and
// counters and ignores what arrives.
ProtocolPage passivePage(int tab, int protocol, Control& page, Control& status, CounterPair* counts,
                         const char* countsName, Control* countLabel, Control& addressBox) {
  ProtocolPage p;
  p.tab = tab;
  p.protocol = protocol;
  p.page = &page;
  p.statusLabel = &status;
  p.counts = counts;
  p.countsName = countsName;
  p.countLabel = countLabel;
  p.addressBox = &addressBox;
  return p;
}

}  // namespace

void registerProtocolPages(TFrmMain& f) {
  RunState& s = f.state;
  f.pages.push_back(internalPage(f));
  f.pages.push_back(dlt645Page(f));
  f.pages.push_back(passivePage(2, kCjt188, f.ts188, f.lblTxzt188, &s.Cjt188Counts, "Cjt188Counts", &f.lblCount188,
                                f.edtDz188));
  f.pages.push_back(frm01Page(f));
  f.pages.push_back(modbusPage(f));
}

}  // namespace velmora
