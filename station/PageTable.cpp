#include "model/FrmMain.h"
#include "protocols/cjt188/Cjt188Page.h"
#include "protocols/dlt645/Dlt645Page.h"
#include "protocols/frm01/Frm01Page.h"
#include "protocols/internal/InternalPage.h"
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
  f.pages.push_back(cjt188Page(f));
  f.pages.push_back(frm01Page(f));
  f.pages.push_back(passivePage(4, kModbus, f.tsMODBUS, f.lblTxztMODBUS, nullptr, "", nullptr, f.edMODBUSAddr));
  StoredSetting baud{"Comm", "rgpNewBaudMODBUS", StoredSetting::Kind::RadioIndex, &f.rgpNewBaudMODBUS, nullptr, "3"};
  baud.writeWhenMissing = false;
  baud.readAfter = "Baudrate";
  baud.writeAfter = "rgLBTestMode";
  f.pages.back().settings.push_back(baud);
}

}  // namespace velmora
