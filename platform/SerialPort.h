#pragma once
// The serial-port component: exactly the operations the station calls on it.
// Framing and check values never live here; the port moves bytes.
#include <functional>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Clock.h"

namespace velmora {

enum class Parity { None, Even };

// How a protocol frames its characters: data bits, parity, stop bits, and
// whether received characters are checked against the parity.
struct PortFraming {
  int dataBits = 8;
  Parity parity = Parity::None;
  int stopBits = 2;
  bool parityCheck = false;

  bool operator==(const PortFraming&) const = default;
};

struct LineSettings {
  int baudRate = 2400;
  int dataBits = 8;
  int stopBits = 2;
  Parity parity = Parity::None;
  bool parityCheck = false;
  bool parityReplace = true;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Every port name the system knows, sorted as text without regard to case.
  // Throws PortError when the system cannot be asked.
  virtual std::vector<std::string> listPorts() = 0;

  virtual void setPort(const std::string& name) = 0;
  virtual std::string port() const = 0;

  // Applied at once when open, kept for later openings otherwise.
  virtual void setBaudRate(int baud) = 0;
  virtual void setDataBits(int bits) = 0;  // 5 to 8
  virtual void setStopBits(int bits) = 0;
  virtual void setParity(Parity parity) = 0;
  virtual void setParityCheck(bool on) = 0;
  virtual void setParityReplace(bool on) = 0;
  virtual LineSettings settings() const = 0;
  PortFraming framing() const {
    const LineSettings s = settings();
    return {s.dataBits, s.parity, s.stopBits, s.parityCheck};
  }

  // true opens with the current settings (no effect when open; PortError when
  // the name is empty, unknown or busy); false closes (no effect when closed).
  virtual void setConnected(bool open) = 0;
  virtual bool connected() const = 0;

  // The whole frame in one call; PortError on failure.
  virtual void write(const Bytes& frame) = 0;
  // Returns up to count received bytes in arrival order.
  virtual Bytes read(int count) = 0;

  // Received-data event with the number of bytes waiting; delivered on the
  // user-interface thread, also while a send routine waits.
  std::function<void(int count)> onRxChar;
  // When the bytes the last read() returned reached the adapter, and when
  // the last write() was handed to the system: local time to the
  // millisecond, taken by the adapter as the bytes move, not when the window
  // gets round to them. false from an adapter that keeps no time; the
  // station then stamps them with its clock.
  bool stampsTraffic() const { return stampsTraffic_; }
  const LocalDateTime& lastArrival() const { return lastArrival_; }
  const LocalDateTime& lastWrite() const { return lastWrite_; }

  // The port closed itself because its device went away (an adapter pulled
  // out, a pty whose far end closed); delivered on the user-interface thread.
  std::function<void()> onLost;

 protected:
  bool stampsTraffic_ = false;
  LocalDateTime lastArrival_;
  LocalDateTime lastWrite_;
};

}  // namespace velmora
