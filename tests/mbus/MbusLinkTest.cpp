// The M-Bus link layer: the requests byte for byte as EN 13757-2 builds
// them, and where the locator finds (or refuses) a meter's answer in the
// received bytes.
#include <gtest/gtest.h>

#include "protocols/mbus/MbusLink.h"
#include "tests/support/Hex.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks the link layer in both directions: builders turning arguments into wire bytes, and the
// locator picking an answer out of received bytes. Helper functions join byte strings into one
// receive buffer, and a valid answer from address 1 is the shared sample that the locator tests
// damage, prefix or cut short. That sample comes from the long-frame builder, whose own output is
// compared with literal bytes in the first test, so a fault there can surface in the locator tests
// too.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A valid RSP_UD from primary address 1: long header, one volume record.
const Bytes kAnswer = mbusLongFrame(0x08, 0x01, 0x72, hexBytes("78 56 34 12 A7 32 01 07 05 00 00 00 0C 13 56 34 12 00"));

}  // namespace

TEST(MbusFrames, RequestsAreBuiltAsTheStandardWritesThem) {
  struct Case {
    const char* name;
    Bytes built;
    const char* wire;
  } cases[] = {
      // Sums worked out by hand: C + A modulo 256.
      {"SND_NKE to 5", mbusSndNke(5), "10 40 05 45 16"},
      {"SND_NKE to FDH", mbusSndNke(0xFD), "10 40 FD 3D 16"},
      {"REQ_UD2 FCB 0", mbusReqUd2(1, false), "10 5B 01 5C 16"},
      {"REQ_UD2 FCB 1", mbusReqUd2(1, true), "10 7B 01 7C 16"},
      {"REQ_UD2 FCB 1 to 250", mbusReqUd2(250, true), "10 7B FA 75 16"},
      {"set primary address 1 -> 7", mbusSndUd(1, false, 0x51, {0x01, 0x7A, 0x07}), "68 06 06 68 53 01 51 01 7A 07 27 16"},
      {"baud 9600 (BDH)", mbusSndUd(3, true, 0xBD, {}), "68 03 03 68 73 03 BD 33 16"},
      {"long frame sum wraps", mbusLongFrame(0xFF, 0xFF, 0xFF, {0xFF}), "68 04 04 68 FF FF FF FF FC 16"},
  };
  // Both sides go through hexText, so a mismatch prints as readable hex. Long frames sum C, A, CI
  // and data: 53+01+51+01+7A+07 is 127H, which leaves 27H on the wire.
  for (const Case& c : cases) EXPECT_EQ(hexText(c.built), hexText(hexBytes(c.wire))) << c.name;
}

TEST(MbusFrames, TheSelectionCarriesTheIdentificationLowestPairFirstAndItsWildcards) {
  auto s = mbusSecondaryOf("12345678");
  ASSERT_TRUE(s);
  // The code 1593H goes out low byte first, as 93 15.
  s->manufacturer = *mbusManufacturerCode("ELS");
  s->version = 0x2F;
  s->medium = 0x04;
  // 53 FD 52 78 56 34 12 93 15 2F 04: the sum is 0x391 modulo 256.
  EXPECT_EQ(mbusSelect(*s, false), hexBytes("68 0B 0B 68 53 FD 52 78 56 34 12 93 15 2F 04 91 16"));

  // An F digit is a wildcard, accepted in either case. Manufacturer, version and medium are left
  // unset here and go out as FF bytes, so the selection matches on the leading 1 alone.
  auto wild = mbusSecondaryOf("1fFFFFFF");
  ASSERT_TRUE(wild);
  EXPECT_EQ(mbusSelect(*wild, true), hexBytes("68 0B 0B 68 73 FD 52 FF FF FF 1F FF FF FF FF DA 16"));
  EXPECT_EQ(mbusSecondaryDigits(*wild), "1FFFFFFF");

  // The last letter A is a hex digit but neither decimal nor the wildcard, and the text with a
  // space has the right length of eight, so a length check alone would not refuse these.
  for (const char* bad : {"1234567", "123456789", "1234567A", "1234 678", ""}) {
    EXPECT_FALSE(mbusSecondaryOf(bad)) << bad;
  }
}

TEST(MbusFrames, ManufacturerCodesPackThreeLettersInFifteenBits) {
  // Each letter takes five bits, A being 1 and the first letter highest: ELS is 5*1024 + 12*32 +
  // 19 = 5523, or 1593H.
  struct Case {
    const char* letters;
    std::uint16_t code;
  } cases[] = {{"ELS", 0x1593}, {"ACW", 0x0477}, {"SBC", 0x4C43}, {"EFE", 0x14C5}, {"AAA", 0x0421}, {"ZZZ", 0x6B5A}};
  for (const Case& c : cases) {
    EXPECT_EQ(mbusManufacturerCode(c.letters), c.code) << c.letters;
    EXPECT_EQ(mbusManufacturerLetters(c.code), c.letters) << c.letters;
  }
  EXPECT_EQ(mbusManufacturerCode("els"), 0x1593);
  EXPECT_FALSE(mbusManufacturerCode("EL"));
  EXPECT_FALSE(mbusManufacturerCode("E1S"));
  // 0 and 27..31 stand for no letter.
  EXPECT_EQ(mbusManufacturerLetters(0x0000), "???");
  // All three five-bit groups are 31 here, beyond Z at 26.
  EXPECT_EQ(mbusManufacturerLetters(0x7FFF), "???");
}

TEST(MbusLocator, FindsTheAwaitedAnswerPastNoiseAndDamagedFramesAndRefusesTheRest) {
  // Flipping one bit of the sum leaves the length bytes and the stop byte intact, so the whole
  // frame can be judged and dropped in one piece.
  Bytes damaged = kAnswer;
  damaged[damaged.size() - 2] ^= 0x01;  // the sum
  Bytes badStop = kAnswer;
  badStop.back() = 0x17;
  // Valid in itself but from address 2: it is consumed without being reported as rejected, unlike
  // a frame with a bad sum or stop byte.
  const Bytes fromAddress2 = mbusLongFrame(0x08, 0x02, 0x72, hexBytes("78 56 34 12 A7 32 01 07 05 00 00 00"));
  const Bytes sndUd = mbusSndUd(1, false, 0x51, {0x01, 0x7A, 0x07});
  using K = MbusLocation::Kind;
  struct Case {
    const char* name;
    Bytes work;
    MbusExpect expect;
    K kind;
    std::size_t start;
    std::size_t length;
    // Counts the leading bytes that are finished with. For an accepted frame this equals its
    // start, so the frame itself is not included; while more is needed, it stops before a possible
    // frame start, as in 00 68 15, where only the 00 goes.
    std::size_t consumed;
    // Set when a complete frame failed its sum or stop byte, even if a good answer follows it;
    // plain noise does not set it.
    bool rejected;
  } cases[] = {
      {"ack alone", {0xE5}, MbusExpect::Ack, K::Accepted, 0, 1, 0, false},
      {"ack behind noise", {0x00, 0xFF, 0x53, 0xE5}, MbusExpect::Ack, K::Accepted, 3, 1, 3, false},
      {"noise only: judged and gone", {0x00, 0xFF, 0x53}, MbusExpect::Ack, K::NeedMore, 0, 0, 3, false},
      {"an ack is noise while data are awaited", {0xE5}, MbusExpect::UserData, K::NeedMore, 0, 0, 1, false},
      {"answer", kAnswer, MbusExpect::UserData, K::Accepted, 0, kAnswer.size(), 0, false},
      {"answer behind noise holding 68H", join({{0x68, 0x00, 0xE5}, kAnswer}), MbusExpect::UserData, K::Accepted, 3,
       kAnswer.size(), 3, false},
      {"answer behind a damaged copy", join({damaged, kAnswer}), MbusExpect::UserData, K::Accepted, damaged.size(),
       kAnswer.size(), damaged.size(), true},
      {"damaged answer alone", damaged, MbusExpect::UserData, K::NeedMore, 0, 0, damaged.size(), true},
      {"wrong stop byte", badStop, MbusExpect::UserData, K::NeedMore, 0, 0, badStop.size(), true},
      {"header not yet whole", {0x00, 0x68, 0x15}, MbusExpect::UserData, K::NeedMore, 0, 0, 1, false},
      {"frame not yet whole", Bytes(kAnswer.begin(), kAnswer.end() - 1), MbusExpect::UserData, K::NeedMore, 0, 0, 0,
       false},
      {"another meter's answer passed over", join({fromAddress2, kAnswer}), MbusExpect::UserData, K::Accepted,
       fromAddress2.size(), kAnswer.size(), fromAddress2.size(), false},
      {"a master's frame is no answer", sndUd, MbusExpect::UserData, K::NeedMore, 0, 0, sndUd.size(), false},
      {"a long frame is no ack", join({kAnswer, {0xE5}}), MbusExpect::Ack, K::Accepted, kAnswer.size(), 1,
       kAnswer.size(), false},
  };
  for (const Case& c : cases) {
    const MbusLocation at = locateMbusAnswer(c.work, c.expect, std::uint8_t{1});
    EXPECT_EQ(at.kind, c.kind) << c.name;
    EXPECT_EQ(at.consumed, c.consumed) << c.name;
    EXPECT_EQ(at.rejected, c.rejected) << c.name;
    // Start and length are compared only for accepted rows; the zeros in the other rows are
    // fillers.
    if (c.kind == K::Accepted) {
      EXPECT_EQ(at.start, c.start) << c.name;
      EXPECT_EQ(at.length, c.length) << c.name;
    }
  }
  // Without an address (the selected meter, FDH) any meter's answer counts.
  EXPECT_EQ(locateMbusAnswer(fromAddress2, MbusExpect::UserData).kind, K::Accepted);
}

TEST(MbusLocator, AnAnswerArrivingInPiecesIsAcceptedOnlyWhenWhole) {
  // Runs from the empty buffer up to one byte short of the full frame. Consumed must stay 0
  // throughout, because dropping even the first 68H would make the rest unrecognisable once it
  // arrives.
  for (std::size_t cut = 0; cut < kAnswer.size(); ++cut) {
    const Bytes part(kAnswer.begin(), kAnswer.begin() + static_cast<std::ptrdiff_t>(cut));
    const MbusLocation at = locateMbusAnswer(part, MbusExpect::UserData, std::uint8_t{1});
    ASSERT_EQ(at.kind, MbusLocation::Kind::NeedMore) << cut;
    // Nothing of a frame that may still be the answer is thrown away.
    EXPECT_EQ(at.consumed, 0u) << cut;
  }
}
