#include "ui/adapters/WinSerialPortAdapter.h"

#include <QTimer>
#include <algorithm>

#include "platform/StationError.h"
#include "platform/SystemClock.h"
#include "ui/adapters/QtEventLoop.h"

namespace velmora {

WinSerialPortAdapter::WinSerialPortAdapter(QObject* parent)
    : QObject(parent), poll_(std::make_unique<QTimer>()) {
  stampsTraffic_ = true;
  poll_->setTimerType(Qt::PreciseTimer);
  poll_->setInterval(kPollMs);
  connect(poll_.get(), &QTimer::timeout, this, [this] { poll(); });
}

WinSerialPortAdapter::~WinSerialPortAdapter() {
  onRxChar = nullptr;
  onLost = nullptr;
  closePort();
}

void WinSerialPortAdapter::setBaudRate(int baud) {
  settings_.baudRate = baud;
  applyLine();
}

void WinSerialPortAdapter::setDataBits(int bits) {
  settings_.dataBits = bits;
  applyLine();
}

void WinSerialPortAdapter::setStopBits(int bits) {
  settings_.stopBits = bits;
  applyLine();
}

void WinSerialPortAdapter::setParity(Parity parity) {
  settings_.parity = parity;
  applyLine();
}

void WinSerialPortAdapter::setParityCheck(bool on) {
  settings_.parityCheck = on;
  applyLine();
}

void WinSerialPortAdapter::setParityReplace(bool on) {
  settings_.parityReplace = on;
  applyLine();
}

// Applied at once on an open port; a closed one takes the settings at its
// next opening.
void WinSerialPortAdapter::applyLine() { port_.apply(settings_); }

void WinSerialPortAdapter::setConnected(bool open) {
  if (open == connected()) return;
  if (!open) {
    closePort();
    return;
  }
  port_.open(name_, settings_);
  received_.clear();
  poll_->start();
}

void WinSerialPortAdapter::poll() {
  if (!port_.isOpen()) return;
  const std::size_t had = received_.size();
  if (!port_.take(received_)) {
    lose();
    return;
  }
  // The poll that found the bytes stamps them: within its few milliseconds.
  if (received_.size() > had) lastArrival_ = localTimeNow();
  if (received_.size() > had && onRxChar) {
    onRxChar(static_cast<int>(received_.size()));
    QtEventLoop::endWait();
  }
}

void WinSerialPortAdapter::write(const Bytes& frame) {
  port_.write(frame);
  lastWrite_ = localTimeNow();
}

Bytes WinSerialPortAdapter::read(int count) {
  if (count <= 0 || !port_.isOpen()) return {};
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), received_.size());
  Bytes out(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

void WinSerialPortAdapter::closePort() {
  poll_->stop();
  port_.close();
  received_.clear();
}

// A pulled-out adapter (or a pty whose far end closed) has closed the port,
// so the next exchange finds it closed, and the station learns of it after
// the current event has returned, as on Linux.
void WinSerialPortAdapter::lose() {
  closePort();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (onLost) onLost();
        QtEventLoop::endWait();
      },
      Qt::QueuedConnection);
}

}  // namespace velmora
