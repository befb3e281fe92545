#pragma once
// The started station on the FRM01 page with its port open, OK answered to
// every confirmation, answer time-out 1000 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/frm01/Frm01Controls.h"
#include "tests/support/Hex.h"
#include "tests/support/StationFixture.h"

namespace velmora::test {

class Frm01Station : public Station {
 public:
  Frm01Station() {
    show();
    if (!port.connected()) port.setConnected(true);
    f().selectPageByOperator(3);
    f().DelayTimer1.setInterval(1000);
    dialogs.boxes.clear();
    dialogs.answerOk = true;
  }
  Frm01Controls& page() { return f().pageControls<Frm01Controls>(); }
  // The boxes that are not confirmations.
  std::vector<RecordingDialogs::Box> errorBoxes() const {
    std::vector<RecordingDialogs::Box> out;
    for (const auto& b : dialogs.boxes) {
      if (b.kind != "confirm") out.push_back(b);
    }
    return out;
  }
};

}  // namespace velmora::test
