#pragma once
// What a QSerialPort error means to the operator: a few Chinese words beside
// the system's own error text, which stays for whoever sets up the line.
#include <QSerialPort>
#include <string>

namespace velmora {

// The operator's reason for an error of the port at systemLocation (its
// device path). Qt reports a port held by another program (its lock file,
// or an exclusive opening) and a device the user may not open alike as a
// permission error, so the device node itself tells the two apart.
std::string serialErrorReason(QSerialPort::SerialPortError error, const std::string& systemLocation);

}  // namespace velmora
