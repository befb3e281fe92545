#pragma once
// The send routine of the 645 and 188 pages, whose requests share the
// sum-checked 68H frame.
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

// Adds the check byte, 16H and the preamble, keeps the frame without the
// preamble as SentFrame, empties edtR, and runs the exchange with the status
// labels of the pages busy during "Send645Frame" showing "进行中". Returns
// when the answer is accepted or timed out.
void Send645Frame(TFrmMain& f, const Bytes& frameFrom68ThroughData);

}  // namespace velmora
