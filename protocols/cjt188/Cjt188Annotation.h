#pragma once
// CJ/T 188 frames field by field, with the values the page shows for an
// answer: meter type, address, identifier, sequence byte, flows, clock and
// status bytes.
#include "model/FrameFields.h"

namespace velmora {

FrameAnnotation annotate188Frame(const Bytes& frame, FrameDirection direction);

}  // namespace velmora
