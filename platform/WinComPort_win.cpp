#include "platform/WinComPort_win.h"

#include <algorithm>
#include <cctype>

#include "platform/StationError.h"
#include "platform/WideText_win.h"

namespace velmora {

namespace {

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

}  // namespace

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

std::vector<std::string> listComPorts() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key);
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

void WinComPort::open(const std::string& name, const LineSettings& line) {
  close();
  if (name.empty()) throw PortError("No serial port selected", "未选择串口", "No serial port selected");
  name_ = name;
  HANDLE h = CreateFileW(devicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    const std::string text = systemText(why);
    throw PortError("Cannot open serial port " + name + ": " + text, openReason(why), text);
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
      throw PortError("Cannot set up serial port " + name + ": " + systemText(GetLastError()));
    }
    apply(line);
  } catch (...) {
    close();
    throw;
  }
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
}

void WinComPort::close() {
  if (!isOpen()) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

// A pty behind wine's COM port has no parity to give: its terminal layer
// drops PARENB from a request, and fails the request (EINVAL) when nothing
// else in it changes. A pty has no line to frame, so the traffic goes on
// without the parity either way, as on Linux.
void WinComPort::apply(const LineSettings& line) {
  if (!isOpen()) return;
  DCB dcb = lineInEffect();
  describeLine(dcb, line, true);
  parityRefused_ = false;
  if (SetCommState(handle_, &dcb)) {
    parityRefused_ = line.parity == Parity::Even && lineInEffect().Parity != EVENPARITY;
    return;
  }
  const DWORD why = GetLastError();
  if (line.parity == Parity::Even) {
    describeLine(dcb, line, false);
    if (SetCommState(handle_, &dcb)) {
      parityRefused_ = true;
      return;
    }
  }
  throw PortError("Cannot set the line of serial port " + name_ + ": " + systemText(why));
}

DCB WinComPort::lineInEffect() const {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!isOpen() || !GetCommState(handle_, &dcb)) {
    throw PortError("Cannot read the line of serial port " + name_ + ": " + systemText(GetLastError()));
  }
  return dcb;
}

void WinComPort::write(const Bytes& frame) {
  if (!isOpen()) throw PortError("Serial port " + name_ + " is not open");
  DWORD n = 0;
  if (!WriteFile(handle_, frame.data(), static_cast<DWORD>(frame.size()), &n, nullptr)) {
    throw PortError("Cannot write to serial port " + name_ + ": " + systemText(GetLastError()));
  }
  if (n != frame.size()) throw PortError("Cannot write to serial port " + name_ + ": the write timed out");
}

// A read that returns at once is the one way of taking what has arrived
// that behaves alike on Windows' own drivers and on wine's COM ports (wine
// completes neither an overlapped read that waits for the first byte nor,
// reliably, a wait for received characters). A pulled-out adapter fails
// the status query (and the read); on wine a pty whose far end closed
// still reads as empty, while its status query fails (ERROR_NOT_READY).
bool WinComPort::take(Bytes& into) {
  if (!isOpen()) return true;
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle_, &errors, &status)) {
    close();
    return false;
  }
  std::uint8_t buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(handle_, buffer, sizeof buffer, &n, nullptr)) {
      close();
      return false;
    }
    if (n == 0) return true;
    into.insert(into.end(), buffer, buffer + n);
  }
}

}  // namespace velmora
