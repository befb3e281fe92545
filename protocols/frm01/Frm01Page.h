#pragma once
// The FRM01 page: its controls, commands and decoder.
#include "model/ProtocolPage.h"

namespace velmora {

class TFrmMain;

// Creates the page's controls, wires its handlers; returns its page-table entry.
ProtocolPage frm01Page(TFrmMain& f);

}  // namespace velmora
