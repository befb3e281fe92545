/*
 * Presents a real serial port and a simulated one as a single SerialPort. One flag decides which
 * side active() returns, and most operations simply go through it. Line settings are the
 * exception: they are written to both sides, so the side not in use is ready when it is chosen.
 * Received-character events from either side reach the owner through the switch's own onRxChar,
 * while a loss is forwarded from the real port alone. setPort is what moves the flag after
 * construction.
 */
#include "sim/SimulatorPortSwitch.h"

#include <algorithm>
#include <cctype>

#include "platform/StationError.h"

namespace velmora::sim {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 7FH.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

SimulatorPortSwitch::SimulatorPortSwitch(std::unique_ptr<SerialPort> real, std::unique_ptr<SimPort> sim)
    : real_(std::move(real)), sim_(std::move(sim)) {
  // Without a real port the simulator is selected from the start, so the flag agrees with what
  // active() returns.
  simSelected_ = !real_;
  // The lambda looks at onRxChar when a character arrives, not now, so the owner may set or
  // replace its handler after construction.
  auto forward = [this](int count) {
    if (onRxChar) onRxChar(count);
  };
  if (real_) real_->onRxChar = forward;
  sim_->onRxChar = forward;
  // A real device that goes away is reported as the switch's loss.
  if (real_) {
    real_->onLost = [this] {
      if (onLost) onLost();
    };
  }
}

// The handlers capture this, so they are taken off before the members are destroyed; a port that
// outlived or fired during teardown would otherwise call into a dying object.
SimulatorPortSwitch::~SimulatorPortSwitch() {
  if (real_) real_->onLost = nullptr;
  if (real_) real_->onRxChar = nullptr;
  sim_->onRxChar = nullptr;
}

SerialPort& SimulatorPortSwitch::active() const {
  if (simSelected_ || !real_) return *sim_;
  return *real_;
}

std::vector<std::string> SimulatorPortSwitch::listPorts() {
  std::vector<std::string> ports;
  if (real_) {
    try {
      ports = real_->listPorts();
    } catch (const PortError&) {
      // The simulator stays usable on a machine whose ports cannot be listed.
      ports.clear();
    }
  }
  // A system port with exactly this name would make two entries that setPort could not tell apart,
  // so it is dropped first.
  ports.erase(std::remove(ports.begin(), ports.end(), std::string(kSimPortName)), ports.end());
  // The binary search relies on the list being sorted by the same case-blind order: between "COM1"
  // and "ttyS0", "SIM" lands in the middle.
  const auto at = std::upper_bound(ports.begin(), ports.end(), std::string(kSimPortName), lessIgnoringCase);
  ports.insert(at, kSimPortName);
  return ports;
}

void SimulatorPortSwitch::setPort(const std::string& name) {
  const bool toSim = name == kSimPortName || !real_;
  // The old side must be closed while the flag still points at it, since active() reads the flag.
  // If closing throws, the selection stays as it was.
  if (toSim != simSelected_) {
    SerialPort& leaving = active();
    if (leaving.connected()) leaving.setConnected(false);
  }
  simSelected_ = toSim;
  active().setPort(name);
}

std::string SimulatorPortSwitch::port() const { return active().port(); }

template <class Fn>
void SimulatorPortSwitch::toBoth(Fn fn) {
  // The chosen side reports its errors; the other one only keeps the value
  // for later.
  SerialPort& chosen = active();
  SerialPort* other = (&chosen == sim_.get()) ? real_.get() : static_cast<SerialPort*>(sim_.get());
  if (other) {
    try {
      fn(*other);
    } catch (const PortError&) {
    }
  }
  // This call comes last and outside the try, so an error from the chosen side reaches the caller
  // after the other side has been given the value.
  fn(chosen);
}

void SimulatorPortSwitch::setBaudRate(int baud) { toBoth([baud](SerialPort& p) { p.setBaudRate(baud); }); }
void SimulatorPortSwitch::setDataBits(int bits) { toBoth([bits](SerialPort& p) { p.setDataBits(bits); }); }
void SimulatorPortSwitch::setStopBits(int bits) { toBoth([bits](SerialPort& p) { p.setStopBits(bits); }); }
void SimulatorPortSwitch::setParity(Parity parity) { toBoth([parity](SerialPort& p) { p.setParity(parity); }); }
void SimulatorPortSwitch::setParityCheck(bool on) { toBoth([on](SerialPort& p) { p.setParityCheck(on); }); }
void SimulatorPortSwitch::setParityReplace(bool on) { toBoth([on](SerialPort& p) { p.setParityReplace(on); }); }

std::unique_ptr<SerialPort> makeSimulatorSwitch(std::unique_ptr<SerialPort> real, EventLoop& loop, SimConfig config) {
  return std::make_unique<SimulatorPortSwitch>(std::move(real), std::make_unique<SimPort>(loop, config));
}

}  // namespace velmora::sim

