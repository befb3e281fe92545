#pragma once
// The station assembly: the window model with every page registered in the
// page table and every handler of the shell and the pages wired.
#include <memory>

namespace velmora {

class TFrmMain;
struct Platform;

std::unique_ptr<TFrmMain> makeStation(Platform& platform);

// The page table: registers every protocol page, in tab order. The one
// place a new protocol page is added.
void registerProtocolPages(TFrmMain& f);

}  // namespace velmora
