#pragma once
// A serial port whose far end is the simulated line: what the station writes
// goes to the bus, and the answers come back through onRxChar at the pace of
// the line, in the small chunks a driver hands over. Runs on the station's
// own event loop, so with the virtual loop a whole exchange takes no real time.
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/SerialPort.h"
#include "sim/SimConfig.h"

namespace velmora::sim {

inline constexpr const char* kSimPortName = "SIM";

class SimPort : public SerialPort {
 public:
  // Throws std::invalid_argument when a device config is refused.
  SimPort(EventLoop& loop, const SimConfig& config);
  ~SimPort() override;

  std::vector<std::string> listPorts() override { return {kSimPortName}; }
  void setPort(const std::string& name) override { name_ = name; }
  std::string port() const override { return name_; }
  void setBaudRate(int baud) override { settings_.baudRate = baud; }
  void setDataBits(int bits) override { settings_.dataBits = bits; }
  void setStopBits(int bits) override { settings_.stopBits = bits; }
  void setParity(Parity parity) override { settings_.parity = parity; }
  void setParityCheck(bool on) override { settings_.parityCheck = on; }
  void setParityReplace(bool on) override { settings_.parityReplace = on; }
  LineSettings settings() const override { return settings_; }
  // Opens only under the name "SIM"; PortError otherwise.
  void setConnected(bool open) override;
  bool connected() const override { return open_; }
  // PortError when the port is closed.
  void write(const Bytes& frame) override;
  Bytes read(int count) override;

  MeterBus& bus() { return bus_; }
  SimLine& line() { return line_; }
  // Every answer placed on the line so far, oldest first.
  const std::vector<PlacedReply>& answers() const { return answers_; }

 private:
  void armDelivery();
  void deliver();

  EventLoop& loop_;
  MeterBus bus_;
  SimLine line_;
  int latencyMs_;
  std::unique_ptr<Timer> timer_;
  std::string name_ = kSimPortName;
  LineSettings settings_;
  bool open_ = false;
  std::vector<LineByte> inFlight_;  // sorted by arrival
  Bytes rx_;
  std::vector<PlacedReply> answers_;
};

}  // namespace velmora::sim
