// The Modbus page's description of a frame reads the page's settings as its
// decoder does: each golden frame is described with the settings its file
// names, through the page entry.
#include <gtest/gtest.h>

#include "protocols/common/Codecs.h"
#include "protocols/modbus/ModbusDecoder.h"
#include "tests/modbus/ModbusStation.h"
#include "tests/support/GoldenAnnotations.h"

namespace velmora::test {
namespace {

FrameAnnotation describedByThePage(const GoldenFrame& frame, const Bytes& bytes) {
  ModbusStation st;
  for (const auto& [key, value] : frame.expected) {
    if (key.rfind("frame.set.", 0) == 0) st.set(key.substr(10), value);
  }
  // An answer is read as the answer to its command's request, which is out.
  if (frame.kindOf() == "answer") {
    Control* command = st.f().find(frame.value("frame.command"));
    EXPECT_NE(command, nullptr);
    if (command) st.click(*command);
  }
  const ProtocolPage& page = st.entry();
  EXPECT_TRUE(page.annotate);
  return page.annotate(bytes, goldenDirection(frame));
}

TEST(ModbusAnnotation, GoldenFramesAnnotateToWhatThePageShows) {
  // An acknowledged set shows the new-address box's text, which no byte of
  // the acknowledgement carries.
  expectGoldenFramesAnnotate("modbus", describedByThePage, {"edMODBUSData.text", "edMODBUSAddr.text"},
                             {"ack_from_requested_address", "ack_new_address", "ack_slave_zero"});
  expectRefusedFramesDescribed("modbus", describedByThePage);
}

TEST(ModbusAnnotation, BrokenChecksShowBad) { expectBrokenChecksShowBad("modbus", describedByThePage); }

TEST(ModbusAnnotation, TheValueFollowsThePagesFormatAndAnExceptionSaysWhatItMeans) {
  ModbusStation st;
  const Bytes value = hexBytes("01 03 04 00 00 50 04 C7 F0");
  st.set("cbMODBUSDataType", "0");
  EXPECT_EQ(st.entry().annotate(value, FrameDirection::Either).field("数值V")->value, "204.84");
  st.set("cbMODBUSDataType", "1");
  EXPECT_EQ(st.entry().annotate(value, FrameDirection::Either).field("数值V")->value, "0050.04");

  Bytes exception = hexBytes("01 83 02");
  const std::uint16_t crc = ModbusCrc16(exception);
  exception.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  exception.push_back(static_cast<std::uint8_t>(crc >> 8));
  const FrameAnnotation e = st.entry().annotate(exception, FrameDirection::Answer);
  EXPECT_TRUE(e.accepted) << e.why;
  ASSERT_NE(e.field("异常码"), nullptr);
  EXPECT_EQ(e.field("异常码")->value, modbusExceptionText(0x02));

  // Another slave's answer is a frame, but not one the page waits for.
  const FrameAnnotation other = st.entry().annotate(hexBytes("02 03 04 00 00 00 05 09 30"), FrameDirection::Answer);
  EXPECT_FALSE(other.accepted);
  EXPECT_EQ(other.field("CRC")->check, FieldCheck::Ok);
}

}  // namespace
}  // namespace velmora::test
