#pragma once
// The DL/T 645 page: its controls, commands and decoder.
#include "model/ProtocolPage.h"

namespace velmora {

class TFrmMain;

// Creates the page's controls, wires their handlers; returns its page-table entry.
ProtocolPage dlt645Page(TFrmMain& f);

}  // namespace velmora
