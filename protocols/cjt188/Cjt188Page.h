#pragma once
// The CJ/T 188 page: its controls, commands and decoder.
#include "model/ProtocolPage.h"

namespace velmora {

class TFrmMain;

// Creates the page's controls, wires its handlers and returns its entry.
ProtocolPage cjt188Page(TFrmMain& f);

}  // namespace velmora
