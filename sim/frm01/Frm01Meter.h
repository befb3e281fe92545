#pragma once
// A meter of the FRM01 protocol as it behaves on the line. A request is one
// block sent twice: seven bytes (command, address, zeros) for the reads and
// the address commands, eight for the valve and alarm commands. The meter
// acts only when both copies agree, and answers BBH and its seven-byte
// answer block twice:
//
//   AAH read address   any meter: BB AA A1 A2 00 00 00 00, twice
//   DDH read data      its address or 00 00: BB DD A1 A2 S1 S2 R1 R2, twice
//                      (S1 S2 status, R1 R2 the reading as four BCD digits)
//   EEH set address    any meter takes N1 N2: BB EE N1 N2 00 00 00 00, twice
//   CCH change address its address A1 A2 becomes N1 N2: BB CC N1 N2 00 ...
//   AEH, EAH           its address: valve open, valve closed
//   CDH                its address: alarm set
//
// Requests that are not for it, unknown codes and copies that differ are
// ignored, as the firmware does.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimDevice.h"

namespace velmora::sim {

struct Frm01MeterConfig {
  std::string address = "0001";  // 4 hex digits, in the order they go on the line
  unsigned reading = 0;          // 0 .. 9999, sent as two BCD bytes
  std::uint8_t status1 = 0x00;   // S1; bit 0 follows the valve (1: closed), bit 1 the alarm
  std::uint8_t status2 = 0x00;   // S2
  bool valveClosed = false;
  SimFaults faults;              // a corrupted answer: its second copy differs in its last byte
};

class Frm01Meter : public SimDevice {
 public:
  // Throws std::invalid_argument for an address that is not 4 hex digits or
  // a reading above 9999.
  explicit Frm01Meter(Frm01MeterConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { heard_.clear(); }
  std::string name() const override;
  const char* page() const override { return "tsKLM"; }

  const std::array<std::uint8_t, 2>& address() const { return address_; }
  bool valveClosed() const { return valveClosed_; }
  bool alarmSet() const { return alarmSet_; }
  SimFaults& faults() { return config_.faults; }

 private:
  std::optional<Bytes> execute(const Bytes& block);
  Bytes answer(std::uint8_t code, std::uint8_t a1, std::uint8_t a2, std::uint8_t x4 = 0, std::uint8_t x5 = 0,
               std::uint8_t x6 = 0, std::uint8_t x7 = 0) const;
  std::uint8_t status1() const;

  Frm01MeterConfig config_;
  Bytes heard_;
  std::array<std::uint8_t, 2> address_{};
  std::array<std::uint8_t, 2> reading_{};
  bool valveClosed_ = false;
  bool alarmSet_ = false;
};

// Parses "ADDR4[,reading=N][,status=HHHH][,valve=open|closed]" and the fault
// keys every model takes (badcopy is corrupt=1), and appends the meter;
// false with a message on a bad description.
struct SimConfig;
struct InternalMeterConfig;
bool parseFrm01MeterDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config,
                         std::string& error);

}  // namespace velmora::sim
