#pragma once
// Errors that leave a handler and reach the default error box, as the
// window toolkit would show an uncaught exception, after which the station
// goes on running.
#include <stdexcept>
#include <string>

namespace velmora {

class StationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that does not convert to a number (an address pair such as "G1").
class ConvertError : public StationError {
 public:
  explicit ConvertError(const std::string& text)
      : StationError("'" + text + "' is not a valid integer value") {}
};

// The serial port refused an operation (open, write, settings).
class PortError : public StationError {
 public:
  using StationError::StationError;
};

}  // namespace velmora
