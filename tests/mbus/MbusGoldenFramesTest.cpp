// Golden frames of the M-Bus page (frames/ and refused/, real frames of
// libmbus's test set among them): requests the page must write byte for
// byte, answers it must show or refuse; and the frame description of each,
// field by field, carrying what the page shows.
#include <gtest/gtest.h>

#include "protocols/mbus/MbusAnnotation.h"
#include "tests/mbus/MbusStation.h"
#include "tests/support/GoldenAnnotations.h"
#include "tests/support/GoldenFrames.h"

using namespace velmora;
using namespace velmora::test;

// Drives golden frames through the page and through the frame annotator, then checks a few frames
// byte by byte. The first test fills the page's controls from a frame's keys and clicks the
// command it names; a request is compared with what reached the port, while an answer is scripted
// as the port's reply. The annotation tests click nothing: they hand an annotate function to
// shared helpers, or call it directly on bytes written out here.
TEST(MbusGoldenFrames, RequestsAreWrittenAndAnswersShownAsTheirFilesSay) {
  GoldenHook<MbusStation> hook;
  hook.run = [](MbusStation& st, const GoldenFrame& frame) {
    for (const auto& [key, value] : frame.expected) {
      // The prefix is 10 characters long, so substr(10) below leaves just the control's name.
      if (key.rfind("frame.set.", 0) != 0) continue;
      Control* control = st.f().find(key.substr(10));
      ASSERT_NE(control, nullptr) << key;
      switch (control->kind()) {
        case ControlKind::Edit: control->setText(value); break;
        case ControlKind::CheckBox: control->setChecked(value == "1"); break;
        default: control->setItemIndex(std::stoi(value)); break;
      }
    }
    Control* command = st.f().find(frame.value("frame.command"));
    ASSERT_NE(command, nullptr);
    if (frame.kindOf() == "request") {
      st.click(*command);
      ASSERT_FALSE(st.port.writes().empty());
      EXPECT_EQ(hexText(st.port.writes()[0]), hexText(frame.bytes));
    } else {
      // The reply has to be queued before the click, since the click is what sends the request.
      st.port.answerNext(ScriptedReply(frame.bytes, 30, 2));
      st.click(*command);
      EXPECT_EQ(st.port.writes().size(), 1u);
    }
    EXPECT_TRUE(st.errorBoxes().empty());
  };
  runGoldenFrames("mbus", hook);
}

TEST(MbusAnnotation, GoldenFramesAnnotateToWhatThePageShows) {
  MbusStation st;
  ASSERT_TRUE(st.entry().annotate);
  expectGoldenFramesAnnotate("mbus", st.entry().annotate,
                             {"edMBUSIdent.text", "lblMBUSManufacturer.caption", "lblMBUSMedium.caption",
                              "lblMBUSStatus.caption", "edMBUSVolume.text", "edMBUSEnergy.text"});
  expectRefusedFramesDescribed("mbus", annotateMbusFrame);
}

TEST(MbusAnnotation, BrokenChecksShowBad) { expectBrokenChecksShowBad("mbus", annotateMbusFrame); }

TEST(MbusAnnotation, ShortAndLongFramesFieldByField) {
  const FrameAnnotation r = annotateMbusFrame(hexBytes("10 7B 05 80 16"), FrameDirection::Either);
  EXPECT_TRUE(r.accepted) << r.why;
  std::vector<std::string> names;
  for (const FrameField& f : r.fields) names.push_back(f.name);
  // Names follow wire order, so a field described out of sequence fails too.
  EXPECT_EQ(names, (std::vector<std::string>{"起始符", "控制域", "地址", "校验和", "结束符"}));
  EXPECT_EQ(r.field("控制域")->value, "REQ_UD2 FCB=1");
  EXPECT_EQ(r.field("地址")->value, "5");

  const Bytes answer = hexBytes("68 15 15 68 08 01 72 78 56 34 12 93 15 01 07 05 00 00 00 0C 13 56 34 12 00 FF 16");
  const FrameAnnotation a = annotateMbusFrame(answer, FrameDirection::Either);
  EXPECT_TRUE(a.accepted) << a.why;
  ASSERT_NE(a.field("体积"), nullptr);
  // 4 header bytes, then C, A and CI, 12 bytes of fixed header, DIF and VIF put the value at
  // offset 21. Its BCD bytes 56 34 12 00 read lowest pair first as 123456, in thousandths of a
  // cubic metre.
  EXPECT_EQ(a.field("体积")->start, 21u);
  EXPECT_EQ(a.field("体积")->length, 4u);
  EXPECT_EQ(a.field("体积")->value, "123.456 m³");
  EXPECT_EQ(a.field("表号")->value, "12345678");
  EXPECT_EQ(a.field("制造商")->value, "ELS");

  struct Case {
    const char* bytes;
    // The refused rows include a doubled ack, cut-off long frames and a short frame whose sum
    // should be 45, not 46.
    bool accepted;
  } cases[] = {{"E5", true}, {"E5 E5", false}, {"00 11", false}, {"68 13 13", false}, {"10 40 05 46 16", false},
               {"68 13 13 68 08 01 72 78 56", false}};
  for (const Case& c : cases) {
    const Bytes b = hexBytes(c.bytes);
    const FrameAnnotation x = annotateMbusFrame(b, FrameDirection::Answer);
    EXPECT_EQ(x.accepted, c.accepted) << c.bytes;
    if (!c.accepted) EXPECT_FALSE(x.why.empty()) << c.bytes;
    // Holds for refused input as well: a description may not leave bytes out.
    expectCoversEveryByte(x, b.size());
  }
}
