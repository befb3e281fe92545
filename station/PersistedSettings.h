#pragma once
// The settings that survive restarts: read at start-up, written at shut-down.
namespace velmora {

class TFrmMain;

void readSettingsAtStartup(TFrmMain& f);
void writeSettingsAtShutdown(TFrmMain& f);

}  // namespace velmora
