#pragma once
// Windows only: a COM port on the Win32 communications calls, without an
// event loop. The station's port adapter on Windows calls take() from a
// timer of its loop; the port's own tests call it directly.
// clang-format off
#include <windows.h>
// clang-format on

#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/SerialPort.h"

namespace velmora {

// The line as the station wants it: the baud rate, data and stop bits of
// `line`, even parity when asked and `withParity`, no flow control, DTR and
// RTS held inactive, binary, errors not ending the traffic.
void describeLine(DCB& dcb, const LineSettings& line, bool withParity);

// The port names under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM,
// sorted without regard to case. Throws PortError when the key cannot be
// read; no key (no port ever installed) is an empty list.
std::vector<std::string> listComPorts();

class WinComPort {
 public:
  WinComPort() = default;
  WinComPort(const WinComPort&) = delete;
  WinComPort& operator=(const WinComPort&) = delete;
  ~WinComPort() { close(); }

  // "COM7" opens \\.\COM7 with `line`; throws PortError.
  void open(const std::string& name, const LineSettings& line);
  void close();
  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  // Sets the line of the open port (nothing when closed). A driver that
  // refuses even parity gets the line without it; throws PortError when the
  // driver refuses the rest.
  void apply(const LineSettings& line);
  // Whether the last apply() asked for even parity and the driver holds
  // none: refused outright, or taken without it.
  bool parityRefused() const { return parityRefused_; }
  // The line the driver holds now; throws PortError.
  DCB lineInEffect() const;

  // Throws PortError when the port is closed, the write fails or times out.
  void write(const Bytes& frame);
  // Appends what has arrived to `into`, without waiting. False when the
  // device is gone: the port is then closed.
  bool take(Bytes& into);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string name_;
  bool parityRefused_ = false;
};

}  // namespace velmora
