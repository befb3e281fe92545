// The 188 requests as bytes: address pairs, identifier order, reading and
// time data, "+", and the valve requests with the cipher block.
#include <gtest/gtest.h>

#include "platform/StationError.h"
#include "protocols/cjt188/Cjt188Frame.h"
#include "protocols/common/Codecs.h"
#include "tests/support/Hex.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Compares requests built from fixed inputs, byte for byte, with frames written out by hand.
// Pieces such as the address, the reading and the time are checked alone, the requests as whole
// frames. The builders stop before the sum and 16H, so withChecksum() adds the sum where a test
// wants to see it. This address travels as 01 00 00 05 08 00 00.
const Cjt188Address kMeter = cjt188Address("00000805000001");

// The sum runs over everything from the 68H on and is taken before the new byte is appended.
Bytes withChecksum(Bytes frame) {
  frame.push_back(sum8(frame));
  return frame;
}

// The text is cut into pairs from the left, and the first pair lands in the last byte. In 123 the
// pairs are 12 and a lone 3, read as 03H; absent pairs become 00H.
TEST(Cjt188Address, LastPairGoesFirstAndShortPairsReadAsTheirDigits) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  for (const Case& c : {
           Case{"00000805000001", "01 00 00 05 08 00 00"},
           Case{"AAAAAAAAAAAAAA", "AA AA AA AA AA AA AA"},
           Case{"12", "00 00 00 00 00 00 12"},
           Case{"123", "00 00 00 00 00 03 12"},
           // The fifteenth character of a text "+" made is not used.
           Case{"000008051000000", "00 00 10 05 08 00 00"},
           Case{"abcdef01234567", "67 45 23 01 EF CD AB"},
       }) {
    const Cjt188Address a = cjt188Address(c.text);
    EXPECT_EQ(Bytes(a.begin(), a.end()), hexBytes(c.bytes)) << c.text;
  }
}

// The pairs 0G, -0 and a blank with 0 must each throw. Signs and blanks are tried because many
// number parsers would accept them.
TEST(Cjt188Address, NonHexPairStopsBeforeAnythingIsBuilt) {
  for (const char* text : {"0000080500000G", "-0000805000001", "00 00080500000"}) {
    EXPECT_THROW(cjt188Address(text), ConvertError) << text;
  }
}

TEST(Cjt188Request, ReadDataAndReadAddressCarryTheirChecksums) {
  const Bytes read = cjt188Request(0x10, kMeter, cjt188::ReadData,
                                   identifierBytes(cjt188::ReadDataId, IdentifierOrder::AsWritten), 0x00);
  EXPECT_EQ(read, hexBytes("68 10 01 00 00 05 08 00 00 01 03 90 1F 00"));
  EXPECT_EQ(sum8(read), 0x39);

  const Bytes address = cjt188Request(kCjt188WildcardType, kCjt188WildcardAddress, cjt188::ReadAddress,
                                      identifierBytes(cjt188::ReadAddressId, IdentifierOrder::AsWritten), 0x00);
  EXPECT_EQ(address, hexBytes("68 AA AA AA AA AA AA AA AA 03 03 81 0A 00"));
  EXPECT_EQ(sum8(address), 0x49);
}

// The swap touches the identifier only. L counts the identifier, the byte after it and the data: 2
// + 1 + 7 = 0AH for the address write.
TEST(Cjt188Request, SwappedOrderTurnsTheIdentifierAndLengthCountsTheData) {
  EXPECT_EQ(identifierBytes(0x901F, IdentifierOrder::Swapped), (std::array<std::uint8_t, 2>{0x1F, 0x90}));
  EXPECT_EQ(identifierBytes(0x810A, IdentifierOrder::Swapped), (std::array<std::uint8_t, 2>{0x0A, 0x81}));
  const Bytes write = cjt188Request(kCjt188WildcardType, kCjt188WildcardAddress, cjt188::WriteAddress,
                                    identifierBytes(cjt188::AddressId, IdentifierOrder::AsWritten), 0x00,
                                    Bytes(kMeter.begin(), kMeter.end()));
  EXPECT_EQ(write, hexBytes("68 AA AA AA AA AA AA AA AA 15 0A A0 18 00 01 00 00 05 08 00 00"));
}

// Of 12345678 the digits 345678 are kept and sent as 78 56 34 behind two zero bytes, so 1000000
// goes out as zero. 2147483647 is the largest number taken.
TEST(Cjt188ReadingData, LowestSixDigitsAsBcdPairsLowestFirst) {
  struct Case {
    const char* text;
    const char* data;
  };
  for (const Case& c : {
           Case{"12345678", "00 00 78 56 34"},
           Case{"99999999", "00 00 99 99 99"},
           Case{"0", "00 00 00 00 00"},
           Case{"1000000", "00 00 00 00 00"},
           Case{"+42", "00 00 42 00 00"},
           Case{"2147483647", "00 00 47 36 48"},
       }) {
    const std::optional<Bytes> data = cjt188ReadingData(c.text);
    ASSERT_TRUE(data) << c.text;
    EXPECT_EQ(*data, hexBytes(c.data)) << c.text;
  }
}

// The sign has to be judged on the full number: the last six digits of -1000000 are all zero and
// would no longer show it.
TEST(Cjt188ReadingData, RefusesWhatIsNoWholeNonNegativeNumber) {
  // A negative reading would otherwise zero the meter.
  for (const char* text : {"12.5", "-1", "-1000000", "-9000000", "", "abc", "1 2", "2147483648", "000123.45", "-"}) {
    EXPECT_FALSE(cjt188ReadingData(text)) << text;
  }
}

// Each field carries its decimal digits as two nibbles, so day 27 is 27H. The year is split: 2018
// gives 18H and then 20H.
TEST(Cjt188TimeData, SecondsFirstCenturyLast) {
  EXPECT_EQ(cjt188TimeData(LocalDateTime{2018, 6, 27, 13, 8, 12}), hexBytes("12 08 13 27 06 18 20"));
  EXPECT_EQ(cjt188TimeData(LocalDateTime{1999, 12, 31, 23, 59, 55}), hexBytes("55 59 23 31 12 99 19"));
}

// The first eight characters are copied as they are, even AAAAAAAA. What follows is read as a
// decimal number, raised by one and padded to six digits, so 00001 comes back as 000002.
TEST(Cjt188NextAddress, StepsTheLastSixDigits) {
  struct Case {
    const char* before;
    const char* after;
  };
  for (const Case& c : {
           Case{"00000805000001", "00000805000002"},
           Case{"00000805009999", "00000805010000"},
           Case{"00000805999998", "00000805999999"},
           Case{"AAAAAAAA000009", "AAAAAAAA000010"},
           // A short text still comes back with its 14 characters.
           Case{"0000080500001", "00000805000002"},
       }) {
    EXPECT_EQ(cjt188NextAddress(c.before), std::optional<std::string>(c.after)) << c.before;
  }
  // At the top of the six digits the address stays: never a fifteenth character.
  for (const char* unchanged : {"00000805999999", "99999999999999", "0000080500009A", "00000805", "", "0000080500 001",
                                "00000805-00005", "00000805+00005"}) {
    EXPECT_FALSE(cjt188NextAddress(unchanged)) << unchanged;
  }
}

// Unlike an address, the key keeps the order of its text, and both letter cases are read. Fifteen
// or seventeen digits give no key at all, not a padded or cut one.
TEST(Cjt188Key, SixteenHexDigitsFirstPairFirst) {
  const std::optional<Cjt188Key> key = cjt188Key("5a3C5A3C5A3C5A3c");
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, (Cjt188Key{0x5A, 0x3C, 0x5A, 0x3C, 0x5A, 0x3C, 0x5A, 0x3C}));
  for (const char* bad : {"5A3C5A3C5A3C5A3", "5A3C5A3C5A3C5A3C0", "5A3C5A3C5A3C5A3G", ""}) {
    EXPECT_FALSE(cjt188Key(bad)) << bad;
  }
}

// The default mode uses control 2AH with 00H after the identifier, the new mode 04H with 01H; 55H
// opens and 99H closes in both. The first frame adds up to 1C0H, of which the low byte C0H is
// sent.
TEST(Cjt188ValveRequests, DefaultAndNewModeOnTheWire) {
  const auto valveId = identifierBytes(cjt188::ValveId, IdentifierOrder::AsWritten);
  EXPECT_EQ(withChecksum(cjt188Request(0x10, kMeter, cjt188::ValveDefault, valveId, 0x00, {cjt188::ValveOpen})),
            hexBytes("68 10 01 00 00 05 08 00 00 2A 04 A0 17 00 55 C0"));
  EXPECT_EQ(withChecksum(cjt188Request(0x10, kMeter, cjt188::ValveDefault, valveId, 0x00, {cjt188::ValveClose})),
            hexBytes("68 10 01 00 00 05 08 00 00 2A 04 A0 17 00 99 04"));
  EXPECT_EQ(withChecksum(cjt188NewModeValveRequest(0x10, kMeter, cjt188::ValveOpen, IdentifierOrder::AsWritten)),
            hexBytes("68 10 01 00 00 05 08 00 00 04 04 A0 17 01 55 9B"));
  EXPECT_EQ(cjt188NewModeValveRequest(0x30, kMeter, cjt188::ValveClose, IdentifierOrder::Swapped),
            hexBytes("68 30 01 00 00 05 08 00 00 04 04 17 A0 01 99"));
}

TEST(Cjt188ValveRequests, CipherBlockIsThePaddedBlockXorTheKey) {
  const Bytes plain = cjt188NewModeValveRequest(0x40, kMeter, cjt188::ValveOpen, IdentifierOrder::AsWritten);
  // A zero key shows the padded block itself.
  EXPECT_EQ(cjt188EncipheredValveRequest(plain, Cjt188Key{}),
            hexBytes("68 40 01 00 00 05 08 00 00 04 08 A0 17 01 55 80 00 00 00"));

  const Cjt188Key key = *cjt188Key("5A3C5A3C5A3C5A3C");
  // Only the data changes; the eleven bytes up to L stay plain, with L raised from 04H to 08H for
  // the padding. A0H ^ 5AH gives FAH, and the pad byte 80H ^ 5AH gives DAH.
  const Bytes enciphered = cjt188EncipheredValveRequest(plain, key);
  EXPECT_EQ(enciphered, hexBytes("68 40 01 00 00 05 08 00 00 04 08 FA 2B 5B 69 DA 3C 5A 3C"));
  // Applying the key again gives the padded block back.
  Bytes block(enciphered.begin() + 11, enciphered.end());
  for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= key[i];
  EXPECT_EQ(block, hexBytes("A0 17 01 55 80 00 00 00"));

  // The block keeps the identifier in the order the plain request already has, here 17 A0; the
  // padding follows the valve byte as before.
  const Bytes swapped = cjt188EncipheredValveRequest(
      cjt188NewModeValveRequest(0x10, kMeter, cjt188::ValveClose, IdentifierOrder::Swapped), Cjt188Key{});
  EXPECT_EQ(Bytes(swapped.begin() + 11, swapped.end()), hexBytes("17 A0 01 99 80 00 00 00"));
}

}  // namespace
