// FRM01 requests as bytes: the doubled blocks of every command, the address
// pairs of the boxes, and the "+" step of the new address.
#include <gtest/gtest.h>

#include "platform/StationError.h"
#include "protocols/frm01/Frm01Frame.h"
#include "tests/frm01/Frm01Station.h"

using namespace velmora;
using velmora::test::hexBytes;

// Checks the request builders and the two address helpers as plain functions on text and bytes.
// frm01AddressBytes turns box text into two bytes, a builder puts them behind the command code,
// and the finished block is sent twice. Read and address commands use blocks of seven bytes, valve
// and alarm commands blocks of eight. The "+" step counts in decimal while the frame reads the
// same characters as hexadecimal pairs, so the two views must not be mixed.
TEST(Frm01Requests, EveryCommandSendsItsBlockTwice) {
  struct Case {
    const char* name;
    Bytes frame;
    const char* expected;
  };
  const Case cases[] = {
      {"read address", frm01ReadAddressRequest(), "AA 00 00 00 00 00 00 AA 00 00 00 00 00 00"},
      {"read data 1234", frm01ReadDataRequest(frm01AddressBytes("1234")), "DD 12 34 00 00 00 00 DD 12 34 00 00 00 00"},
      {"set address 0057", frm01SetAddressRequest(frm01AddressBytes("0057")),
       "EE 00 57 00 00 00 00 EE 00 57 00 00 00 00"},
      {"change 1234 to 0057", frm01ChangeAddressRequest(frm01AddressBytes("1234"), frm01AddressBytes("0057")),
       "CC 12 34 00 57 00 00 CC 12 34 00 57 00 00"},
      {"valve open", frm01MeterCommandRequest(frm01_code::ValveOpen, frm01AddressBytes("1234")),
       "AE 12 34 00 00 00 00 00 AE 12 34 00 00 00 00 00"},
      {"valve close", frm01MeterCommandRequest(frm01_code::ValveClose, frm01AddressBytes("0001")),
       "EA 00 01 00 00 00 00 00 EA 00 01 00 00 00 00 00"},
      {"set alarm", frm01MeterCommandRequest(frm01_code::SetAlarm, frm01AddressBytes("ABCD")),
       "CD AB CD 00 00 00 00 00 CD AB CD 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.frame, hexBytes(c.expected));
  }
}

// A lone digit is the low half of its byte: "123" splits into "12" and "3" and gives 12 03, not 12
// 30. A missing pair is 00, and characters after the fourth are ignored.
TEST(Frm01Address, PairsReadAsHexInTextOrderShortPairsAsWritten) {
  struct Case {
    const char* text;
    Frm01Address bytes;
  };
  const Case cases[] = {
      {"1234", {0x12, 0x34}}, {"0057", {0x00, 0x57}}, {"abCD", {0xAB, 0xCD}}, {"12", {0x12, 0x00}},
      {"123", {0x12, 0x03}},  {"1", {0x01, 0x00}},    {"", {0x00, 0x00}},     {"123456", {0x12, 0x34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(frm01AddressBytes(c.text), c.bytes);
  }
}

// The message quotes the failing pair, not the whole text: in "123Z" the pair "12" converts and
// the error names '3Z'. A space or a sign inside a pair is refused as well.
TEST(Frm01Address, NonHexPairIsAConversionErrorNamingThatPair) {
  struct Case {
    const char* text;
    const char* pair;
  };
  const Case cases[] = {{"G1", "G1"}, {"12X4", "X4"}, {"1 34", "1 "}, {"-1", "-1"}, {"123Z", "3Z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      frm01AddressBytes(c.text);
      // Without this line a text that converts by mistake would pass, because the check in the
      // handler would never run.
      ADD_FAILURE() << "converted";
    } catch (const ConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + c.pair + "'"), std::string::npos) << e.what();
    }
  }
}

// The result is filled up to four digits, so "12" gives "0013". A number already above 9999 also
// goes to "0000", as "12345" shows.
TEST(Frm01NextAddress, CountsInDecimalAndWrapsAfter9999) {
  struct Case {
    const char* text;
    const char* next;
  };
  const Case cases[] = {{"0099", "0100"}, {"9999", "0000"}, {"12", "0013"}, {"0009", "0010"},
                        {"0", "0001"},    {"0000", "0001"}, {"5", "0006"},  {"12345", "0000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(frm01NextAddress(c.text), c.next);
  }
  // The frame reads the stepped decimal text as hexadecimal pairs.
  EXPECT_EQ(frm01AddressBytes(frm01NextAddress("0009")), (Frm01Address{0x00, 0x10}));
}

// Digits alone are accepted, without sign, space or hex letter. Ten digits are refused too,
// although the five of "12345" above still wrap.
TEST(Frm01NextAddress, TextThatIsNoDecimalNumberIsAConversionError) {
  for (const char* text : {"", "00A1", "12 ", "-5", "+1", "1234567890"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(frm01NextAddress(text), ConvertError);
  }
}
