#pragma once
// The whole station on virtual time: window model, scripted port, recorded
// boxes, fixed clock, in-memory files and stores.
#include <memory>

#include "app/FrmMain.h"
#include "tests/support/Doubles.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualLoop.h"

namespace velmora::test {

struct StationParts {
  VirtualLoop loop;
  ScriptedPort port{loop};
  RecordingDialogs dialogs;
  FixedClock clock;
  MemoryFileSystem files;
  MemoryIniFactory ini;
  MemoryRegistry registry;
  Platform platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"};
};

class Station : public StationParts {
 public:
  Station() : frm(std::make_unique<TFrmMain>(platform)) {}
  TFrmMain& f() { return *frm; }
  // Start-up as the window is shown.
  void show() { frm->FormShow(); }
  std::unique_ptr<TFrmMain> frm;
};

}  // namespace velmora::test
