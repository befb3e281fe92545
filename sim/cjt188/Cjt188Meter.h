#pragma once
// A water, gas or electricity meter speaking CJ/T 188 as it behaves on the
// line. It hunts for 68H, takes the meter type, seven address bytes, the
// control code and the length, then the data, the checksum and 16H; a frame
// with a wrong checksum or end byte, or for another meter, is ignored. AAH
// in the type or in an address byte matches anything (the wildcard reads).
//
// It answers: read data (01H, in the 09H, 0AH or 16H layout), read address
// (03H), set address (15H), set reading (16H), default-mode valve (2AH) and
// new-mode valve (04H), plain or with its block enciphered under the meter's
// key. A 04H request with seven data bytes also sets the meter clock; like
// the meters in the field it still takes the first data byte as the valve
// byte, so a time sent at 55 seconds past the minute opens the valve.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/LineFraming.h"
#include "sim/SimDevice.h"

namespace velmora::sim {

struct Cjt188MeterConfig {
  std::string address = "00000805000001";  // 14 hex digits, as the address box holds them
  std::uint8_t type = 0x10;                // 10H water, 30H gas, 40H electricity
  std::uint32_t flow = 0;                  // current flow in hundredths of m3, up to 99999999
  std::uint32_t settlementFlow = 0;        // flow on the settlement day, hundredths of m3
  std::uint8_t readLength = 0x16;          // layout of the read-data answer: 09H, 0AH or 16H
  std::uint8_t unit = 0x2C;                // unit code of the flows (2CH: m3)
  std::string clock = "20180627130812";    // YYYYMMDDhhmmss
  bool valveClosed = false;
  bool lowBattery = false;
  bool magnet = false;
  bool swappedIdentifiers = false;         // a "1F90" meter: identifiers low byte first
  std::string key = "5A3C5A3C5A3C5A3C";    // the valve block's key, 16 hex digits
  bool preamble = true;                    // FE FE FE before every answer
  // The station's line on this page; a meter set to the standard's 8E1
  // hears nothing of it.
  LineFraming framing{8, 'N', 2};
  SimFaults faults;
};

class Cjt188Meter : public SimDevice {
 public:
  // Throws std::invalid_argument for an address or key of the wrong form, a
  // flow above 99999999, a read layout other than 09H/0AH/16H or a clock
  // that is not 14 digits.
  explicit Cjt188Meter(Cjt188MeterConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { frame_.clear(); }
  std::string name() const override;
  const char* page() const override { return "ts188"; }
  LineFraming framing() const override { return config_.framing; }

  using Address = std::array<std::uint8_t, 7>;  // A0 first
  const Address& address() const { return address_; }
  std::uint32_t flow() const { return flow_; }
  bool valveClosed() const { return valveClosed_; }
  // The clock as seven BCD bytes, seconds first.
  const std::array<std::uint8_t, 7>& clock() const { return clock_; }
  // Enciphered valve blocks that did not decipher to a valid block.
  int refusedBlocks() const { return refusedBlocks_; }
  SimFaults& faults() { return config_.faults; }

 private:
  std::optional<Bytes> execute(const Bytes& frame);
  Bytes statusBytes() const;
  Bytes answer(std::uint8_t control, const Bytes& afterLength) const;
  bool identifierIs(const std::uint8_t* at, std::uint16_t identifier) const;

  Cjt188MeterConfig config_;
  Bytes frame_;
  Address address_{};
  std::array<std::uint8_t, 8> key_{};
  std::array<std::uint8_t, 7> clock_{};
  std::uint32_t flow_ = 0;
  bool valveClosed_ = false;
  int refusedBlocks_ = 0;
};

}  // namespace velmora::sim
