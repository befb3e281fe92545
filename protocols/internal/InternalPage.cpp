#include "protocols/internal/InternalPage.h"

#include "app/FrmMain.h"

namespace velmora {

void installInternalPage(TFrmMain&) {}

}  // namespace velmora
