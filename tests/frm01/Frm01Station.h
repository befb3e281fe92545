#pragma once
// The started station on the FRM01 page with its port open, OK answered to
// every confirmation, answer time-out 1000 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/frm01/Frm01Controls.h"
#include "tests/support/Hex.h"
#include "tests/support/PageStation.h"

namespace velmora::test {

class Frm01Station : public PageStation<Frm01Controls> {
 public:
  Frm01Controls& page() { return controls(); }
};

}  // namespace velmora::test
