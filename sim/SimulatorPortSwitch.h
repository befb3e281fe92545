#pragma once
// The station's port when it runs with the simulator: the system's ports plus
// one more named "SIM". While "SIM" is the chosen port every operation goes
// to the simulated line, otherwise to the real port, so the operator picks
// the simulator in the port list like any other port.
#include <memory>

#include "platform/EventLoop.h"
#include "platform/SerialPort.h"
#include "sim/SimConfig.h"
#include "sim/SimPort.h"

namespace velmora::sim {

class SimulatorPortSwitch : public SerialPort {
 public:
  // real may be null: then "SIM" is the only port.
  SimulatorPortSwitch(std::unique_ptr<SerialPort> real, std::unique_ptr<SimPort> sim);
  ~SimulatorPortSwitch() override;

  // The real list (none when the system cannot be asked) with "SIM" put in
  // its place, sorted without regard to case as the real list is.
  std::vector<std::string> listPorts() override;
  // Choosing the other side closes the side left behind.
  void setPort(const std::string& name) override;
  std::string port() const override;
  // Line settings go to both sides, so switching keeps the line as set.
  void setBaudRate(int baud) override;
  void setDataBits(int bits) override;
  void setStopBits(int bits) override;
  void setParity(Parity parity) override;
  void setParityCheck(bool on) override;
  void setParityReplace(bool on) override;
  LineSettings settings() const override { return active().settings(); }
  void setConnected(bool open) override { active().setConnected(open); }
  bool connected() const override { return active().connected(); }
  void write(const Bytes& frame) override { active().write(frame); }
  Bytes read(int count) override { return active().read(count); }

  bool simulatorSelected() const { return simSelected_; }
  SimPort& simPort() { return *sim_; }
  SerialPort* realPort() { return real_.get(); }

 private:
  SerialPort& active() const;
  template <class Fn>
  void toBoth(Fn fn);

  std::unique_ptr<SerialPort> real_;
  std::unique_ptr<SimPort> sim_;
  bool simSelected_ = false;
};

// The switch over a real port and a simulated line built from config.
std::unique_ptr<SerialPort> makeSimulatorSwitch(std::unique_ptr<SerialPort> real, EventLoop& loop, SimConfig config);

}  // namespace velmora::sim
