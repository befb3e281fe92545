// The FRM01 answer locator and echo removal on byte vectors, without a
// station: where the answer starts, when the copy check holds, and which
// copy of the request counts as its echo.
#include <gtest/gtest.h>

#include "protocols/frm01/Frm01Decoder.h"
#include "tests/frm01/Frm01Station.h"

using namespace velmora;
using velmora::test::hexBytes;

namespace {

Frm01Location locate(const Bytes& b) { return locateFrm01Answer(b.data(), b.size()); }

}  // namespace

TEST(Frm01Locator, AcceptsTwoEqualCopiesAfterTheFirstBbhThatHasThem) {
  struct Case {
    const char* name;
    const char* bytes;
    bool accepted;
    std::size_t start;
    bool rejected = false;  // a BBH with two copies that differ came on the way
  };
  const Case cases[] = {
      {"read data", "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", true, 0},
      {"noise before", "00 7F BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", true, 2},
      {"bytes after the copy", "BB AA 00 07 00 00 00 00 AA 00 07 00 00 00 00 13 BB", true, 0},
      {"block holding BBH", "BB EE BB BB 00 00 00 00 EE BB BB 00 00 00 00", true, 0},
      {"one byte short", "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05", false, 0},
      {"no BBH", "DD 12 34 00 00 05 67 DD 12 34 00 00 05 67 00", false, 0},
      {"empty", "", false, 0},
      {"copies differ in the last byte", "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 68", false, 0, true},
      {"copies differ in the code", "BB DD 12 34 00 00 05 67 DE 12 34 00 00 05 67", false, 0, true},
      // A failed check at one BBH goes on at the next.
      {"BBH in noise", "BB 01 BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", true, 2, true},
      {"a good frame behind a bad one",
       "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 68 BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", true, 15, true},
      {"a bad frame with the good one not all in",
       "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 68 BB DD 12 34 00 00 05 67 DD 12 34", false, 0, true},
      {"BBH in noise, the answer not all in", "BB 01 BB DD 12 34 00 00 05 67 DD 12 34 00 00 05", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frm01Location at = locate(hexBytes(c.bytes));
    EXPECT_EQ(at.accepted, c.accepted);
    EXPECT_EQ(at.rejected, c.rejected);
    if (c.accepted) {
      EXPECT_EQ(at.start, c.start);
    }
  }
}

TEST(Frm01EchoRemoval, OnlyACopyOfTheRequestBeforeTheFirstBbhIsAnEcho) {
  const Bytes set0057 = hexBytes("EE 00 57 00 00 00 00 EE 00 57 00 00 00 00");
  struct Case {
    const char* name;
    const char* received;
    const char* work;
  };
  const Case cases[] = {
      // The meter answers set address 0057 with BBH and the request itself.
      {"answer equal to the request", "BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00",
       "BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00"},
      {"echo, then that answer",
       "EE 00 57 00 00 00 00 EE 00 57 00 00 00 00 BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00",
       "BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00"},
      {"noise, echo, answer", "13 EE 00 57 00 00 00 00 EE 00 57 00 00 00 00 BB EE",
       "13 BB EE"},
      {"echo without an answer yet", "EE 00 57 00 00 00 00 EE 00 57 00 00 00 00", ""},
      {"no echo", "BB AA 00", "BB AA 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frm01WorkCopy(hexBytes(c.received), set0057), hexBytes(c.work));
  }
  // A request with BBH in its address still loses its echo: the echo starts
  // before the BBH it holds.
  const Bytes toBb00 = hexBytes("EE BB 00 00 00 00 00 EE BB 00 00 00 00 00");
  EXPECT_EQ(frm01WorkCopy(hexBytes("EE BB 00 00 00 00 00 EE BB 00 00 00 00 00 BB EE"), toBb00), hexBytes("BB EE"));
}
