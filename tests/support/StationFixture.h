#pragma once
// The whole station on virtual time: window model over a port double,
// recorded boxes, fixed clock, in-memory files and stores.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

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

// The tab of a page by its page control's name (a protocol page, the mode
// page, the monitor): tests choose pages by name, so a page registered
// later moves no test's page.
inline int tabNamed(const TFrmMain& f, const std::string& page) {
  const Control* tab = f.find(page);
  const int index = tab ? f.tabOf(*tab) : -1;
  if (index < 0) throw std::logic_error("no tab named " + page);
  return index;
}
inline void choosePage(TFrmMain& f, const std::string& page) { f.selectPageByOperator(tabNamed(f, page)); }

// The doubles every station needs besides its port.
struct StationDoubles {
  VirtualLoop loop;
  RecordingDialogs dialogs;
  FixedClock clock;
  MemoryFileSystem files;
  MemoryIniFactory ini;
  MemoryRegistry registry;
};

// The doubles with a scripted port, for tests that assemble their own window.
struct StationParts : StationDoubles {
  ScriptedPort port{loop};
  Platform platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"};
};

// The assembled station over a port double PortT, built from the virtual
// loop and the given arguments.
template <class PortT>
class StationOn : public StationDoubles {
 public:
  template <class... Args>
  explicit StationOn(Args&&... portArgs)
      : ownedPort_(std::make_unique<PortT>(loop, std::forward<Args>(portArgs)...)),
        port(*ownedPort_),
        platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"},
        frm(makeStation(platform)) {}
  TFrmMain& f() { return *frm; }
  // Start-up as the window is shown.
  void show() { frm->FormShow(); }

 private:
  std::unique_ptr<PortT> ownedPort_;

 public:
  PortT& port;
  Platform platform;
  std::unique_ptr<TFrmMain> frm;
};

using Station = StationOn<ScriptedPort>;

}  // namespace velmora::test
