#include "ui/adapters/SerialPortErrorText.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velmora {

namespace {

// A permission error on a node this user may read and write: another
// program has the port.
bool userMayOpen(const std::string& systemLocation) {
#ifdef Q_OS_UNIX
  // Checked with the effective user, the one that opens the port.
  return !(faccessat(AT_FDCWD, systemLocation.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES);
#else
  // Windows refuses a port that another program holds with "access denied".
  (void)systemLocation;
  return true;
#endif
}

}  // namespace

std::string serialErrorReason(QSerialPort::SerialPortError error, const std::string& systemLocation) {
  switch (error) {
    case QSerialPort::NoError: return {};
    case QSerialPort::DeviceNotFoundError: return "设备不存在";
    case QSerialPort::PermissionError: return userMayOpen(systemLocation) ? "设备忙" : "没有权限";
    case QSerialPort::OpenError: return "串口已打开";
    case QSerialPort::NotOpenError: return "串口未打开";
    case QSerialPort::WriteError: return "写入失败";
    case QSerialPort::ReadError: return "读取失败";
    case QSerialPort::ResourceError: return "设备不可用";
    case QSerialPort::UnsupportedOperationError: return "设备不支持此设置";
    case QSerialPort::TimeoutError: return "超时";
    case QSerialPort::UnknownError: break;
  }
  return "未知错误";
}

}  // namespace velmora
