#include <gtest/gtest.h>

#include "protocols/cjt188/Cjt188Annotation.h"
#include "protocols/cjt188/Cjt188Frame.h"
#include "protocols/common/SumCheckedFrame.h"
#include "tests/support/GoldenAnnotations.h"
#include "tests/support/Hex.h"

namespace velmora::test {
namespace {

TEST(Cjt188Annotation, GoldenFramesAnnotateToWhatThePageShows) {
  // The page takes the frame at the first 68H without looking at its end
  // byte, and shows nothing of a code it does not know.
  expectGoldenFramesAnnotate("cjt188", byBytes(annotate188Frame),
                             {"edtDz188.text", "lblMType188.caption", "lblDi01.caption", "lblSer.caption",
                              "lblDs188.caption", "lblDs188Dong.caption", "lblDateTime188.caption", "lblS0.caption",
                              "lblS1.caption"},
                             {"unknown_code_accepted", "refused_read"}, {"结束符"});
  expectRefusedFramesDescribed("cjt188", byBytes(annotate188Frame));
}

TEST(Cjt188Annotation, BrokenChecksShowBad) { expectBrokenChecksShowBad("cjt188", byBytes(annotate188Frame), {"结束符"}); }

TEST(Cjt188Annotation, ARequestAndAStrayByteBehindAnAnswer) {
  const Bytes request = withSumFramePreamble(completeSumFrame(
      cjt188Request(0x10, cjt188Address("00000805000001"), cjt188::ReadData, {0x90, 0x1F}, 0x00)));
  const FrameAnnotation r = annotate188Frame(request, FrameDirection::Either);
  EXPECT_TRUE(r.accepted) << r.why;
  EXPECT_EQ(r.field("地址")->value, "00000805000001");
  EXPECT_EQ(r.field("数据标识")->value, "901F");
  EXPECT_EQ(r.field("表类型")->value, "水表");
  EXPECT_FALSE(r.hasUnplaced());

  // A stray byte behind a whole frame is left out, as the decoder does.
  const Bytes trailing = hexBytes("68 10 02 00 00 05 08 00 00 81 09 90 1F 00 45 23 01 00 00 00 29 16 00");
  const FrameAnnotation t = annotate188Frame(trailing, FrameDirection::Answer);
  EXPECT_TRUE(t.accepted) << t.why;
  EXPECT_EQ(t.fields.back().name, "帧后字节");
  EXPECT_EQ(t.field("当前累积流量")->value, "000123.45");
}

}  // namespace
}  // namespace velmora::test
