#pragma once
// The station's serial port on Windows, a WinComPort on the Qt loop: the
// port is read without waiting every few milliseconds by a timer of the
// loop, so received bytes reach the station on the user-interface thread as
// they arrive, also while a send routine waits by processing events.
#include <QObject>
#include <memory>

#include "platform/SerialPort.h"
#include "platform/WinComPort_win.h"

class QTimer;

namespace velmora {

class WinSerialPortAdapter : public QObject, public SerialPort {
  Q_OBJECT

 public:
  explicit WinSerialPortAdapter(QObject* parent = nullptr);
  ~WinSerialPortAdapter() override;

  std::vector<std::string> listPorts() override { return listComPorts(); }

  void setPort(const std::string& name) override { name_ = name; }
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
  // 5 ms: under a character's time at 1200 baud (9 ms), a quarter of the
  // 50 ms settle time.
  static constexpr int kPollMs = 5;

  void applyLine();
  void poll();
  void closePort();
  void lose();

  WinComPort port_;
  std::unique_ptr<QTimer> poll_;
  Bytes received_;
  std::string name_;
  LineSettings settings_;
};

}  // namespace velmora
