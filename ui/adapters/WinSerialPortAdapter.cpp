#include "ui/adapters/WinSerialPortAdapter.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <QTimer>
#include <algorithm>
#include <cctype>

#include "platform/StationError.h"
#include "platform/WideText_win.h"
#include "ui/adapters/QtEventLoop.h"

namespace velmora {

namespace {

HANDLE asHandle(void* h) { return static_cast<HANDLE>(h); }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string systemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
    wide.pop_back();
  std::string out = wideToUtf8(wide);
  return out.empty() ? "error " + std::to_string(code) : out;
}

// The operator's reason for an opening Windows refused; a port that another
// program holds is refused as access denied.
std::string openReason(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "设备不存在";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "设备忙";
    default: return "未知错误";
  }
}

// "COM7" and "com12" become \\.\COM7 and \\.\com12 (the only way to reach
// COM10 and above); a name given as a device path already is kept.
std::wstring devicePath(const std::string& name) {
  if (name.rfind("\\\\.\\", 0) == 0) return utf8ToWide(name);
  return L"\\\\.\\" + utf8ToWide(name);
}

// The line as the station wants it: 8 data bits, no flow control, DTR and
// RTS held inactive, binary, errors not ending the traffic.
void describeLine(DCB& dcb, const LineSettings& s, bool withParity) {
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = static_cast<DWORD>(s.baudRate);
  dcb.ByteSize = static_cast<BYTE>(s.dataBits);
  const bool even = withParity && s.parity == Parity::Even;
  dcb.Parity = even ? EVENPARITY : NOPARITY;
  dcb.StopBits = s.stopBits == 1 ? ONESTOPBIT : TWOSTOPBITS;
  dcb.fBinary = TRUE;
  dcb.fParity = even && s.parityCheck ? TRUE : FALSE;
  // A byte with a parity error is replaced (by 0) only while parity is checked.
  dcb.fErrorChar = even && s.parityCheck && s.parityReplace ? TRUE : FALSE;
  dcb.ErrorChar = 0;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
}

}  // namespace

WinSerialPortAdapter::WinSerialPortAdapter(QObject* parent)
    : QObject(parent), poll_(std::make_unique<QTimer>()) {
  poll_->setTimerType(Qt::PreciseTimer);
  poll_->setInterval(kPollMs);
  connect(poll_.get(), &QTimer::timeout, this, [this] { poll(); });
}

WinSerialPortAdapter::~WinSerialPortAdapter() {
  onRxChar = nullptr;
  onLost = nullptr;
  closeHandle();
}

std::vector<std::string> WinSerialPortAdapter::listPorts() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key);
  // No key: no serial port was ever installed.
  if (rc == ERROR_FILE_NOT_FOUND) return names;
  if (rc != ERROR_SUCCESS) throw PortError("Cannot list the serial ports: " + systemText(static_cast<DWORD>(rc)));
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    DWORD nameLength = 256;
    wchar_t data[256];
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    const LONG e = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
    if (e == ERROR_NO_MORE_ITEMS) break;
    if (e != ERROR_SUCCESS || type != REG_SZ) continue;
    std::wstring port(data, dataBytes / sizeof(wchar_t));
    while (!port.empty() && port.back() == L'\0') port.pop_back();
    if (!port.empty()) names.push_back(wideToUtf8(port));
  }
  RegCloseKey(key);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  return names;
}

void WinSerialPortAdapter::setBaudRate(int baud) {
  settings_.baudRate = baud;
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
// next opening. A driver that refuses even parity (wine's COM port on a pty,
// whose terminal layer refuses PARENB) gets the line without it: a pty has
// no line to frame, and the traffic goes on as on Linux.
void WinSerialPortAdapter::applyLine() {
  if (!handle_) return;
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(asHandle(handle_), &dcb)) return;
  describeLine(dcb, settings_, true);
  if (SetCommState(asHandle(handle_), &dcb)) return;
  const DWORD why = GetLastError();
  if (settings_.parity == Parity::Even) {
    describeLine(dcb, settings_, false);
    if (SetCommState(asHandle(handle_), &dcb)) return;
  }
  throw PortError("Cannot set the line of serial port " + name_ + ": " + systemText(why));
}

void WinSerialPortAdapter::setConnected(bool open) {
  if (open == connected()) return;
  if (!open) {
    closeHandle();
    return;
  }
  if (name_.empty()) throw PortError("No serial port selected", "未选择串口", "No serial port selected");
  HANDLE h = CreateFileW(devicePath(name_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    const std::string text = systemText(why);
    throw PortError("Cannot open serial port " + name_ + ": " + text, openReason(why), text);
  }
  handle_ = h;
  // A read returns at once with what has arrived; a write gives up after
  // the frame's time at 1200 baud plus two seconds rather than hang the
  // window.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.WriteTotalTimeoutMultiplier = 10;
  timeouts.WriteTotalTimeoutConstant = 2000;
  try {
    if (!SetCommTimeouts(h, &timeouts) || !SetupComm(h, 4096, 4096)) {
      throw PortError("Cannot set up serial port " + name_ + ": " + systemText(GetLastError()));
    }
    applyLine();
  } catch (...) {
    closeHandle();
    throw;
  }
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  received_.clear();
  poll_->start();
}

// Looks at the port every few milliseconds on the loop: a read that returns
// at once is the one way of taking what has arrived that behaves alike on
// Windows' own drivers and on wine's COM ports (wine completes neither an
// overlapped read that waits for the first byte nor, reliably, a wait for
// received characters).
void WinSerialPortAdapter::poll() {
  if (!handle_) return;
  const std::size_t had = received_.size();
  std::uint8_t buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(asHandle(handle_), buffer, sizeof buffer, &n, nullptr)) {
      lose();
      return;
    }
    if (n == 0) break;
    received_.insert(received_.end(), buffer, buffer + n);
  }
  if (received_.size() > had && onRxChar) {
    onRxChar(static_cast<int>(received_.size()));
    QtEventLoop::endWait();
  }
}

void WinSerialPortAdapter::write(const Bytes& frame) {
  if (!handle_) throw PortError("Serial port " + name_ + " is not open");
  DWORD n = 0;
  if (!WriteFile(asHandle(handle_), frame.data(), static_cast<DWORD>(frame.size()), &n, nullptr)) {
    throw PortError("Cannot write to serial port " + name_ + ": " + systemText(GetLastError()));
  }
  if (n != frame.size()) throw PortError("Cannot write to serial port " + name_ + ": the write timed out");
}

Bytes WinSerialPortAdapter::read(int count) {
  if (count <= 0 || !handle_) return {};
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), received_.size());
  Bytes out(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

void WinSerialPortAdapter::closeHandle() {
  if (!handle_) return;
  poll_->stop();
  CloseHandle(asHandle(handle_));
  handle_ = nullptr;
  received_.clear();
}

// A pulled-out adapter (or a pty whose far end closed) fails the read: the
// port is closed, so the next exchange finds it closed, and the station
// learns of it after the current event has returned, as on Linux.
void WinSerialPortAdapter::lose() {
  closeHandle();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (onLost) onLost();
        QtEventLoop::endWait();
      },
      Qt::QueuedConnection);
}

}  // namespace velmora
