#include "model/FrmMain.h"
#include "station/PageEntries.h"
#include "station/Station.h"

namespace velmora {

// One line per page, in the order of its tab.
void registerProtocolPages(TFrmMain& f) {
  f.addPage(internalPage(f));
  f.addPage(dlt645Page(f));
  f.addPage(cjt188Page(f));
  f.addPage(frm01Page(f));
  f.addPage(modbusPage(f));
  f.addPage(mbusPage(f));
}

}  // namespace velmora
