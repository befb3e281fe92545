#include <gtest/gtest.h>

#include "protocols/dlt645/Dlt645Annotation.h"
#include "tests/support/GoldenAnnotations.h"
#include "tests/support/Hex.h"

namespace velmora::test {
namespace {

TEST(Dlt645Annotation, GoldenFramesAnnotateToWhatThePageShows) {
  expectGoldenFramesAnnotate("dlt645", byBytes(annotate645Frame),
                             {"edtDz.text", "edtDs.text", "lblY0.caption", "edtSbh.text", "lblYxzt.caption",
                              "lblFzt.caption", "lblCgrcs.caption", "edtOm.text"});
  expectRefusedFramesDescribed("dlt645", byBytes(annotate645Frame));
}

TEST(Dlt645Annotation, BrokenChecksShowBad) {
  // The decoder takes the frame at the first 68H without looking at its end
  // byte or its second 68H.
  expectBrokenChecksShowBad("dlt645", byBytes(annotate645Frame), {"结束符", "起始符"});
}

TEST(Dlt645Annotation, ReadRequestAndAnswerFieldByField) {
  const Bytes request = hexBytes("FE FE FE 68 01 00 00 00 00 00 68 01 02 43 C3 DA 16");
  const FrameAnnotation r = annotate645Frame(request, FrameDirection::Either);
  EXPECT_TRUE(r.accepted) << r.why;
  std::vector<std::string> names;
  for (const FrameField& f : r.fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"前导符", "起始符", "地址", "起始符", "控制码", "数据长度", "数据标识",
                                             "校验和", "结束符"}));
  EXPECT_EQ(r.field("数据标识")->value, "9010");
  EXPECT_EQ(r.field("地址")->value, "000000000001");

  const Bytes answer = hexBytes("68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53 19 16");
  const FrameAnnotation a = annotate645Frame(answer, FrameDirection::Either);
  ASSERT_NE(a.field("读数"), nullptr);
  EXPECT_EQ(a.field("读数")->start, 12u);
  EXPECT_EQ(a.field("读数")->length, 4u);
  EXPECT_EQ(fieldLine(answer, *a.field("校验和")), "校验和\t19\t19H\tok");
}

TEST(Dlt645Annotation, WhatThePageCannotPlaceIsUnplaced) {
  const struct {
    const char* bytes;
    bool accepted;
    const char* unplacedBytes;  // the first "未识别" field's bytes, "" for none
  } cases[] = {
      {"00 11 22", false, "00 11 22"},                               // no 68H at all
      {"68 01 00 00", false, ""},                                    // cut short: described as far as it goes
      {"68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53 18 16", false, ""},  // a wrong sum
      {"AA 68 01 00 00 00 00 00 68 84 00 55 16", true, ""},          // noise the decoder skips
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes b = hexBytes(c.bytes);
    const FrameAnnotation a = annotate645Frame(b, FrameDirection::Answer);
    EXPECT_EQ(a.accepted, c.accepted) << a.why;
    if (!c.accepted) {
      EXPECT_FALSE(a.why.empty());
    }
    expectCoversEveryByte(a, b.size());
    std::string unplaced;
    for (const FrameField& f : a.fields) {
      if (f.name == kUnplacedField && unplaced.empty()) unplaced = fieldBytesText(b, f);
    }
    EXPECT_EQ(unplaced, c.unplacedBytes);
  }
}

}  // namespace
}  // namespace velmora::test
