// GBK both ways, the same on Linux (iconv) and Windows (code page 936, where
// a "best fit" look-alike or the code page's own replacement characters
// would slip in if asked for).
#include <gtest/gtest.h>

#include <string>

#include "platform/GbkText.h"

using namespace velmora;

namespace {

std::string lossy(const std::string& bytes) {
  return gbkToUtf8Lossy(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(GbkText, Utf8ToGbk) {
  const struct {
    const char* utf8;
    std::string gbk;
  } cases[] = {
      {"中文表号", "\xD6\xD0\xCE\xC4\xB1\xED\xBA\xC5"},
      {"é", "\xA8\xA6"},       // pinyin letters are GBK characters
      {"À", "?"},              // not in GBK; its look-alike à (A8A4) must not stand in
      {"a\xF0\x9F\x98\x80" "b", "a?b"},  // a character beyond 16 bits is one "?"
      {"COM1 测试", "COM1 \xB2\xE2\xCA\xD4"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.utf8;
}

TEST(GbkText, StrictDecodingRefusesWhatIsNotGbk) {
  std::string text;
  EXPECT_TRUE(gbkToUtf8("", text));
  EXPECT_EQ(text, "");
  std::string longGbk;
  std::string longUtf8;
  for (int i = 0; i < 300; ++i) {
    longGbk += "\xB1\xED" "7";
    longUtf8 += "表7";
  }
  EXPECT_TRUE(gbkToUtf8(longGbk, text));
  EXPECT_EQ(text, longUtf8);
  EXPECT_FALSE(gbkToUtf8("\xD6\xD0\xFF", text));
  EXPECT_FALSE(gbkToUtf8("\xD6" "0", text));
}

TEST(GbkText, LossyDecodingMarksEachBadByteAndGoesOn) {
  const struct {
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"\xD6\xD0" "A", "中A"},
      {"\xFF", "\xEF\xBF\xBD"},              // not a private-use character
      {"\xD6" "0", "\xEF\xBF\xBD" "0"},      // a lead byte without its second byte
      {"A\xD6", "A\xEF\xBF\xBD"},            // cut at the end
      {std::string("V\0" "1", 3), std::string("V\0" "1", 3)},  // zero bytes are characters too
  };
  for (const auto& c : cases) EXPECT_EQ(lossy(c.gbk), c.utf8);
}

}  // namespace
