/*
 * Both settings hooks have empty bodies, so calling them changes nothing.
 */
#include "store/PersistedSettings.h"

#include "app/FrmMain.h"

namespace velmora {

void readSettingsAtStartup(TFrmMain&) {}
void writeSettingsAtShutdown(TFrmMain&) {}

}  // namespace velmora
