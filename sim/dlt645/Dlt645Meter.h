#pragma once
// A DL/T 645 electricity meter with a valve, and a 645 node of the test rig,
// seen from the device's side of the line.
//
// The meter answers the 1997 edition's read (01H), write (04H), total clear
// (09H), rate change (0CH) and password change (0FH), and the 2007
// edition's read (11H) and address read (13H). It takes requests to its own
// address, to the broadcast address 99..99 and to the wildcard AA..AA.
// Refused writes come back as C4H with the error byte: 01H illegal data,
// 02H unknown identifier, 04H wrong password. A meter that refuses sets
// answers every new address, device number, reading, clear or password so,
// with 04H, as a meter not open for programming does; its valve still moves.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/LineFraming.h"
#include "sim/SimDevice.h"
#include "sim/dlt645/Dlt645Wire.h"

namespace velmora::sim {

struct SimConfig;
struct InternalMeterConfig;

struct Dlt645MeterConfig {
  std::string address = "000000000001";   // 12 hex digits, as printed
  std::uint32_t reading = 0;              // hundredths: 0 to 99999999 (999999.99)
  std::string deviceNumber = "000000000000";
  std::string password = "02454545";      // PA P0 P1 P2
  std::uint8_t runStatus = 0x00;          // C020
  std::uint8_t valveStatus = 0x00;        // C03C and 04000503: 00H open, 01H closed
  std::uint8_t hardwareStatus = 0x00;     // C03D
  unsigned interference = 0;              // C03E, 0 to 9999
  std::optional<std::uint8_t> y0;         // a status byte behind the 9010 reading
  bool hasValve = true;
  bool refusesRateChange = false;         // every rate change answered FFH
  bool rawRateRefusal = false;            // that FFH without the 33H offset
  bool refusesSet = false;                // every set answered C4H 04H
  bool answersBroadcast = true;
  bool preamble = false;                  // FE FE FE FE before every answer
  SimFaults faults;
};

class Dlt645Meter : public SimDevice {
 public:
  // Throws std::invalid_argument for an address, device number or password
  // that is not hexadecimal of its length.
  explicit Dlt645Meter(Dlt645MeterConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { reader_.reset(); }
  std::string name() const override { return "645 meter " + dlt645AddressText(address_); }
  const char* page() const override { return "ts645"; }

  const Dlt645Address& address() const { return address_; }
  std::uint32_t reading() const { return reading_; }
  std::uint8_t valveStatus() const { return valveStatus_; }
  // The rate the meter moved to after an accepted change (1200 .. 9600), 0
  // before any.
  int baud() const { return baud_; }
  const Bytes& password() const { return password_; }

 private:
  Bytes answer(const Dlt645Request& r);
  Bytes read(const Dlt645Request& r);
  Bytes read2007(const Dlt645Request& r);
  Bytes write(const Dlt645Request& r);
  Bytes refuse(std::uint8_t error) const;

  Dlt645MeterConfig config_;
  Dlt645RequestReader reader_;
  Dlt645Address address_{};
  Dlt645Address deviceNumber_{};
  Bytes password_;
  std::uint32_t reading_ = 0;
  std::uint8_t valveStatus_ = 0;
  int baud_ = 0;
};

// A node of the test rig that switches a meter position on (C03BH) and off
// (C03AH) when written with its password. Its UART runs 8 data bits, even
// parity, one stop bit, so requests at the meters' framing never reach it.
struct Dlt645NodeConfig {
  std::string address = "000010000009";
  std::string password = "00000000";
  bool open = false;
  bool answersBroadcast = true;
  SimFaults faults;
};

class Dlt645Node : public SimDevice {
 public:
  explicit Dlt645Node(Dlt645NodeConfig config);

  std::optional<SimReply> hear(std::uint8_t byte) override;
  void lineIdle() override { reader_.reset(); }
  std::string name() const override { return "645 node " + dlt645AddressText(address_); }
  const char* page() const override { return "ts645"; }
  LineFraming framing() const override { return {8, 'E', 1}; }
  bool open() const { return open_; }

 private:
  Dlt645NodeConfig config_;
  Dlt645RequestReader reader_;
  Dlt645Address address_{};
  Bytes password_;
  bool open_ = false;
};

// Device descriptions: "ADDRESS[,KEY[=VALUE]]..." (see the help text of the
// protocol-model table). false with a message on a bad description.
bool parseDlt645MeterDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error);
bool parseDlt645NodeDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error);

}  // namespace velmora::sim
