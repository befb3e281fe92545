#pragma once
// Errors that leave a handler and reach the default error box, as the
// window toolkit would show an uncaught exception, after which the station
// goes on running.
#include <stdexcept>
#include <string>
#include <utility>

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

// The serial port refused an operation (open, write, settings). Besides the
// message it may carry the operator's reason in a few Chinese words
// ("设备忙") and the system's own error text ("Device or resource busy"),
// which the status bar and the runner show beside the station's text.
class PortError : public StationError {
 public:
  explicit PortError(const std::string& what, std::string reason = {}, std::string systemText = {})
      : StationError(what), reason_(std::move(reason)), systemText_(std::move(systemText)) {}
  const std::string& reason() const { return reason_; }
  const std::string& systemText() const { return systemText_; }

 private:
  std::string reason_;
  std::string systemText_;
};

}  // namespace velmora
