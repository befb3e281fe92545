#pragma once
// The station assembly: the window model with every page registered in the
// page table and every handler of the shell and the pages wired.
#include <functional>
#include <memory>

namespace velmora {

class TFrmMain;
struct Platform;

// The page table: registers every protocol page, in tab order. The one
// place a new protocol page is added.
void registerProtocolPages(TFrmMain& f);

// registerPages fills the page table; the station's own pages by default.
std::unique_ptr<TFrmMain> makeStation(Platform& platform,
                                      const std::function<void(TFrmMain&)>& registerPages = registerProtocolPages);

}  // namespace velmora
