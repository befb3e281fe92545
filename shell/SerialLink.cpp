/*
 * Prepares the serial port at start-up: the list is filled first, then an item selected, then the
 * port opened, because openPortAtStartup takes the name from the box's current text.
 */
#include "shell/SerialLink.h"

#include <exception>

#include "app/FrmMain.h"

namespace velmora {

void installSerialLink(TFrmMain&) {}

void fillPortListAtStartup(TFrmMain& f) {
  try {
    f.cbCommPort.setItems(f.KorvRS232.listPorts());
  } catch (const std::exception&) {
  }
}

void applyStoredPortIndex(TFrmMain& f, int storedIndex) {
  // A stored -1 selects the first port, or stays -1 when the list is empty.
  if (storedIndex == -1 && !f.cbCommPort.items().empty()) storedIndex = 0;
  f.cbCommPort.setItemIndex(storedIndex);
}

void openPortAtStartup(TFrmMain& f) {
  const std::string name = f.cbCommPort.text();
  try {
    f.KorvRS232.setPort(name);
    // The port name is already set for a later opening.
    if (f.ckOpenCommportOnlyWhenTelecomm.checked()) return;
    f.KorvRS232.setConnected(true);
    f.lblStatus.setCaption("打开串口" + name + "成功");
  } catch (const std::exception&) {
    f.lblStatus.setCaption("打开串口" + name + "失败");
  }
}

void applyProtocolFraming(TFrmMain& f) {
  f.KorvRS232.setStopBits(2);
  f.KorvRS232.setParity(Parity::None);
  f.KorvRS232.setParityCheck(false);
}

}  // namespace velmora
