/*
 * Checks how FRM01 frames are split into named fields. Golden frames and frames with broken checks
 * go through helpers shared with other protocols, which receive the annotator wrapped by byBytes.
 * The last test calls the annotator directly with a direction and compares the field names in
 * order.
 */
#include <gtest/gtest.h>

#include "protocols/frm01/Frm01Annotation.h"
#include "tests/support/GoldenAnnotations.h"
#include "tests/support/Hex.h"

namespace velmora::test {
namespace {

TEST(Frm01Annotation, GoldenFramesAnnotateToWhatThePageShows) {
  // The page shows nothing of an answer code it does not know.
  expectGoldenFramesAnnotate("frm01", byBytes(annotateFrm01Frame), {"edtKLMbdz.text", "lblKLMds.caption"}, {"unknown_code"});
  expectRefusedFramesDescribed("frm01", byBytes(annotateFrm01Frame));
}

TEST(Frm01Annotation, BrokenChecksShowBad) { expectBrokenChecksShowBad("frm01", byBytes(annotateFrm01Frame)); }

// The second copy of a block is one field, whatever its length. A bad copy keeps the full field
// list and only loses acceptance, while a frame cut short after BB DD 12 34 00 shows its rest as
// plain data.
TEST(Frm01Annotation, RequestsAndAnswersApart) {
  const struct {
    const char* bytes;
    FrameDirection direction;
    bool accepted;
    const char* fields;
  } cases[] = {
      {"DD 12 34 00 00 00 00 DD 12 34 00 00 00 00", FrameDirection::Either, true, "命令码 地址 数据 数据 数据 数据 副本"},
      {"AE 00 12 00 00 00 00 00 AE 00 12 00 00 00 00 00", FrameDirection::Request, true,
       "命令码 地址 数据 数据 数据 数据 数据 副本"},
      {"BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", FrameDirection::Either, true, "起始符 应答码 地址 表状态 读数 副本"},
      // A BBH in noise: the check fails there and goes on at the next BBH.
      {"BB 01 BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", FrameDirection::Answer, true,
       "跳过 起始符 应答码 地址 表状态 读数 副本"},
      {"BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 68", FrameDirection::Answer, false,
       "起始符 应答码 地址 表状态 读数 副本"},
      {"BB DD 12 34 00", FrameDirection::Answer, false, "起始符 应答码 地址 数据"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes b = hexBytes(c.bytes);
    const FrameAnnotation a = annotateFrm01Frame(b, c.direction);
    EXPECT_EQ(a.accepted, c.accepted) << a.why;
    std::string names;
    // Joined with single spaces, so a missing, extra or misplaced field changes the text.
    for (const FrameField& f : a.fields) names += (names.empty() ? "" : " ") + f.name;
    EXPECT_EQ(names, c.fields);
    expectCoversEveryByte(a, b.size());
  }
}

}  // namespace
}  // namespace velmora::test
