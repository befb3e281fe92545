#include "ui/adapters/QtSerialPortAdapter.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <cctype>

#include "platform/StationError.h"
#include "platform/SystemClock.h"
#include "ui/adapters/SerialPortErrorText.h"
#ifdef Q_OS_UNIX
#include "ui/adapters/TermiosParity.h"
#endif

namespace velmora {

namespace {

QSerialPort::StopBits qtStopBits(int bits) { return bits == 1 ? QSerialPort::OneStop : QSerialPort::TwoStop; }
QSerialPort::Parity qtParity(Parity p) { return p == Parity::Even ? QSerialPort::EvenParity : QSerialPort::NoParity; }

// The device path Qt opens for a port name: a path as given, otherwise a
// device name in /dev.
std::string systemLocation(const std::string& name) {
#ifdef Q_OS_UNIX
  if (!name.empty() && name[0] != '/' && name.rfind("./", 0) != 0 && name.rfind("../", 0) != 0) return "/dev/" + name;
#endif
  return name;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

QtSerialPortAdapter::QtSerialPortAdapter(QObject* parent) : QObject(parent) {
  port_.setDataBits(QSerialPort::Data8);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  applyLine();
  stampsTraffic_ = true;
  connect(&port_, &QSerialPort::readyRead, this, [this] {
    // The bytes' time is when Qt saw them come, before the station runs.
    lastArrival_ = localTimeNow();
    const auto waiting = port_.bytesAvailable();
    if (waiting > 0 && onRxChar) onRxChar(static_cast<int>(std::min<qint64>(waiting, 1 << 20)));
  });
  connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPortAdapter::onError);
}

QtSerialPortAdapter::~QtSerialPortAdapter() {
  onRxChar = nullptr;
  port_.close();
}

std::vector<std::string> QtSerialPortAdapter::listPorts() {
  std::vector<std::string> names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    names.push_back(info.systemLocation().toStdString());
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  return names;
}

void QtSerialPortAdapter::setPort(const std::string& name) {
  name_ = name;
  port_.setPortName(QString::fromStdString(name));
}

void QtSerialPortAdapter::setBaudRate(int baud) {
  settings_.baudRate = baud;
  applyLine();
}

void QtSerialPortAdapter::setDataBits(int bits) {
  settings_.dataBits = bits;
  applyLine();
}

void QtSerialPortAdapter::setStopBits(int bits) {
  settings_.stopBits = bits;
  applyLine();
}

void QtSerialPortAdapter::setParity(Parity parity) {
  settings_.parity = parity;
  applyLine();
}

void QtSerialPortAdapter::setParityCheck(bool on) {
  settings_.parityCheck = on;
  applyParityChecking();
}

void QtSerialPortAdapter::setParityReplace(bool on) {
  settings_.parityReplace = on;
  applyParityChecking();
}

// QSerialPort never checks the parity of received bytes and has no policy
// for bytes with a parity error, so the tty's input flags are set here after
// Qt has written its own, at every opening and every parity change. The
// Windows build leaves parity checking to Qt's backend.
void QtSerialPortAdapter::applyParityChecking() {
#ifdef Q_OS_UNIX
  if (!port_.isOpen()) return;
  const int fd = static_cast<int>(port_.handle());
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  t.c_iflag = parityInputFlags(t.c_iflag, settings_);
  tcsetattr(fd, TCSANOW, &t);
#endif
}

// Applied at once on an open port and kept by QSerialPort for later
// openings. A pty refuses parity ("Invalid argument"): harmless there, since
// a pty has no line to frame, so the error is cleared.
void QtSerialPortAdapter::applyLine() {
  port_.setBaudRate(settings_.baudRate);
  port_.setDataBits(static_cast<QSerialPort::DataBits>(settings_.dataBits));
  port_.setStopBits(qtStopBits(settings_.stopBits));
  if (!port_.setParity(qtParity(settings_.parity))) port_.clearError();
  port_.clearError();
  applyParityChecking();
}

// DTR and RTS stay inactive; a pty has no modem lines and refuses both.
void QtSerialPortAdapter::holdControlLinesInactive() {
  port_.setDataTerminalReady(false);
  port_.setRequestToSend(false);
  port_.clearError();
}

void QtSerialPortAdapter::setConnected(bool open) {
  if (open == port_.isOpen()) return;
  if (!open) {
    port_.close();
    port_.clearError();
    return;
  }
  if (name_.empty()) throw PortError("No serial port selected", "未选择串口", "No serial port selected");
  port_.setPortName(QString::fromStdString(name_));
  bool ok = port_.open(QIODevice::ReadWrite);
  if (!ok && settings_.parity != Parity::None && port_.error() != QSerialPort::DeviceNotFoundError &&
      port_.error() != QSerialPort::PermissionError && port_.error() != QSerialPort::OpenError) {
    // A pty cannot take even parity; open it without and keep the setting.
    port_.clearError();
    port_.setParity(QSerialPort::NoParity);
    ok = port_.open(QIODevice::ReadWrite);
    if (ok && !port_.setParity(qtParity(settings_.parity))) port_.clearError();
  }
  if (!ok) throw failure("Cannot open serial port " + name_);
  holdControlLinesInactive();
  applyParityChecking();
  port_.clear();
}

void QtSerialPortAdapter::write(const Bytes& frame) {
  if (!port_.isOpen()) throw PortError("Serial port " + name_ + " is not open", "串口未打开", "Serial port is not open");
  const qint64 n = port_.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
  if (n != static_cast<qint64>(frame.size())) throw failure("Cannot write to serial port " + name_);
  // The frame leaves now, not when the event loop next runs.
  port_.flush();
  lastWrite_ = localTimeNow();
}

// The port's error as the station's error: the operator's reason and Qt's
// own text, which is then cleared.
PortError QtSerialPortAdapter::failure(const std::string& what) {
  const std::string text = port_.errorString().toStdString();
  const std::string reason = serialErrorReason(port_.error(), systemLocation(name_));
  port_.clearError();
  return PortError(what + ": " + text, reason, text);
}

Bytes QtSerialPortAdapter::read(int count) {
  if (count <= 0 || !port_.isOpen()) return {};
  const QByteArray data = port_.read(count);
  return Bytes(data.begin(), data.end());
}

// An unplugged adapter or a pty whose far end is gone reports errors without
// end; closing the port stops them, and the next exchange finds it closed.
// The station learns of it after the signal has returned, so a loss found
// inside a write does not run the station's handler within that write.
void QtSerialPortAdapter::onError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
    if (!port_.isOpen()) return;
    port_.close();
    port_.clearError();
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (onLost) onLost();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace velmora
