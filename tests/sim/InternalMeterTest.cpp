// An internal-protocol meter answering each command as the station expects
// the maker's meters to: layouts, lengths, state changes, refusals, faults.
#include <gtest/gtest.h>

#include "sim/internal/GbkField.h"
#include "sim/internal/InternalMeter.h"
#include "sim/internal/TestRigNode.h"
#include "tests/sim/SimFrames.h"

namespace velmora::sim::test {
namespace {

InternalMeterConfig waterMeter() {
  InternalMeterConfig c;
  c.address = "00000001";
  c.typeByte = 0x43;
  c.reading = 1234;
  c.password = "02454545";
  c.hasValve = true;
  return c;
}

// The CRC of an answer frame checks out over address, command and data.
void expectValidAnswer(const Bytes& a) {
  // ASSERT leaves this helper but not the test that called it. It guards the iterators below,
  // which need the 13 bytes of a frame without data.
  ASSERT_GE(a.size(), 13u);
  EXPECT_EQ(Bytes(a.begin(), a.begin() + 5), bytesOf("SSSSB"));
  const Bytes covered(a.begin() + 5, a.end() - 3);
  EXPECT_EQ(meterCrc16(covered), a[a.size() - 3] << 8 | a[a.size() - 2]);
  EXPECT_EQ(a.back(), 0x45);
}

TEST(InternalMeterAnswers, ReadingAnswerLayout) {
  // 23 bytes: start 0 to 4, address 5 to 8, command 9, type 10, status 11, count 12 to 15,
  // password 16 to 19, CRC 20 and 21, end byte 22. Other tests index by these places.
  InternalMeter meter(waterMeter());
  // Independently computed: type 43, status 00, count 34 12 00 00, password
  // 02 45 45 45 plus 33H each.
  EXPECT_EQ(answerTo(meter, request("00000001", cmd::Read)),
            hex("53 53 53 53 42 01 00 00 00 52 43 00 34 12 00 00 35 78 78 78 A5 F5 45"));
}

TEST(InternalMeterAnswers, AcknowledgementsOfTheSettingCommands) {
  struct Case {
    std::uint8_t command;
    Bytes data;
    const char* answer;
  };
  // A null answer means that just the length, CRC and echoed command are checked. The two full
  // frames also pin the CRC: 37 7B covers 01 00 00 00 4B.
  const Case cases[] = {
      {cmd::ValveOpen, {}, "53 53 53 53 42 01 00 00 00 4B 37 7B 45"},
      {cmd::ValveClose, {}, "53 53 53 53 42 01 00 00 00 47 37 77 45"},
      {cmd::SetPassword, hex("35 78 78 78"), nullptr},
      {cmd::SetReading, hex("78 56 34 12"), nullptr},
      {cmd::WheelMode, hex("02 00 00 00"), nullptr},
  };
  for (const Case& c : cases) {
    InternalMeter meter(waterMeter());
    const auto a = answerTo(meter, request("00000001", c.command, c.data));
    ASSERT_TRUE(a) << int(c.command);
    ASSERT_EQ(a->size(), 13u);
    expectValidAnswer(*a);
    EXPECT_EQ((*a)[9], c.command);
    if (c.answer) {
      EXPECT_EQ(*a, hex(c.answer));
    }
  }
}

TEST(InternalMeterAnswers, ValveFollowsStatusBit3AndNeedsAValve) {
  InternalMeter meter(waterMeter());
  ASSERT_TRUE(answerTo(meter, request("00000001", cmd::ValveClose)));
  EXPECT_TRUE(meter.valveClosed());
  // Byte 11 is the status byte; a closed valve sets bit 3, which is 08H, and opening clears it
  // again.
  EXPECT_EQ((*answerTo(meter, request("00000001", cmd::Read)))[11], 0x08);
  ASSERT_TRUE(answerTo(meter, request("00000001", cmd::ValveOpen)));
  EXPECT_EQ((*answerTo(meter, request("00000001", cmd::Read)))[11], 0x00);

  InternalMeterConfig noValve = waterMeter();
  noValve.hasValve = false;
  // 0CH has bit 3 set from the start. Without a valve that bit is plain configuration: both valve
  // commands go unanswered and the status must still read 0CH.
  noValve.status = 0x0C;
  InternalMeter plain(noValve);
  EXPECT_FALSE(answerTo(plain, request("00000001", cmd::ValveClose)));
  EXPECT_FALSE(answerTo(plain, request("00000001", cmd::ValveOpen)));
  EXPECT_EQ((*answerTo(plain, request("00000001", cmd::Read)))[11], 0x0C);
}

TEST(InternalMeterAnswers, NewAddressAnswersFromThereOldOneIsDeaf) {
  InternalMeter meter(waterMeter());
  // The new address is sent low pair first and without the 33H shift. The acknowledgement is
  // already sent from it, so a station has to expect 00000002 here.
  EXPECT_EQ(answerTo(meter, request("00000001", cmd::SetAddress, hex("02 00 00 00"))),
            hex("53 53 53 53 42 02 00 00 00 49 6E 29 45"));
  EXPECT_FALSE(answerTo(meter, request("00000001", cmd::Read)));
  const auto a = answerTo(meter, request("00000002", cmd::Read));
  ASSERT_TRUE(a);
  EXPECT_EQ(Bytes(a->begin() + 5, a->begin() + 9), hex("02 00 00 00"));
  EXPECT_EQ(meter.name(), "meter 00000002");
}

TEST(InternalMeterAnswers, SetPasswordAndReadingShowInTheNextReading) {
  InternalMeter meter(waterMeter());
  ASSERT_TRUE(answerTo(meter, request("00000001", cmd::SetPassword, hex("45 33 34 35"))));  // 12 00 01 02
  ASSERT_TRUE(answerTo(meter, request("00000001", cmd::SetReading, hex("78 56 34 12"))));
  const auto a = answerTo(meter, request("00000001", cmd::Read));
  ASSERT_TRUE(a);
  // Count and password lie side by side but are coded differently: 78 56 34 12 is plain BCD for
  // 12345678, while 45 33 34 35 is 12 00 01 02 with 33H added to each byte.
  EXPECT_EQ(Bytes(a->begin() + 12, a->begin() + 20), hex("78 56 34 12 45 33 34 35"));
  EXPECT_EQ(meter.password(), (std::array<std::uint8_t, 4>{0x12, 0x00, 0x01, 0x02}));
}

TEST(InternalMeterAnswers, SelfTestLengthFollowsTheWheelMode) {
  InternalMeter meter(waterMeter());
  EXPECT_EQ(answerTo(meter, request("00000001", cmd::SelfTest))->size(), 43u);
  // The self-test answer is the 23 bytes of a reading plus five levels for each wheel: 43 for four
  // wheels, 48 for five, 53 for six. Modes 02 and 03 select five and six, 01 and 00 four. Going
  // from 03 to 01 shows that the answer can shrink again.
  const std::pair<const char*, std::size_t> modes[] = {
      {"02 00 00 00", 48}, {"03 00 00 00", 53}, {"01 00 00 00", 43}, {"00 00 00 00", 43}};
  for (const auto& [data, length] : modes) {
    ASSERT_TRUE(answerTo(meter, request("00000001", cmd::WheelMode, hex(data)))) << data;
    const auto a = answerTo(meter, request("00000001", cmd::SelfTest));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), length) << data;
    expectValidAnswer(*a);
  }
  // An unknown mode is refused and changes nothing.
  EXPECT_FALSE(answerTo(meter, request("00000001", cmd::WheelMode, hex("04 00 00 00"))));
  // Four is what mode 00, the last one accepted above, had set.
  EXPECT_EQ(meter.wheelCount(), 4);
}

TEST(InternalMeterAnswers, SelfTestCarriesTheReadingFieldsThenLevelsByTube) {
  InternalMeterConfig c = waterMeter();
  c.wheelCount = 5;
  WheelLevels levels{};
  // All six wheels get levels although five are in use, and each value is unique, so a sixth wheel
  // or swapped indexes would show up in the answer.
  for (int wheel = 0; wheel < 6; ++wheel) {
    for (int tube = 0; tube < 5; ++tube) levels[wheel][tube] = static_cast<std::uint8_t>(wheel * 10 + tube);
  }
  c.wheelLevels = levels;
  InternalMeter meter(c);
  const auto t = answerTo(meter, request("00000001", cmd::SelfTest));
  const auto r = answerTo(meter, request("00000001", cmd::Read));
  ASSERT_TRUE(t && r);
  ASSERT_EQ(t->size(), 48u);
  EXPECT_EQ(Bytes(t->begin() + 10, t->begin() + 20), Bytes(r->begin() + 10, r->begin() + 20));
  for (int tube = 0; tube < 5; ++tube) {
    for (int wheel = 0; wheel < 5; ++wheel) {
      // Levels are grouped by tube, with the wheels running fastest: tube 2 of wheel 3 lies at 20
      // + 2 * 5 + 3 = 33 and holds 32.
      EXPECT_EQ((*t)[static_cast<std::size_t>(20 + tube * 5 + wheel)], wheel * 10 + tube) << tube << "/" << wheel;
    }
  }
}

TEST(InternalMeterAnswers, VersionAnswersInEachLength) {
  // Thirteen bytes of each answer are frame, which leaves 156, 128 or 32 bytes for the text. The
  // 00 after V2.31 is the start of the padding.
  for (int length : {169, 141, 45}) {
    InternalMeterConfig c = waterMeter();
    c.versionLength = length;
    c.versionText = "V2.31";
    InternalMeter meter(c);
    const auto a = answerTo(meter, request("00000001", cmd::Version));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), static_cast<std::size_t>(length));
    expectValidAnswer(*a);
    EXPECT_EQ(Bytes(a->begin() + 10, a->begin() + 16), hex("56 32 2E 33 31 00"));
  }
}

TEST(InternalMeterAnswers, TextAnswersAreFixedWidthGbk) {
  InternalMeterConfig c = waterMeter();
  c.versionInfoText = "VM-W20";
  c.copyrightCn = "维尔莫拉计量有限公司 版权所有 翻版必究";
  InternalMeter meter(c);
  const std::pair<std::uint8_t, std::size_t> lengths[] = {
      {cmd::VersionInfo, 45}, {cmd::ExtraVersion, 45}, {cmd::CopyrightEn, 141}, {cmd::CopyrightCn, 141}};
  for (const auto& [command, length] : lengths) {
    const auto a = answerTo(meter, request("00000001", command));
    ASSERT_TRUE(a) << int(command);
    EXPECT_EQ(a->size(), length);
    EXPECT_EQ((*a)[9], command);
    expectValidAnswer(*a);
  }
  const Bytes cn = *answerTo(meter, request("00000001", cmd::CopyrightCn));
  // GBK bytes as encoded by Python's gbk codec.
  const Bytes gbk = hex("CE AC B6 FB C4 AA C0 AD BC C6 C1 BF D3 D0 CF DE B9 AB CB BE 20 B0 E6 C8 A8 CB F9 D3 D0 20 B7 AD B0 E6 B1 D8 BE BF");
  // The UTF-8 text must arrive as 38 bytes of GBK, 18 characters of two bytes and two blanks. The
  // byte after them has to be padding.
  EXPECT_EQ(Bytes(cn.begin() + 10, cn.begin() + 10 + static_cast<std::ptrdiff_t>(gbk.size())), gbk);
  EXPECT_EQ(cn[10 + gbk.size()], 0x00);
  const Bytes info = *answerTo(meter, request("00000001", cmd::VersionInfo));
  EXPECT_EQ(Bytes(info.begin() + 10, info.begin() + 17), hex("56 4D 2D 57 32 30 00"));
}

TEST(GbkField, CutsBetweenCharactersAndPads) {
  // 31 bytes of ASCII then a double-byte character: it does not fit in 32.
  const Bytes f = gbkField(std::string(31, 'x') + "维", 32);
  ASSERT_EQ(f.size(), 32u);
  EXPECT_EQ(f[30], 'x');
  EXPECT_EQ(f[31], 0x00);
  // A character GBK cannot hold and a broken UTF-8 byte become "?".
  EXPECT_EQ(gbkField("a\xF0\x9F\x98\x80" "b\xFF", 6), hex("61 3F 62 3F 00 00"));
}

TEST(InternalMeterAnswers, FactorySetupIsRecordedNeverAnswered) {
  InternalMeter meter(waterMeter());
  // The data byte 73 is kept as sent, so the state of the meter is the one sign that the command
  // arrived.
  EXPECT_FALSE(answerTo(meter, request("FFFFFFFF", cmd::FactorySetup, hex("73"))));
  EXPECT_EQ(meter.hardwareByte(), 0x73);
}

TEST(InternalMeterAnswers, BroadcastIsAnsweredFromTheMetersOwnAddress) {
  InternalMeterConfig c = waterMeter();
  c.address = "12345678";
  InternalMeter meter(c);
  const auto a = answerTo(meter, hex("FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), 23u);
  EXPECT_EQ(Bytes(a->begin() + 5, a->begin() + 9), hex("78 56 34 12"));
  expectValidAnswer(*a);

  c.answersBroadcast = false;
  InternalMeter quiet(c);
  // A write is used here because it leaves a trace: silence alone could not tell a meter that
  // obeyed from one that ignored the broadcast.
  EXPECT_FALSE(answerTo(quiet, request("FFFFFFFF", cmd::SetReading, hex("05 00 00 00"))));
  EXPECT_EQ(quiet.countBcd(), (std::array<std::uint8_t, 4>{0x05, 0, 0, 0}));  // obeyed all the same
}

TEST(InternalMeterAnswers, IgnoresOtherAddressesBadFramesAndNodeCommands) {
  InternalMeter meter(waterMeter());
  EXPECT_FALSE(answerTo(meter, request("00000002", cmd::Read)));
  // Address and command are those of a read this meter answers, so the CRC bytes are what keeps it
  // silent.
  EXPECT_FALSE(answerTo(meter, hex("FE FE FE 42 42 42 42 53 01 00 00 00 52 62 37 45")));
  EXPECT_FALSE(answerTo(meter, request("00000001", cmd::NodeOpen)));
  EXPECT_FALSE(answerTo(meter, request("FFFFFFFF", cmd::NodeClose)));
}

TEST(InternalMeterFaults, SilentBadCrcNoiseAndTiming) {
  InternalMeterConfig c = waterMeter();
  c.faults.silentEvery = 1;
  InternalMeter silent(c);
  // The write is due for silence but must still take effect, as on a meter whose answer was lost
  // on the line.
  EXPECT_FALSE(answerTo(silent, request("00000001", cmd::SetReading, hex("99 99 99 99"))));
  EXPECT_EQ(silent.countBcd(), (std::array<std::uint8_t, 4>{0x99, 0x99, 0x99, 0x99}));

  c = waterMeter();
  c.faults.corruptEvery = 1;
  InternalMeter bad(c);
  // The reference comes from a temporary meter without faults; the bytes are copied out before it
  // is destroyed at the end of the statement.
  const Bytes good = *answerTo(*std::make_unique<InternalMeter>(waterMeter()), request("00000001", cmd::Read));
  const Bytes wrong = *answerTo(bad, request("00000001", cmd::Read));
  ASSERT_EQ(wrong.size(), good.size());
  EXPECT_EQ(Bytes(wrong.begin(), wrong.end() - 3), Bytes(good.begin(), good.end() - 3));
  EXPECT_NE(wrong[20] << 8 | wrong[21], good[20] << 8 | good[21]);

  c = waterMeter();
  // The last two noise bytes equal the first bytes of an answer, so a receiver cannot take the
  // first 53 it hears for the start of the frame.
  c.faults.noise = hex("00 FF 53 53");
  c.faults.pieces = 3;
  c.faults.turnaroundMs = 250;
  InternalMeter noisy(c);
  noisy.lineIdle();
  // feed() returns the replies themselves, on which the pieces and the turnaround can be checked.
  // The bytes stay whole: splitting into three is a number for the line to act on.
  auto replies = feed(noisy, request("00000001", cmd::Read));
  ASSERT_EQ(replies.size(), 1u);
  Bytes expected = hex("00 FF 53 53");
  expected.insert(expected.end(), good.begin(), good.end());
  EXPECT_EQ(replies[0].bytes, expected);
  EXPECT_EQ(replies[0].pieces, 3);
  EXPECT_EQ(replies[0].turnaroundMs, 250);
}

TEST(InternalMeterConfigCheck, RefusesWhatNoMeterCouldBe) {
  // Each case starts from a valid meter and spoils one field, so the exception has a single cause.
  // The check sits in the constructor, before a meter exists that could answer.
  auto bad = [](auto change) {
    InternalMeterConfig c = waterMeter();
    change(c);
    EXPECT_THROW(InternalMeter{c}, std::invalid_argument);
  };
  bad([](InternalMeterConfig& c) { c.address = "1234"; });
  bad([](InternalMeterConfig& c) { c.password = "0245454X"; });
  // Nine digits, one more than the four BCD bytes of the count can hold.
  bad([](InternalMeterConfig& c) { c.reading = 100000000; });
  bad([](InternalMeterConfig& c) { c.wheelCount = 7; });
  bad([](InternalMeterConfig& c) { c.versionLength = 100; });
}

TEST(TestRigNodeAnswers, OpenCloseAndNewAddress) {
  TestRigNode node({});
  // The node is built from a default configuration, and its answer shows the address that gives:
  // 09 00 00 10 is 10000009, low pair first. The request is written out in full, so it does not
  // depend on the request() helper.
  EXPECT_EQ(answerTo(node, hex("FE FE FE 42 42 42 42 53 09 00 00 10 4F 8E DE 45")),
            internalAnswer({0x09, 0x00, 0x00, 0x10}, cmd::NodeOpen, {}));
  EXPECT_TRUE(node.open());
  const auto closed = answerTo(node, request("FFFFFFFF", cmd::NodeClose));
  ASSERT_TRUE(closed);
  EXPECT_EQ(Bytes(closed->begin() + 5, closed->begin() + 10), hex("09 00 00 10 43"));
  EXPECT_FALSE(node.open());
  ASSERT_TRUE(answerTo(node, request("10000009", cmd::SetAddress, hex("03 00 00 10"))));
  EXPECT_EQ(node.name(), "node 10000003");
  // The node has moved to 10000003, so the address fits and the silence is for the meter command.
  // The next line has a command it knows, but the address it left.
  EXPECT_FALSE(answerTo(node, request("10000003", cmd::Read)));
  EXPECT_FALSE(answerTo(node, request("10000009", cmd::NodeOpen)));
}

}  // namespace
}  // namespace velmora::sim::test
