#pragma once
// The station's serial port on Windows, on the Win32 communications calls:
// "COM7" opens \\.\COM7. The port is read without waiting every few
// milliseconds by a timer of the Qt loop, so received bytes reach the
// station on the user-interface thread as they arrive, also while a send
// routine waits by processing events.
#include <QObject>
#include <memory>

#include "platform/SerialPort.h"

class QTimer;

namespace velmora {

class WinSerialPortAdapter : public QObject, public SerialPort {
  Q_OBJECT

 public:
  explicit WinSerialPortAdapter(QObject* parent = nullptr);
  ~WinSerialPortAdapter() override;

  // The port names under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM,
  // sorted without regard to case.
  std::vector<std::string> listPorts() override;

  void setPort(const std::string& name) override { name_ = name; }
  std::string port() const override { return name_; }

  void setBaudRate(int baud) override;
  void setStopBits(int bits) override;
  void setParity(Parity parity) override;
  void setParityCheck(bool on) override;
  void setParityReplace(bool on) override;
  LineSettings settings() const override { return settings_; }

  void setConnected(bool open) override;
  bool connected() const override { return handle_ != nullptr; }

  void write(const Bytes& frame) override;
  Bytes read(int count) override;

 private:
  // 5 ms: under a character's time at 1200 baud (9 ms), a quarter of the
  // 50 ms settle time.
  static constexpr int kPollMs = 5;

  void applyLine();
  void poll();
  void closeHandle();
  void lose();

  void* handle_ = nullptr;  // the port's HANDLE while open
  std::unique_ptr<QTimer> poll_;
  Bytes received_;
  std::string name_;
  LineSettings settings_;
};

}  // namespace velmora
