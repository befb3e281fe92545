#pragma once
// FRM01 frames field by field: a request is a block and its copy; an answer
// is BBH, a block and its copy, the copy being the only check.
#include "model/FrameFields.h"

namespace velmora {

FrameAnnotation annotateFrm01Frame(const Bytes& frame, FrameDirection direction);

}  // namespace velmora
