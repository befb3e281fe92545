#pragma once
// A wired M-Bus meter (EN 13757-2 and -3) as it behaves on the line: its
// UART runs 8E1; it takes short frames 10H C A CS 16H and long frames 68H L
// L 68H C A CI .. CS 16H with a right sum and stop byte, and drops anything
// else. It answers
//
//   SND_NKE (40H)          E5H; its frame count starts again
//   REQ_UD2 (5BH/7BH)      RSP_UD: 68H .. 08H A 72H, the long header (its
//                          identification, manufacturer, version, medium,
//                          access number, status) and its records; with
//                          telegrams=N the first N-1 end in DIF 1FH and each
//                          later one holds a stored volume. The same FCB
//                          twice gets the same telegram again, a toggled
//                          one the next.
//   SND_UD CI 51H          E5H; the record 01H 7AH NN gives it primary address NN
//   SND_UD CI 52H to FDH   the selection by identification (F digits any),
//                          manufacturer (FFFFH any), version and medium
//                          (FFH any): E5H when it matches, and it is
//                          selected; otherwise it is deselected and silent
//   SND_UD CI B8H..BFH     E5H, then it runs at the new rate
//
// at its primary address, at FDH while selected, at FEH (every meter
// answers) and FFH (every meter obeys, none answers).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimDevice.h"

namespace velmora::sim {

struct MbusMeterConfig {
  std::uint8_t primary = 0;
  std::string ident = "12345678";  // eight decimal digits
  std::string manufacturer = "VLM";
  std::uint8_t version = 0x01;
  std::uint8_t medium = 0x07;      // water
  std::uint8_t status = 0x00;
  // The current volume in litres (shown as m³ with three decimals) and
  // energy in kWh; nullopt leaves the record out.
  std::optional<unsigned long long> volumeLitres = 1234560;
  std::optional<unsigned long long> energyKwh;
  // Further data records as they go on the line, after the volume and energy.
  std::vector<Bytes> records;
  int telegrams = 1;
  // Every Nth REQ_UD2 is answered with CI 70H (an application error).
  int applicationErrorEvery = 0;
  SimFaults faults;
};

class MbusMeter : public SimDevice {
 public:
  // Throws std::invalid_argument for an identification that is not eight
  // digits or a manufacturer that is not three letters.
  explicit MbusMeter(MbusMeterConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { heard_.clear(); }
  std::string name() const override;
  LineFraming framing() const override { return {8, 'E', 1}; }

  std::uint8_t primary() const { return config_.primary; }
  bool selected() const { return selected_; }
  int baud() const { return baud_; }
  // The telegram the last RSP_UD carried, from 0.
  int lastTelegram() const { return telegram_; }
  SimFaults& faults() { return config_.faults; }

 private:
  std::optional<Bytes> execute(const Bytes& frame, bool& toBroadcast);
  Bytes userData(int telegram) const;
  Bytes rspUd(int telegram);
  bool matches(const std::uint8_t* selection) const;

  MbusMeterConfig config_;
  Bytes heard_;
  std::uint8_t ident_[4] = {};
  std::uint16_t manufacturer_ = 0;
  bool selected_ = false;
  bool wildcardSelection_ = false;
  std::optional<bool> lastFcb_;
  int telegram_ = 0;
  std::uint8_t access_ = 0;
  int requests_ = 0;
  int baud_ = 2400;
};

// Parses "ADDR[,KEY..]": ADDR the primary address 0-250; id=8 digits,
// man=LLL, version=HH, medium=HH, status=HH, volume=M3 (three decimals),
// energy=KWH, novolume, record=HEX (one more data record, may repeat),
// telegrams=N, apperror[=N] and the fault keys; appends the meter.
struct SimConfig;
struct InternalMeterConfig;
bool parseMbusMeterDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config,
                               std::string& error);

}  // namespace velmora::sim
