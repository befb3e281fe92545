#pragma once
// Internal-protocol frames field by field: requests ("BBBBS" behind FE FE
// FE) and answers ("SSSSB"), with the values the page shows for an answer.
#include "model/FrameFields.h"

namespace velmora {

FrameAnnotation annotateInternalFrame(const Bytes& frame, FrameDirection direction);

}  // namespace velmora
