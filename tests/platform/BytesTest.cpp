// Searching byte strings: what every decoder's echo removal and answer
// search rely on, with partial matches, ends and empty inputs.
#include <gtest/gtest.h>

#include "platform/Bytes.h"

using namespace velmora;

TEST(FindBytes, FirstWholeOccurrenceAfterPartialMatches) {
  struct Case {
    Bytes hay, needle;
    std::size_t from, at;
  };
  const Bytes header = bytesOf("SSSSB");
  const Case cases[] = {
      {bytesOf("SSSSSSB"), header, 0, 2},
      {bytesOf("xSSSSBySSSSB"), header, 0, 1},
      {bytesOf("xSSSSBySSSSB"), header, 2, 7},
      {bytesOf("SSSSBx"), header, 1, npos},
      {bytesOf("SSSS"), header, 0, npos},
      {bytesOf("SSSSB"), header, 0, 0},
      {bytesOf("ab"), bytesOf("b"), 0, 1},
      {Bytes{0x00, 0x68, 0x00}, Bytes{0x68, 0x00}, 0, 1},
      {Bytes{}, header, 0, npos},
      {header, Bytes{}, 0, npos},
      {header, header, 6, npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findBytes(c.hay, c.needle, c.from), c.at) << hexText(c.hay) << "/ " << hexText(c.needle);
  }
}
