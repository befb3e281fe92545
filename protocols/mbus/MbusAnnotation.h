#pragma once
// The M-Bus page's frames field by field, for the frame view, the trace and
// `velmora-cli annotate`: E5H, short frames, long frames with their header
// and each data record as the page decodes it.
#include "model/FrameFields.h"

namespace velmora {

FrameAnnotation annotateMbusFrame(const Bytes& frame, FrameDirection direction);

}  // namespace velmora
