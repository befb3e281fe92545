// The simulated 188 meter heard byte by byte, with requests written out by
// hand; then the station reading and setting it through the SIM port.
#include <gtest/gtest.h>

#include <numeric>

#include "model/FrmMain.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "sim/ProtocolModels.h"
#include "sim/cjt188/Cjt188Meter.h"
#include "tests/support/Hex.h"
#include "tests/support/SimStation.h"

using namespace velmora;
using namespace velmora::sim;
using namespace velmora::test;

namespace {

// FE FE FE, the frame, its sum and 16H, as the station writes a request.
Bytes request(const std::string& frame) {
  Bytes f = hexBytes(frame);
  // The sum is taken before 16H is added, and FE FE FE goes in front later, so neither is part of
  // it. The cast keeps the low byte.
  f.push_back(static_cast<std::uint8_t>(std::accumulate(f.begin(), f.end(), 0u)));
  f.push_back(0x16);
  Bytes wire = hexBytes("FE FE FE");
  wire.insert(wire.end(), f.begin(), f.end());
  return wire;
}

// Feeds the meter one byte at a time and keeps the last reply. Bytes that bring no answer do not
// erase an earlier one, and an empty result means the meter stayed silent.
std::optional<SimReply> send(Cjt188Meter& meter, const Bytes& wire) {
  std::optional<SimReply> reply;
  for (std::uint8_t b : wire) {
    if (auto r = meter.hear(b)) reply = r;
  }
  return reply;
}

// The answer without its FE FE FE, checked for its sum and end byte.
Bytes answerFrame(const std::optional<SimReply>& reply) {
  EXPECT_TRUE(reply);
  // EXPECT_TRUE does not leave the function, so this return must. 19 is three FE bytes plus the
  // smallest answer of 16, which keeps the slices below inside the buffer.
  if (!reply || reply->bytes.size() < 19) return {};
  EXPECT_EQ(Bytes(reply->bytes.begin(), reply->bytes.begin() + 3), hexBytes("FE FE FE"));
  const Bytes frame(reply->bytes.begin() + 3, reply->bytes.end());
  EXPECT_EQ(frame.back(), 0x16);
  EXPECT_EQ(frame[frame.size() - 2],
            static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.end() - 2, 0u)));
  return Bytes(frame.begin(), frame.end() - 2);
}

Cjt188MeterConfig meterConfig() {
  Cjt188MeterConfig c;
  // Both flows count in hundredths: 12345 is 123.45 and travels as 45 23 01 00, and 10000 travels
  // as 00 00 01 00.
  c.flow = 12345;
  c.settlementFlow = 10000;
  return c;
}

// L fixes the layout. 09H is the identifier with 00H, the flow and two state bytes, 3 + 4 + 2. 0AH
// puts 2CH after the flow. 16H also has the settlement flow with its own 2CH and the clock, 3 + 5
// + 5 + 7 + 2 = 22. A closed valve shows as 01H in the last byte but one.
TEST(Cjt188Meter, ReadDataInEachLayout) {
  struct Case {
    std::uint8_t layout;
    const char* answer;
  };
  for (const Case& c : {
           Case{0x09, "68 10 01 00 00 05 08 00 00 81 09 90 1F 00 45 23 01 00 01 00"},
           Case{0x0A, "68 10 01 00 00 05 08 00 00 81 0A 90 1F 00 45 23 01 00 2C 01 00"},
           Case{0x16, "68 10 01 00 00 05 08 00 00 81 16 90 1F 00 45 23 01 00 2C 00 00 01 00 2C "
                      "12 08 13 27 06 18 20 01 00"},
       }) {
    Cjt188MeterConfig config = meterConfig();
    config.readLength = c.layout;
    config.valveClosed = true;
    Cjt188Meter meter(config);
    EXPECT_EQ(answerFrame(send(meter, request("68 10 01 00 00 05 08 00 00 01 03 90 1F 00"))), hexBytes(c.answer));
  }
}

TEST(Cjt188Meter, AnswersItsOwnTypeAndAddressOrTheWildcardOnly) {
  Cjt188Meter meter(meterConfig());
  struct Case {
    const char* frame;
    bool answered;
    bool wildcard;
  };
  // AAH as the type is enough to count as a wildcard, even with the meter's own address. Another
  // type, another address or the identifier in the other order gets silence, not a refusal.
  for (const Case& c : {
           Case{"68 10 01 00 00 05 08 00 00 01 03 90 1F 00", true, false},
           Case{"68 AA AA AA AA AA AA AA AA 01 03 90 1F 00", true, true},
           Case{"68 AA 01 00 00 05 08 00 00 01 03 90 1F 00", true, true},
           Case{"68 30 01 00 00 05 08 00 00 01 03 90 1F 00", false, false},
           Case{"68 10 02 00 00 05 08 00 00 01 03 90 1F 00", false, false},
           Case{"68 10 01 00 00 05 08 00 00 01 03 1F 90 00", false, false},
       }) {
    const auto reply = send(meter, request(c.frame));
    EXPECT_EQ(reply.has_value(), c.answered) << c.frame;
    if (reply) {
      EXPECT_EQ(reply->toBroadcast, c.wildcard) << c.frame;
    }
  }
  // A request with a wrong sum is not heard, and the next one still is.
  Bytes bad = request("68 10 01 00 00 05 08 00 00 01 03 90 1F 00");
  bad[bad.size() - 2] ^= 0x01;
  EXPECT_FALSE(send(meter, bad));
  meter.lineIdle();
  EXPECT_TRUE(send(meter, request("68 10 01 00 00 05 08 00 00 01 03 90 1F 00")));
}

TEST(Cjt188Meter, ReadAddressSetAddressAndSetReading) {
  Cjt188MeterConfig config = meterConfig();
  config.type = 0x30;
  config.readLength = 0x09;
  Cjt188Meter meter(config);
  EXPECT_EQ(answerFrame(send(meter, request("68 AA AA AA AA AA AA AA AA 03 03 81 0A 00"))),
            hexBytes("68 30 01 00 00 05 08 00 00 83 03 81 0A 00"));
  EXPECT_EQ(answerFrame(send(meter, request("68 AA AA AA AA AA AA AA AA 15 0A A0 18 00 02 00 00 05 08 00 00"))),
            hexBytes("68 30 02 00 00 05 08 00 00 95 03 A0 18 00"));
  // The address set one step earlier is in force at once: the old one gets no answer, although the
  // type still fits.
  EXPECT_FALSE(send(meter, request("68 30 01 00 00 05 08 00 00 01 03 90 1F 00")));
  // The reading 12345678 as the station writes it: its lowest six digits, whole cubic metres.
  EXPECT_EQ(answerFrame(send(meter, request("68 30 02 00 00 05 08 00 00 16 08 A0 16 00 00 00 78 56 34"))),
            hexBytes("68 30 02 00 00 05 08 00 00 96 05 A0 16 00 00 00"));
  // 345678 whole cubic metres are held as hundredths, hence the two zeros at the end; the next
  // read returns them as the first flow byte, 00H.
  EXPECT_EQ(meter.flow(), 34567800u);
  EXPECT_EQ(answerFrame(send(meter, request("68 30 02 00 00 05 08 00 00 01 03 90 1F 00"))),
            hexBytes("68 30 02 00 00 05 08 00 00 81 09 90 1F 00 00 78 56 34 00 00"));
}

// One meter runs through all steps, so each starts from the valve position the last one left. A
// request with 2AH is answered with A5H, one with 04H with 84H. The last data byte but one tells
// the position, 01H for closed.
TEST(Cjt188Meter, ValveInBothModesAndTheEncipheredBlock) {
  Cjt188Meter meter(meterConfig());
  EXPECT_EQ(answerFrame(send(meter, request("68 10 01 00 00 05 08 00 00 2A 04 A0 17 00 99"))),
            hexBytes("68 10 01 00 00 05 08 00 00 A5 05 A0 17 00 01 00"));
  EXPECT_TRUE(meter.valveClosed());
  EXPECT_EQ(answerFrame(send(meter, request("68 10 01 00 00 05 08 00 00 04 04 A0 17 01 55"))),
            hexBytes("68 10 01 00 00 05 08 00 00 84 05 A0 17 01 00 00"));
  EXPECT_FALSE(meter.valveClosed());
  // Close under the default key 5A3C5A3C5A3C5A3C: A0 17 01 99 80 00 00 00 enciphered.
  EXPECT_EQ(answerFrame(send(meter, request("68 10 01 00 00 05 08 00 00 04 08 FA 2B 5B A5 DA 3C 5A 3C"))),
            hexBytes("68 10 01 00 00 05 08 00 00 84 05 A0 17 01 01 00"));
  EXPECT_TRUE(meter.valveClosed());
  // The same block under a zero key does not decipher: refused, valve unchanged.
  const auto refused = answerFrame(send(meter, request("68 10 01 00 00 05 08 00 00 04 08 A0 17 01 55 80 00 00 00")));
  // answerFrame() returns an empty frame when its checks cannot go on, so the size is tested
  // before byte 9, the control, is read. C4H is 84H with bit 40H set.
  ASSERT_GE(refused.size(), 10u);
  EXPECT_EQ(refused[9], 0xC4);
  EXPECT_TRUE(meter.valveClosed());
  EXPECT_EQ(meter.refusedBlocks(), 1);
}

TEST(Cjt188Meter, ATimeSentAt55SecondsOpensTheValve) {
  Cjt188MeterConfig config = meterConfig();
  config.valveClosed = true;
  Cjt188Meter meter(config);
  // The seconds byte stands where a valve request carries its command, and 55H is the command to
  // open. At 54 the meter only takes the time; the same request at 55 also opens the valve.
  send(meter, request("68 10 01 00 00 05 08 00 00 04 0A A0 17 00 54 08 13 27 06 18 20"));
  EXPECT_TRUE(meter.valveClosed());
  EXPECT_EQ(meter.clock(), (std::array<std::uint8_t, 7>{0x54, 0x08, 0x13, 0x27, 0x06, 0x18, 0x20}));
  send(meter, request("68 10 01 00 00 05 08 00 00 04 0A A0 17 00 55 08 13 27 06 18 20"));
  EXPECT_FALSE(meter.valveClosed());
}

// The bad texts hold thirteen address digits, a layout that does not exist, a short key, three
// decimals, a short clock and an unknown word. Each must leave an error text and add no device.
TEST(Cjt188Meter, DescriptionsAreCheckedWhenRead) {
  InternalMeterConfig base;
  for (const char* bad : {"188:0000080500000", "188:00000805000001,layout=0B", "188:00000805000001,key=123",
                          "188:00000805000001,flow=1.234", "188:00000805000001,clock=2018", "188:00000805000001,x"}) {
    SimConfig config;
    std::string error;
    EXPECT_FALSE(parseDeviceDescription(bad, base, config, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_TRUE(config.devices.empty()) << bad;
  }
  SimConfig config;
  std::string error;
  // flow=12.5 becomes 1250 hundredths, and order=1F90 turns the identifier in the request the
  // meter hears as well as in its answer.
  ASSERT_TRUE(parseDeviceDescription("188:00000805000003,type=40,flow=12.5,layout=0A,order=1F90,closed", base, config, error))
      << error;
  ASSERT_EQ(config.devices.size(), 1u);
  auto device = makeDevice(config.devices[0]);
  auto* meter = dynamic_cast<Cjt188Meter*>(device.get());
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->flow(), 1250u);
  EXPECT_TRUE(meter->valveClosed());
  EXPECT_EQ(answerFrame(send(*meter, request("68 40 03 00 00 05 08 00 00 01 03 1F 90 00"))),
            hexBytes("68 40 03 00 00 05 08 00 00 81 0A 1F 90 00 50 12 00 00 2C 01 00"));
}

SimConfig oneMeter(const std::string& description) {
  SimConfig config;
  std::string error;
  EXPECT_TRUE(parseDeviceDescription(description, InternalMeterConfig{}, config, error)) << error;
  return config;
}

TEST(Cjt188OnSim, ReadWriteAndValveThroughTheSimPort) {
  SimStation st(oneMeter("188:00000805000001,type=30,flow=123.45,magnet,split=3"));
  TFrmMain& f = st.f();
  auto& c = f.pageControls<Cjt188Controls>();
  choosePage(f, "ts188");
  st.dialogs.answerOk = true;

  f.click(c.btnDD188);
  ASSERT_EQ(cjt188Controls(f).lblTxzt188.caption(), "读表地址成功");
  EXPECT_EQ(c.rgpMType.itemIndex(), 1);
  f.click(c.btnDs188);
  ASSERT_EQ(cjt188Controls(f).lblTxzt188.caption(), "读表数据成功");
  EXPECT_EQ(c.lblDs188.caption(), "000123.45");
  EXPECT_EQ(c.lblMagneticState188.caption(), "有");
  EXPECT_TRUE(c.pnl188ExtendData.visible());

  c.edtDs188.setText("500");
  f.click(c.btnXs188);
  EXPECT_EQ(cjt188Controls(f).lblTxzt188.caption(), "设置读数成功");
  cjt188Controls(f).edtDz188.setText("00000805000009");
  f.click(c.btnXd188);
  EXPECT_EQ(cjt188Controls(f).lblTxzt188.caption(), "设置地址成功");
  EXPECT_EQ(f.logMemo.lines().size(), 1u);

  f.rgpFa.setItemIndex(1);
  f.click(f.rgpFa);
  c.ckPasswordMode.setChecked(true);
  f.click(c.btnFg188JD);
  EXPECT_EQ(cjt188Controls(f).lblTxzt188.caption(), "命令操作完毕");
  f.click(c.btnDs188);
  EXPECT_EQ(c.lblDs188.caption(), "000500.00");
  EXPECT_EQ(c.lblMotorState188.caption(), "关");
  EXPECT_EQ(cjt188Controls(f).lblCount188.caption(), "2/2");
}

TEST(Cjt188OnSim, AMeterOnTheStandardsFramingHearsNothingOfThisPage) {
  SimStation st(oneMeter("188:00000805000001,framing=8E1"));
  choosePage(st.f(), "ts188");
  st.f().click(st.f().pageControls<Cjt188Controls>().btnDs188);
  EXPECT_EQ(cjt188Controls(st.f()).lblTxzt188.caption(), "失败");
}

}  // namespace
