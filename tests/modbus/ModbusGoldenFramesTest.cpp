// Modbus frames built by a third-party library (pymodbus, see
// frames/make_frames.py): requests the page must write byte for byte, and
// answers it must decode to the expected fields or refuse.
#include <gtest/gtest.h>

#include "tests/modbus/ModbusStation.h"
#include "tests/support/GoldenFrames.h"

using namespace velmora;
using namespace velmora::test;

TEST(ModbusGoldenFrames, RequestsAndAnswersAgreeWithTheThirdPartyLibrary) {
  GoldenHook<ModbusStation> hook;
  hook.run = [](ModbusStation& st, const GoldenFrame& frame) {
    for (const auto& [key, value] : frame.expected) {
      if (key.rfind("frame.set.", 0) == 0) st.set(key.substr(10), value);
    }
    Control* command = st.f().find(frame.value("frame.command"));
    ASSERT_NE(command, nullptr);
    const std::string& kind = frame.value("frame.kind");
    if (kind == "request") {
      st.click(*command);
      ASSERT_EQ(st.port.writes().size(), 1u);
      EXPECT_EQ(hexText(st.port.writes()[0]), hexText(frame.bytes));
    } else {
      ASSERT_EQ(kind, "answer");
      st.click(*command, frame.bytes);
      EXPECT_EQ(st.port.writes().size(), 1u);
    }
    EXPECT_TRUE(st.errorBoxes().empty());
  };
  runGoldenFrames("modbus", hook);
}
