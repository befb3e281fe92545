#pragma once
// The started station with one page shown, found through the page table:
// its port open, OK answered to every question, a given answer time-out
// (none given: the one the start-up set).
// Every page's fixture is this template over the page's controls.
#include <optional>
#include <string>
#include <vector>

#include "tests/support/StationFixture.h"

namespace velmora::test {

template <class Controls>
class PageStation : public Station {
 public:
  explicit PageStation(std::optional<int> answerTimeoutMs = 1000) {
    show();
    if (!port.connected()) port.setConnected(true);
    f().selectPageByOperator(entry().tab);
    if (answerTimeoutMs) f().DelayTimer1.setInterval(*answerTimeoutMs);
    dialogs.boxes.clear();
    dialogs.answerOk = true;
  }
  Controls& controls() { return f().template pageControls<Controls>(); }
  const ProtocolPage& entry() { return f().template pageEntry<Controls>(); }

  // The boxes of one kind ("error", "warning", "confirm").
  std::vector<RecordingDialogs::Box> boxesOf(const std::string& kind) const {
    std::vector<RecordingDialogs::Box> out;
    for (const auto& b : dialogs.boxes) {
      if (b.kind == kind) out.push_back(b);
    }
    return out;
  }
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
