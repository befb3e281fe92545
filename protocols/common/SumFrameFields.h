#pragma once
// The fields the 645 and 188 frames share around their own ones: the FE
// preamble, bytes a decoder skips before the frame's 68H, the length, the
// check byte and 16H, and bytes behind the frame.
#include <cstddef>
#include <string>

#include "model/FrameFields.h"
#include "protocols/common/SumCheckedFrame.h"

namespace velmora {

struct SumFrameSpan {
  bool found = false;      // a 68H stands in the frame
  bool complete = false;   // the locator takes the frame at start
  std::size_t start = 0;   // the frame's 68H
  std::size_t length = 0;  // through 16H as L says; may run past the bytes
};

// Where the frame stands (the locator's frame, or the first 68H behind the
// preamble when it takes none), with the preamble and the skipped bytes in
// front of it placed.
SumFrameSpan placeSumFrameLead(FieldList& fields, const SumFrameLayout& layout);
// The length byte, the check byte, 16H and any bytes behind the frame.
void placeSumFrameTail(FieldList& fields, const SumFrameSpan& span, const SumFrameLayout& layout);
// A byte as "68H".
std::string byteText(std::uint8_t b);

}  // namespace velmora
