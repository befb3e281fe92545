// The shared codecs against known answers: address texts in both byte
// orders, BCD with its validation, the +33H offset, the sum check and the
// Modbus CRC.
#include <gtest/gtest.h>

#include <string>

#include "protocols/common/Codecs.h"

using namespace velmora;

namespace {

// Checks the shared conversions between texts, numbers and frame bytes against fixed results.
// Address and BCD conversions are tried in both directions, so a mistake in one cannot be hidden
// by the same mistake in the other. Input that does not fit gives an empty result instead of a
// value, and the tests dereference a result only where one is expected.
const Bytes kAddress4{0x78, 0x56, 0x34, 0x12};

struct AddressCase {
  std::string text;
  std::size_t bytes;
  ByteOrder order;
  Bytes wire;
};

}  // namespace

TEST(AddressCodec, PairsInBothOrdersAndBack) {
  // Last pair first turns the order of the pairs around, not of the digits: 00000805000001 becomes
  // 01 00 00 05 08 00 00.
  const AddressCase cases[] = {
      {"12345678", 4, ByteOrder::LastPairFirst, kAddress4},
      {"12345678", 4, ByteOrder::TextOrder, {0x12, 0x34, 0x56, 0x78}},
      {"000000000001", 6, ByteOrder::LastPairFirst, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"00000805000001", 7, ByteOrder::LastPairFirst, {0x01, 0x00, 0x00, 0x05, 0x08, 0x00, 0x00}},
      {"AAAAAAAAAAAA", 6, ByteOrder::LastPairFirst, Bytes(6, 0xAA)},
      {"0057", 2, ByteOrder::TextOrder, {0x00, 0x57}},
  };
  for (const AddressCase& c : cases) {
    const auto wire = addressBytes(c.text, c.bytes, c.order);
    ASSERT_TRUE(wire) << c.text;
    EXPECT_EQ(*wire, c.wire) << c.text;
    EXPECT_EQ(addressText(*wire, c.order), c.text);
  }
  // Lower-case digits are read; the text written back is upper case.
  EXPECT_EQ(addressText(*addressBytes("abcdef12", 4, ByteOrder::LastPairFirst), ByteOrder::LastPairFirst), "ABCDEF12");
}

TEST(AddressCodec, RefusesWrongLengthsAndCharacters) {
  // The last text has eight characters, so its length is right and the sign itself must be
  // refused. The same holds for the space and the G.
  for (const char* text : {"1234567", "123456789", "1234567G", "12 45678", "", "-1234567"}) {
    EXPECT_FALSE(addressBytes(text, 4, ByteOrder::LastPairFirst)) << text;
  }
}

TEST(BcdCodec, BytesBothWaysWithValidation) {
  EXPECT_EQ(toBcd(0), 0x00);
  EXPECT_EQ(toBcd(59), 0x59);
  EXPECT_EQ(toBcd(99), 0x99);
  EXPECT_EQ(fromBcd(0x42), 42u);
  // Each half of the byte is checked: 4A fails in the low digit, A4 in the high one.
  EXPECT_FALSE(fromBcd(0x4A));
  EXPECT_FALSE(fromBcd(0xA4));
  EXPECT_FALSE(isBcd(0xFF));
  EXPECT_TRUE(isBcd(0x90));
}

TEST(BcdCodec, NumbersLeastSignificantPairFirst) {
  EXPECT_EQ(bcdLittleEndian(12345678, 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(bcdLittleEndian(204851, 4), (Bytes{0x51, 0x48, 0x20, 0x00}));
  EXPECT_EQ(bcdLittleEndian(0, 2), (Bytes{0x00, 0x00}));
  EXPECT_EQ(bcdLittleEndian(99999999, 4), (Bytes{0x99, 0x99, 0x99, 0x99}));
  // Four bytes hold eight digits, so the first nine-digit number is refused and not cut.
  EXPECT_FALSE(bcdLittleEndian(100000000, 4));
  const Bytes reading{0x51, 0x48, 0x20, 0x03};
  EXPECT_EQ(bcdValueLittleEndian(reading.data(), reading.size()), 3204851u);
  const Bytes bad{0x51, 0x4F};
  EXPECT_FALSE(bcdValueLittleEndian(bad.data(), bad.size()));
}

TEST(Offset33, AddsAndRemovesModulo256) {
  // CDH + 33H is 100H, which leaves 00H, and FFH + 33H leaves 32H.
  EXPECT_EQ(plus33(Bytes{0x10, 0x90, 0xCD, 0xFF}), (Bytes{0x43, 0xC3, 0x00, 0x32}));
  EXPECT_EQ(minus33(Bytes{0x43, 0xC3, 0x00, 0x32}), (Bytes{0x10, 0x90, 0xCD, 0xFF}));
}

TEST(SumCheck, EightBitSumOfTheBytes) {
  EXPECT_EQ(sum8(Bytes{}), 0x00);
  // The two 68H give D0H, six AAH bring it to CCH after the carry is dropped, and 13H makes DFH.
  EXPECT_EQ(sum8(Bytes{0x68, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x68, 0x13, 0x00}), 0xDF);
  EXPECT_EQ(sum8(Bytes{0xFF, 0x02}), 0x01);
}

TEST(ModbusCrc, CatalogueCheckValueAndAKnownFrame) {
  const std::string check = "123456789";
  EXPECT_EQ(ModbusCrc16(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x4B37);
  // Read two holding registers at 0000H of slave 01H: CRC C4 0B on the wire.
  EXPECT_EQ(ModbusCrc16(Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02}), 0x0BC4);
}
