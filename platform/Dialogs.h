#pragma once
// Message, confirmation and error boxes.
#include <string>

namespace velmora {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // An error box with one OK button (input errors: "地址输入错误！").
  virtual void error(const std::string& title, const std::string& text) = 0;
  // OK and Cancel, Cancel the default; true only for OK.
  virtual bool confirm(const std::string& title, const std::string& text) = 0;
  // A warning box with one OK button.
  virtual void warning(const std::string& title, const std::string& text) = 0;
};

// Title of the default error box that shows an error no handler caught.
inline constexpr const char* kAppTitle = "Velmora";
// Title of input-error boxes.
inline constexpr const char* kErrorTitle = "Error";
// Title of confirmations of commands that change a meter.
inline constexpr const char* kConfirmTitle = "提示窗口";

}  // namespace velmora
