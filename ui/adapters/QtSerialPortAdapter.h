#pragma once
// The station's serial port over QSerialPort: real ports, USB adapters and
// ptys, named by their device path ("/dev/ttyUSB0") or device name.
#include <QObject>
#include <QSerialPort>

#include "platform/SerialPort.h"
#include "platform/StationError.h"

namespace velmora {

class QtSerialPortAdapter : public QObject, public SerialPort {
  Q_OBJECT

 public:
  explicit QtSerialPortAdapter(QObject* parent = nullptr);
  ~QtSerialPortAdapter() override;

  // The system locations of QSerialPortInfo, sorted without regard to case.
  std::vector<std::string> listPorts() override;

  void setPort(const std::string& name) override;
  std::string port() const override { return name_; }

  void setBaudRate(int baud) override;
  void setDataBits(int bits) override;
  void setStopBits(int bits) override;
  void setParity(Parity parity) override;
  void setParityCheck(bool on) override;
  void setParityReplace(bool on) override;
  LineSettings settings() const override { return settings_; }

  void setConnected(bool open) override;
  bool connected() const override { return port_.isOpen(); }

  void write(const Bytes& frame) override;
  Bytes read(int count) override;

 private:
  void applyLine();
  void applyParityChecking();
  void holdControlLinesInactive();
  void onError(QSerialPort::SerialPortError error);
  PortError failure(const std::string& what);

  QSerialPort port_;
  std::string name_;
  LineSettings settings_;
};

}  // namespace velmora
