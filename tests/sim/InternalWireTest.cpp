// The meters' side of the internal frame: CRC, addresses, the receiver.
#include <gtest/gtest.h>

#include "sim/internal/InternalWire.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

// Pins the internal frame's format with fixed bytes: CRC, address order, the answer frame, and the
// receiver that cuts requests out of a stream. The CRC and address tests come first because
// request() and the later frames rest on both. The receiver tests push one byte at a time and
// collect what each push returns. A reader keeps its state between pushes, so one reader takes a
// whole stream, bad frames included.
TEST(MeterCrc16, KnownCheckValues) {
  // The first two bytes only fill the register, giving 6162H. The third shifts 61H out and folds
  // in its table entry 7C87H: 6263H ^ 7C87H = 1EE4H.
  EXPECT_EQ(meterCrc16(bytesOf("abc")), 0x1EE4);
  EXPECT_EQ(meterCrc16(bytesOf("123456789")), 0xBEEF);
  EXPECT_EQ(meterCrc16(bytesOf("a")), 0x0061);
  EXPECT_EQ(meterCrc16(Bytes{}), 0x0000);
  // A message of two bytes is its own remainder; the third byte folds the
  // first through the table (entry 1 = 1021H, entry 255 = 1EF0H).
  EXPECT_EQ(meterCrc16(hex("12 34")), 0x1234);
  EXPECT_EQ(meterCrc16(hex("01 00 00")), 0x1021);
  EXPECT_EQ(meterCrc16(hex("FF 00 00")), 0x1EF0);
}

TEST(MeterCrc16, MatchesTheRequestsTheStationSends) {
  EXPECT_EQ(request("FFFFFFFF", cmd::Read), hex("FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45"));
  // The register runs 0100H, 1021H, 3331H, then 3152H ^ 0630H (entry 33H) = 3762H. The frame
  // carries it high byte first, as 37 62.
  EXPECT_EQ(meterCrc16(hex("01 00 00 00 52")), 0x3762);
  EXPECT_EQ(request("10000009", cmd::NodeOpen), hex("FE FE FE 42 42 42 42 53 09 00 00 10 4F 8E DE 45"));
}

TEST(MeterAddressText, LastPairTravelsFirst) {
  EXPECT_EQ(addressFromText("00000001"), (MeterAddress{0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(addressFromText("12345678"), (MeterAddress{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(addressFromText("ffffffff"), kBroadcastAddress);
  EXPECT_EQ(addressText({0x78, 0x56, 0x34, 0x12}), "12345678");
  EXPECT_EQ(addressText({0x0A, 0x00, 0x00, 0xB0}), "B000000A");
  for (const char* bad : {"", "1234", "123456789", "1234567G", "0000 001"}) {
    EXPECT_FALSE(addressFromText(bad)) << bad;
  }
}

TEST(InternalAnswerFrame, ValveAcknowledgementOfMeter00000001) {
  EXPECT_EQ(internalAnswer({0x01, 0, 0, 0}, cmd::ValveOpen, {}), hex("53 53 53 53 42 01 00 00 00 4B 37 7B 45"));
  const Bytes corrupted = internalAnswer({0x01, 0, 0, 0}, cmd::ValveOpen, {}, true);
  ASSERT_EQ(corrupted.size(), 13u);
  // Bytes 5 to 9 are the address and command that the CRC covers; 10 and 11 hold the CRC, high
  // byte first.
  EXPECT_NE(meterCrc16(Bytes(corrupted.begin() + 5, corrupted.begin() + 10)),
            corrupted[10] << 8 | corrupted[11]);
}

// The frames each case hands to the receiver, and how many requests it must
// take out of them.
struct ReaderCase {
  // Becomes the suffix of the test's name, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  Bytes bytes;
  std::size_t requests;
};

class InternalRequestReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(InternalRequestReaderTest, TakesOnlyWellFormedRequests) {
  InternalRequestReader reader;
  std::vector<InternalRequest> got;
  for (std::uint8_t b : GetParam().bytes) {
    if (auto r = reader.push(b)) got.push_back(*r);
  }
  ASSERT_EQ(got.size(), GetParam().requests);
  for (const InternalRequest& r : got) {
    EXPECT_EQ(r.command, cmd::Read);
    EXPECT_EQ(r.address, (MeterAddress{0x01, 0, 0, 0}));
    // The kept frame starts at the first 42H of the start mark; preamble and noise are not part of
    // it.
    EXPECT_EQ(r.frame, hex("42 42 42 42 53 01 00 00 00 52 37 62 45"));
  }
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kRead = hex("FE FE FE 42 42 42 42 53 01 00 00 00 52 37 62 45");
const Bytes kReadNoPreamble = hex("42 42 42 42 53 01 00 00 00 52 37 62 45");

// NoiseFirst holds a start mark that is too short and a stray 42H, neither of which may spoil the
// real one. After a bad CRC or the unknown command 99H the reader must find the next start by
// itself.
INSTANTIATE_TEST_SUITE_P(
    Frames, InternalRequestReaderTest,
    ::testing::Values(ReaderCase{"WithPreamble", kRead, 1}, ReaderCase{"WithoutPreamble", kReadNoPreamble, 1},
                      ReaderCase{"NoiseFirst", cat({hex("00 42 42 53 FF 42"), kRead}), 1},
                      ReaderCase{"CrcBytesSwapped", hex("42 42 42 42 53 01 00 00 00 52 62 37 45"), 0},
                      ReaderCase{"WrongEndByte", hex("42 42 42 42 53 01 00 00 00 52 37 62 46"), 0},
                      ReaderCase{"BadFrameThenGoodOne", cat({hex("42 42 42 42 53 01 00 00 00 52 37 63 45"), kRead}), 1},
                      ReaderCase{"UnknownCommandThenGoodOne", cat({hex("42 42 42 42 53 01 00 00 00 99 00 00 45"), kRead}), 1},
                      ReaderCase{"TwoInARow", cat({kRead, kRead}), 2}, ReaderCase{"Truncated", Bytes(kRead.begin(), kRead.end() - 1), 0}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(InternalRequestReader, DataLengthFollowsTheCommand) {
  // The frame has no length byte, so the reader must know from the command that four data bytes
  // follow here and one below. Using the same reader twice shows that the first length does not
  // stick.
  InternalRequestReader reader;
  std::optional<InternalRequest> got;
  for (std::uint8_t b : request("00000001", cmd::SetAddress, hex("02 00 00 00"))) {
    if (auto r = reader.push(b)) got = r;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, hex("02 00 00 00"));
  got.reset();
  for (std::uint8_t b : request("FFFFFFFF", cmd::FactorySetup, hex("73"))) {
    if (auto r = reader.push(b)) got = r;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, hex("73"));
}

}  // namespace
}  // namespace velmora::sim::test
