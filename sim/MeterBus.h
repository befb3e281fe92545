#pragma once
// Several devices on one RS-485 or M-Bus line. Every device hears every byte
// the station sends and answers only its own address or the broadcast
// address.
//
// A broadcast reaches all devices at once, and on a real line all of them
// then start answering after their turnaround: their answers collide. On
// M-Bus a bit is 0 while any meter draws its extra current, and an RS-485
// line driven by several transmitters reads mostly as the dominant level, so
// overlapping bytes arrive as the bitwise AND of what each device sent
// (BroadcastRule::Collide, the default; with one device there is nothing to
// collide with and its answer arrives clean). FirstOnly models a bus where
// only the first device answers broadcasts (the others are set up not to);
// InTurn lets each answer after the previous one ended, as time-slotted
// firmware would. Broadcast requests are executed by every device whatever
// the rule; the rule only decides who is heard.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "sim/LineFraming.h"
#include "sim/SimDevice.h"

namespace velmora::sim {

enum class BroadcastRule { Collide, FirstOnly, InTurn };

// An answer with its place on the line.
struct PlacedReply {
  SimReply reply;
  long long startUs = 0;    // the first byte's start bit
  std::size_t source = 0;   // index of the device on the bus
};

class MeterBus {
 public:
  SimDevice& add(std::unique_ptr<SimDevice> device);
  std::size_t size() const { return devices_.size(); }
  SimDevice& device(std::size_t i) { return *devices_.at(i); }
  const SimDevice& device(std::size_t i) const { return *devices_.at(i); }
  // The first device of type T (nullptr when none), e.g. find<InternalMeter>().
  template <class T>
  T* find(std::size_t nth = 0) {
    for (auto& d : devices_) {
      if (auto* t = dynamic_cast<T*>(d.get()); t && nth-- == 0) return t;
    }
    return nullptr;
  }

  // One byte from the station reaches every device whose framing is the
  // line's; the answers it completes, in bus order, each with its device's
  // index.
  std::vector<std::pair<std::size_t, SimReply>> hear(std::uint8_t byte);
  void lineIdle();
  // Every device's tally added up.
  SimTally tally() const;

  // Decides which broadcast answers are heard and when (see above). Answers
  // to addressed requests are left as they are.
  void applyBroadcastRule(std::vector<PlacedReply>& replies, int baud, int bitsPerChar) const;

  BroadcastRule broadcastRule = BroadcastRule::Collide;
  // How the station frames its characters now.
  LineFraming lineFraming;

 private:
  std::vector<std::unique_ptr<SimDevice>> devices_;
};

// Start of the first byte to the end of the last, pieces and gaps included;
// the second copy of a duplicated answer as well.
long long replyDurationUs(const SimReply& reply, int baud, int bitsPerChar);
// The same for one copy only.
long long singleCopyDurationUs(const SimReply& reply, int baud, int bitsPerChar);

// One line per device of what it did, "tally NAME: requests N, answers N,
// good N", for the runner's stop and a soak's comparison with the station.
std::vector<std::string> tallyLines(const MeterBus& bus);

}  // namespace velmora::sim
