#pragma once
// DL/T 645 frames field by field: the page's description for the frame
// view, the trace and `velmora-cli annotate`. An answer's values are the
// ones the page's decoder shows for it (decode645Frame).
#include "model/FrameFields.h"

namespace velmora {

FrameAnnotation annotate645Frame(const Bytes& frame, FrameDirection direction);

}  // namespace velmora
