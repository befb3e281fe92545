#include "model/FrmMain.h"
#include "protocols/cjt188/Cjt188Page.h"
#include "protocols/dlt645/Dlt645Page.h"
#include "protocols/frm01/Frm01Page.h"
#include "protocols/internal/InternalPage.h"
#include "protocols/mbus/MbusPage.h"
#include "protocols/modbus/ModbusPage.h"
#include "station/Station.h"

namespace velmora {

void registerProtocolPages(TFrmMain& f) {
  f.addPage(internalPage(f));
  f.addPage(dlt645Page(f));
  f.addPage(cjt188Page(f));
  f.addPage(frm01Page(f));
  f.addPage(modbusPage(f));
  f.addPage(mbusPage(f));
}

}  // namespace velmora
