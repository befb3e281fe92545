#pragma once
// The whole station on virtual time: window model, scripted port, recorded
// boxes, fixed clock, in-memory files and stores.
#include <functional>
#include <memory>
#include <stdexcept>

#include "model/FrmMain.h"
#include "station/Station.h"
#include "tests/support/Doubles.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualLoop.h"

namespace velmora::test {

// Puts a decoder of the test's own in place of a page's.
inline void setDecoder(TFrmMain& f, int protocol, std::function<void(TFrmMain&)> decoder) {
  ProtocolPage* page = f.pageForProtocol(protocol);
  if (!page) throw std::logic_error("no page for this protocol");
  page->decode = [&f, decoder = std::move(decoder)] {
    if (decoder) decoder(f);
  };
}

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
  Station() : frm(makeStation(platform)) {}
  TFrmMain& f() { return *frm; }
  // Start-up as the window is shown.
  void show() { frm->FormShow(); }
  std::unique_ptr<TFrmMain> frm;
};

}  // namespace velmora::test
