#pragma once
// A node of the production test rig, spoken to in the internal protocol: it
// switches its output on ("O") and off ("C") and takes a new node address
// ("I"). Meter commands are not for it and go unanswered.
#include <string>

#include "sim/internal/InternalWire.h"
#include "sim/SimDevice.h"

namespace velmora::sim {

struct TestRigNodeConfig {
  std::string address = "10000009";  // 8 hex digits
  bool open = false;
  bool answersBroadcast = true;
  SimFaults faults;
};

class TestRigNode : public SimDevice {
 public:
  // Throws std::invalid_argument for an address that is not 8 hex digits.
  explicit TestRigNode(TestRigNodeConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { reader_.reset(); }
  std::string name() const override { return "node " + addressText(address_); }
  const char* page() const override { return "tsLB"; }

  const MeterAddress& address() const { return address_; }
  bool open() const { return open_; }
  SimFaults& faults() { return config_.faults; }

 private:
  TestRigNodeConfig config_;
  InternalRequestReader reader_;
  MeterAddress address_{};
  bool open_ = false;
};

}  // namespace velmora::sim
