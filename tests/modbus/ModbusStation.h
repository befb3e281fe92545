#pragma once
// The station started with the Modbus page shown, its port open, OK the
// answer to every confirmation and an answer time-out of 1000 ms.
#include <gtest/gtest.h>

#include <string>

#include "protocols/modbus/ModbusControls.h"
#include "tests/support/Hex.h"
#include "tests/support/PageStation.h"

namespace velmora::test {

class ModbusStation : public PageStation<ModbusControls> {
 public:
  ModbusControls& c() { return controls(); }

  // A control set as the operator leaves it: an edit's text, a radio
  // group's or list's item, a check box.
  void set(const std::string& name, const std::string& value) {
    Control* control = f().find(name);
    if (!control) throw std::invalid_argument("no control " + name);
    switch (control->kind()) {
      case ControlKind::Edit: control->setText(value); break;
      case ControlKind::CheckBox: control->setChecked(value == "1"); break;
      default: control->setItemIndex(std::stoi(value)); break;
    }
  }

  // The operator's click on a command, answered by reply when given.
  void click(Control& command, const Bytes& reply = {}, int delayMs = 30) {
    if (!reply.empty()) port.answerNext(ScriptedReply(reply, delayMs));
    f().click(command);
  }

};

}  // namespace velmora::test
