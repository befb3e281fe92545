#include <gtest/gtest.h>

#include "protocols/internal/InternalAnnotation.h"
#include "protocols/internal/InternalFrame.h"
#include "tests/support/GoldenAnnotations.h"
#include "tests/support/Hex.h"

namespace velmora::test {
namespace {

TEST(InternalAnnotation, GoldenFramesAnnotateToWhatThePageShows) {
  expectGoldenFramesAnnotate("internal", byBytes(annotateInternalFrame),
                             {"edtAddress.text", "lblMType.caption", "lblValue.caption", "lblMStatus.caption",
                              "lblPassword.caption"});
  expectRefusedFramesDescribed("internal", byBytes(annotateInternalFrame));
}

TEST(InternalAnnotation, BrokenChecksShowBad) { expectBrokenChecksShowBad("internal", byBytes(annotateInternalFrame)); }

TEST(InternalAnnotation, ARequestAsTheStationBuildsItHoldsItsCrc) {
  // The read request of meter 00000001: address, "R".
  const Bytes request = buildInternalFrame(hexBytes("01 00 00 00 52"));
  const FrameAnnotation a = annotateInternalFrame(request, FrameDirection::Either);
  EXPECT_TRUE(a.accepted) << a.why;
  std::string names;
  for (const FrameField& f : a.fields) names += (names.empty() ? "" : " ") + f.name;
  EXPECT_EQ(names, "前导符 帧头 地址 命令 CRC 结束符");
  EXPECT_EQ(a.field("地址")->value, "00000001");
  EXPECT_EQ(a.field("命令")->value, "52H 'R'");
  EXPECT_EQ(a.field("CRC")->check, FieldCheck::Ok);
}

TEST(InternalAnnotation, AnAnswerCutShortOrOfNoKnownCommandIsRefused) {
  const struct {
    const char* bytes;
    const char* why;
  } cases[] = {
      {"53 53 53 53 42 01 00 00 00 52 41 08", "帧不完整：需要23字节"},
      {"53 53 53 53 42 01 00 00 00 7A 00 00 45", "未知命令"},
      {"00 11 22", "没有帧头SSSSB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes b = hexBytes(c.bytes);
    const FrameAnnotation a = annotateInternalFrame(b, FrameDirection::Answer);
    EXPECT_FALSE(a.accepted);
    EXPECT_EQ(a.why, c.why);
    expectCoversEveryByte(a, b.size());
  }
}

}  // namespace
}  // namespace velmora::test
