#pragma once
// A meter of the maker's internal protocol as it behaves on the line: it
// answers "R" readings and "T" self-tests, opens and closes its valve, takes
// a new address, password, reading or wheel mode, tells its version and
// copyright texts, records the factory set-up byte, and obeys the broadcast
// address FF FF FF FF. Requests with a wrong CRC or for another address are
// ignored, as the firmware does.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/internal/InternalWire.h"
#include "sim/SimDevice.h"
#include "sim/internal/WheelLevels.h"

namespace velmora::sim {

struct InternalMeterConfig {
  std::string address = "00000001";   // 8 hex digits, as the station's address box
  std::uint8_t typeByte = 0x43;       // kind << 4 | decimal exponent: water meter, count in m3
  std::uint32_t reading = 0;          // the count, 0 .. 99999999, sent as BCD
  std::uint8_t status = 0x00;
  std::string password = "00000000";  // PA P0 P1 P2, 8 hex digits
  bool hasValve = false;
  bool valveClosed = false;           // status bit 3 follows it on a meter with a valve
  int wheelCount = 4;                 // 4, 5 or 6
  // Where the wheels stand, units wheel first; empty: they show the digits of
  // the count. wheelLevels, when given, are sent as they are instead.
  std::vector<double> wheelPositions;
  std::optional<WheelLevels> wheelLevels;
  bool answersBroadcast = true;       // executes broadcast requests either way
  // Faults a production test must catch: the valve acknowledges but does
  // not move; the units wheel stands on this digit whatever the count; a
  // new address, password or reading is neither taken nor acknowledged.
  bool stuckValve = false;
  std::optional<int> stuckWheel;
  bool refusesSet = false;
  int versionLength = 169;            // length of the "F" answer: 169, 141 or 45
  std::string versionText = "Velmora VM-W20 water meter firmware V2.31 (2023-05-18), internal protocol, "
                            "digit-wheel self-test with 4, 5 or 6 wheels";
  std::string versionInfoText = "VM-W20 V2.31";
  std::string extraVersionText = "HW 1.4 2023-05-18";
  std::string copyrightEn = "Copyright (C) Velmora Metering Co., Ltd. All rights reserved.";
  std::string copyrightCn = "维尔莫拉计量有限公司 版权所有 翻版必究";
  SimFaults faults;
};

class InternalMeter : public SimDevice {
 public:
  // Throws std::invalid_argument for an address or password that is not 8
  // hex digits, a reading above 99999999, a wheel count other than 4/5/6 or
  // a version length other than 169/141/45.
  explicit InternalMeter(InternalMeterConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { reader_.reset(); }
  std::string name() const override { return "meter " + addressText(address_); }
  const char* page() const override { return "tsLB"; }

  const MeterAddress& address() const { return address_; }
  std::uint8_t status() const { return status_; }
  bool valveClosed() const { return valveClosed_; }
  const std::array<std::uint8_t, 4>& countBcd() const { return countBcd_; }  // least significant pair first
  const std::array<std::uint8_t, 4>& password() const { return password_; }  // PA P0 P1 P2
  int wheelCount() const { return wheelCount_; }
  std::optional<std::uint8_t> hardwareByte() const { return hardwareByte_; }
  // The tube levels the next self-test answer carries.
  WheelLevels currentWheelLevels() const;
  SimFaults& faults() { return config_.faults; }

 private:
  std::optional<Bytes> execute(const InternalRequest& request);
  Bytes readingFields() const;
  Bytes selfTestFields() const;

  InternalMeterConfig config_;
  InternalRequestReader reader_;
  MeterAddress address_{};
  std::uint8_t status_ = 0;
  bool valveClosed_ = false;
  std::array<std::uint8_t, 4> countBcd_{};
  std::array<std::uint8_t, 4> password_{};
  int wheelCount_ = 4;
  std::optional<std::uint8_t> hardwareByte_;
};

// The count as four BCD bytes, least significant pair first (1234 -> 34 12 00 00).
std::array<std::uint8_t, 4> bcdCount(std::uint32_t count);

}  // namespace velmora::sim
