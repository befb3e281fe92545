#include "model/FrmMain.h"
#include "protocols/cjt188/Cjt188Page.h"
#include "protocols/dlt645/Dlt645Page.h"
#include "protocols/frm01/Frm01Page.h"
#include "protocols/internal/InternalPage.h"
#include "protocols/modbus/ModbusPage.h"
#include "station/Station.h"

namespace velmora {

void registerProtocolPages(TFrmMain& f) {
  f.pages.push_back(internalPage(f));
  f.pages.push_back(dlt645Page(f));
  f.pages.push_back(cjt188Page(f));
  f.pages.push_back(frm01Page(f));
  f.pages.push_back(modbusPage(f));
}

}  // namespace velmora
