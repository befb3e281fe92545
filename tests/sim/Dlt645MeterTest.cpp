// The simulated DL/T 645 meter and test-rig node, fed request bytes as a
// UART hands them over: what each request gets back and what it changes.
#include <gtest/gtest.h>

#include "sim/ProtocolModels.h"
#include "sim/SimConfig.h"
#include "sim/dlt645/Dlt645Meter.h"

namespace velmora::sim::test {
namespace {

// A text that does not parse fails the test through EXPECT_TRUE but does not stop it; the caller
// goes on with whatever bytes out holds.
Bytes hex(const std::string& text) {
  Bytes out;
  EXPECT_TRUE(parseHexText(text, out)) << text;
  return out;
}

// Lets a preamble or garbage stand before a finished frame, so that those bytes stay out of the
// sum request() has already worked out.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A request with its sum and end byte, data given on-wire (plus 33H).
Bytes request(const std::string& through) {
  Bytes f = hex(through);
  // The sum starts at the first byte of the text and keeps its low eight bits: 68 01 00 00 00 00
  // 00 68 84 00 adds up to 155H, so 55 16 is appended. Expected answers are built here too, so a
  // case spells out neither sum nor end byte.
  unsigned sum = 0;
  for (std::uint8_t b : f) sum += b;
  f.push_back(static_cast<std::uint8_t>(sum));
  f.push_back(0x16);
  return f;
}

// After a quiet line, every byte heard in turn; the answer the bytes
// complete, or nothing.
std::optional<Bytes> hearAll(SimDevice& d, const Bytes& bytes) {
  // Called once, before the first byte, so a frame left half heard by an earlier call cannot run
  // into this one.
  d.lineIdle();
  std::optional<SimReply> reply;
  for (std::uint8_t b : bytes) {
    auto r = d.hear(b);
    // A later answer replaces an earlier one, so two answers to the same bytes would show only as
    // the last.
    if (r) reply = r;
  }
  if (!reply) return std::nullopt;
  return reply->bytes;
}

// The reading is in hundredths: 20485136 stands for 204851.36 and travels as BCD, low byte first,
// 36 51 48 20, which plus 33H is the 69 84 7B 53 seen in the answers below.
Dlt645MeterConfig meter() {
  Dlt645MeterConfig c;
  c.address = "000000000001";
  c.reading = 20485136;
  c.deviceNumber = "123456789012";
  c.runStatus = 0xFF;
  c.hardwareStatus = 0x02;
  c.interference = 912;
  return c;
}

// Address bytes go low byte first, so 000000000001 begins with 01. The trailing space lets command
// text be appended directly.
const char* const kToMeter = "68 01 00 00 00 00 00 68 ";
const char* const kBroadcast = "68 99 99 99 99 99 99 68 ";

}  // namespace

TEST(Dlt645MeterAnswers, ReadsOfEveryIdentifier) {
  struct Case {
    const char* request;
    const char* answer;
  };
  // A good answer is the request's control byte plus 80H, a refusal that byte plus C0H. The length
  // counts the identifier and the data: 81 06 is two identifier bytes and four of reading. Each
  // data byte has 33H added and wraps, so run status FFH is sent as 32H, and C1 01 35 carries
  // error 02H.
  const std::vector<Case> cases{
      {"01 02 43 C3", "81 06 43 C3 69 84 7B 53"},
      {"01 02 43 43", "81 06 43 43 69 84 7B 53"},
      {"01 02 43 53", "81 06 43 53 69 84 7B 53"},
      {"01 02 65 F3", "81 08 65 F3 34 33 33 33 33 33"},
      {"01 02 67 F3", "81 08 67 F3 45 C3 AB 89 67 45"},
      {"01 02 53 F3", "81 03 53 F3 32"},
      {"01 02 6F F3", "81 03 6F F3 33"},
      {"01 02 70 F3", "81 03 70 F3 35"},
      {"01 02 71 F3", "81 04 71 F3 3C 45"},  // 0912: the high pair first, the order the station shows
      {"01 02 99 F3", "C1 01 35"},
      {"11 04 33 33 33 33", "91 08 33 33 33 33 69 84 7B 53"},
      {"11 04 33 34 33 33", "91 08 33 34 33 33 69 84 7B 53"},
      {"11 04 36 38 33 37", "91 06 36 38 33 37 33 33"},
      {"13 00", "93 06 34 33 33 33 33 33"},
  };
  // A new meter for each case, so no read can lean on state left by the one before.
  for (const Case& c : cases) {
    Dlt645Meter m(meter());
    EXPECT_EQ(hearAll(m, request(std::string(kToMeter) + c.request)), request(std::string(kToMeter) + c.answer))
        << c.request;
  }
}

TEST(Dlt645MeterAnswers, AddressingPreambleAndBadFrames) {
  Dlt645Meter m(meter());
  const std::string read = "01 02 43 C3";
  const Bytes answer = request(std::string(kToMeter) + "81 06 43 C3 69 84 7B 53");
  // The answer carries the meter's own address, not the broadcast address it was asked under; AA
  // in all six address bytes is accepted in the same way.
  EXPECT_EQ(hearAll(m, request(kBroadcast + read)), answer);
  EXPECT_EQ(hearAll(m, request("68 AA AA AA AA AA AA 68 " + read)), answer);
  EXPECT_EQ(hearAll(m, hex("FE FE FE") + request(kToMeter + read)), answer);
  EXPECT_FALSE(hearAll(m, request("68 02 00 00 00 00 00 68 " + read)));
  Bytes badSum = request(kToMeter + read);
  // The sum is the last byte but one; flipping one bit leaves the rest of the frame good, so only
  // the sum check can cause the silence.
  badSum[badSum.size() - 2] ^= 1;
  EXPECT_FALSE(hearAll(m, badSum));
  // The meter finds the next frame after garbage holding a 68H.
  EXPECT_EQ(hearAll(m, hex("68 00 68 12") + request(kToMeter + read)), answer);
}

// One meter lives through the whole test and each step builds on the last: the address set midway
// is the one later answers come from, and the final clear needs the changed password.
TEST(Dlt645MeterAnswers, WritesChangeTheMeterAndRefusalsCarryTheirErrorByte) {
  Dlt645Meter m(meter());
  // Reading 204851 with the default password 02454545 (on-wire 35 78 78 78).
  EXPECT_EQ(hearAll(m, request(kBroadcast + std::string("04 0A 43 C3 35 78 78 78 33 84 7B 53"))),
            request(std::string(kToMeter) + "84 00"));
  // The data 33 84 7B 53 is 00 51 48 20 without the 33H, so the hundredths become 00 and the
  // former 36 is gone.
  EXPECT_EQ(m.reading(), 20485100u);
  struct Case {
    const char* request;
    const char* answer;
  };
  // The error byte also has 33H added: 37 is 04H for a wrong password, 35 is 02H for an unknown
  // identifier, 34 is 01H for bad or missing data. Clear (09H) and password change (0FH) are
  // refused with C4H as well, not with a code made from their own control byte.
  const std::vector<Case> refusals{
      {"04 0A 43 C3 35 78 78 79 33 84 7B 53", "C4 01 37"},  // wrong password
      {"04 06 99 F3 35 78 78 78", "C4 01 35"},              // unknown identifier
      {"04 0A 43 C3 35 78 78 78 33 84 7B 5F", "C4 01 34"},  // not BCD
      {"04 02 43 C3", "C4 01 34"},                          // no password
      {"09 04 35 78 78 79", "C4 01 37"},
      {"0F 08 35 78 78 79 44 55 66 77", "C4 01 37"},
  };
  for (const Case& c : refusals) {
    EXPECT_EQ(hearAll(m, request(kBroadcast + std::string(c.request))), request(std::string(kToMeter) + c.answer))
        << c.request;
  }
  // Two of the refused frames carried a reading, so an unchanged value shows that password and
  // data are checked before anything is stored.
  EXPECT_EQ(m.reading(), 20485100u);

  // Valve: C03A closes, 3355 with 55 33 opens, C028 with 66 99 closes.
  EXPECT_EQ(hearAll(m, request(kBroadcast + std::string("04 06 6D F3 35 78 78 78"))), request(std::string(kToMeter) + "84 00"));
  EXPECT_EQ(m.valveStatus(), 0x01);
  // Opening between the two closes matters: without it the second close would find the valve
  // already at 01H and prove nothing. The answers to these two commands are not looked at, only
  // the status.
  hearAll(m, request(kBroadcast + std::string("04 08 88 66 35 78 78 78 88 66")));
  EXPECT_EQ(m.valveStatus(), 0x00);
  hearAll(m, request(kBroadcast + std::string("04 08 5B F3 35 78 78 78 99 CC")));
  EXPECT_EQ(m.valveStatus(), 0x01);

  // New address: the meter answers from it, and only there.
  EXPECT_EQ(hearAll(m, request(kBroadcast + std::string("04 0C 65 F3 35 78 78 78 35 33 33 33 33 33"))),
            request("68 02 00 00 00 00 00 68 84 00"));
  // The set was answered from 000000000002 already, so the old address must now meet silence.
  EXPECT_FALSE(hearAll(m, request(kToMeter + std::string("01 02 43 C3"))));

  // Password change answers with the new password; clear needs it.
  EXPECT_EQ(hearAll(m, request(kBroadcast + std::string("0F 08 35 78 78 78 44 55 66 77"))),
            request("68 02 00 00 00 00 00 68 8F 04 44 55 66 77"));
  // 44 55 66 77 is the new password 11 22 33 44 plus 33H. The clear sets the reading to 0 but
  // leaves the address, as the answer still comes from 000000000002.
  EXPECT_EQ(hearAll(m, request(kBroadcast + std::string("09 04 44 55 66 77"))), request("68 02 00 00 00 00 00 68 89 00"));
  EXPECT_EQ(m.reading(), 0u);
}

// The rate code has 33H added like other data: 54 is 21H and gives 9600, 3B is 08H and gives 2400.
// An accepted change echoes the code; a refused one answers FFH, sent as 32H.
TEST(Dlt645MeterAnswers, RateChangeAndItsRefusal) {
  Dlt645Meter m(meter());
  EXPECT_EQ(hearAll(m, request(kToMeter + std::string("0C 01 54"))), request(std::string(kToMeter) + "8C 01 54"));
  EXPECT_EQ(m.baud(), 9600);
  EXPECT_EQ(hearAll(m, request(kToMeter + std::string("0C 01 3B"))), request(std::string(kToMeter) + "8C 01 3B"));
  EXPECT_EQ(m.baud(), 2400);
  // No rate of the table: FFH, and the meter stays.
  EXPECT_EQ(hearAll(m, request(kToMeter + std::string("0C 01 36"))), request(std::string(kToMeter) + "8C 01 32"));
  EXPECT_EQ(m.baud(), 2400);

  Dlt645MeterConfig refusing = meter();
  refusing.refusesRateChange = true;
  Dlt645Meter r(refusing);
  EXPECT_EQ(hearAll(r, request(kToMeter + std::string("0C 01 54"))), request(std::string(kToMeter) + "8C 01 32"));
  // baud() is 0 until a change has been accepted, so 0 here means that none was.
  EXPECT_EQ(r.baud(), 0);
  // The same refusal with the FFH sent as it is, without 33H added. The meter r was built before
  // this line, so a third one is needed to see the setting.
  refusing.rawRateRefusal = true;
  Dlt645Meter raw(refusing);
  EXPECT_EQ(hearAll(raw, request(kToMeter + std::string("0C 01 54"))), request(std::string(kToMeter) + "8C 01 FF"));
}

TEST(Dlt645MeterAnswers, FaultsAndY0) {
  Dlt645MeterConfig c = meter();
  c.y0 = 0xFF;
  c.preamble = true;
  c.faults.corruptEvery = 1;
  Dlt645Meter m(c);
  // With y0 set, two more bytes follow the reading, 00H and then y0 itself (FFH, sent as 32H), and
  // the length grows from 06 to 08.
  Bytes expected = hex("FE FE FE FE") + request(std::string(kToMeter) + "81 08 43 C3 69 84 7B 53 33 32");
  // The corrupt fault raises the sum byte by one and leaves the data intact; with corruptEvery at
  // 1 the very first answer is hit.
  expected[expected.size() - 2] += 1;
  EXPECT_EQ(hearAll(m, request(kToMeter + std::string("01 02 43 C3"))), expected);

  // Starting again from meter() drops the y0, preamble and corrupt settings, so silence is the
  // only fault left.
  c = meter();
  c.faults.silentEvery = 1;
  Dlt645Meter silent(c);
  EXPECT_FALSE(hearAll(silent, request(kBroadcast + std::string("04 0A 43 C3 35 78 78 78 33 84 7B 53"))));
  EXPECT_EQ(silent.reading(), 20485100u);  // obeyed, not answered
}

TEST(Dlt645NodeAnswers, OpensAndClosesWithItsPasswordAtEvenParity) {
  Dlt645NodeConfig c;
  c.address = "000010000009";
  c.password = "11223344";
  Dlt645Node n(c);
  EXPECT_EQ(n.framing(), (LineFraming{8, 'E', 1}));
  const std::string node = "68 09 00 00 10 00 00 68 ";
  EXPECT_EQ(hearAll(n, request(node + "04 06 6E F3 44 55 66 77")), request(node + "84 00"));
  EXPECT_TRUE(n.open());
  // Sent while the node is open and with only the last password byte wrong, so a close obeyed by
  // mistake would show in open().
  EXPECT_EQ(hearAll(n, request(node + "04 06 6D F3 44 55 66 78")), request(node + "C4 01 37"));
  EXPECT_TRUE(n.open());
  EXPECT_EQ(hearAll(n, request(node + "04 06 6D F3 44 55 66 77")), request(node + "84 00"));
  EXPECT_FALSE(n.open());
  // Meter commands are not for it.
  EXPECT_FALSE(hearAll(n, request(node + "01 02 43 C3")));
}

// refuseset: a meter not open for programming answers each set C4H with
// 04H and keeps its values; its reads and its valve go on as before.
TEST(Dlt645MeterAnswers, ARefuseSetMeterRefusesEverySetAndItsValveStillMoves) {
  SimConfig config;
  std::string error;
  // Built from a description instead of a config struct, so the refuseset word itself is tested
  // along with the meter's behaviour.
  ASSERT_TRUE(parseDeviceDescription("645:000000000001,reading=204851.36,refuseset", InternalMeterConfig{}, config, error))
      << error;
  auto device = makeDevice(config.devices[0]);
  auto& m = dynamic_cast<Dlt645Meter&>(*device);
  // Error 04H is also the wrong-password answer. The sets below all carry the right password, 35
  // 78 78 78, so the refusal can only come from refuseset.
  const Bytes refused = request(std::string(kToMeter) + "C4 01 37");
  for (const char* set : {"04 0A 43 C3 35 78 78 78 33 33 33 33",  // reading 0
                          "04 0C 65 F3 35 78 78 78 75 33 33 33 33 33",  // address 000000000042
                          "04 0C 67 F3 35 78 78 78 34 33 33 33 33 33",  // device number
                          "09 04 35 78 78 78",  // clear
                          "0F 08 35 78 78 78 44 44 44 44"}) {  // password 11111111
    EXPECT_EQ(hearAll(m, request(kBroadcast + std::string(set))), refused) << set;
  }
  EXPECT_EQ(m.reading(), 20485136u);
  EXPECT_EQ(dlt645AddressText(m.address()), "000000000001");
  EXPECT_EQ(m.password(), hex("02 45 45 45"));
  EXPECT_EQ(hearAll(m, request(kToMeter + std::string("01 02 43 C3"))),
            request(std::string(kToMeter) + "81 06 43 C3 69 84 7B 53"));
  EXPECT_EQ(hearAll(m, request(kBroadcast + std::string("04 06 6D F3 35 78 78 78"))), request(std::string(kToMeter) + "84 00"));
  EXPECT_EQ(m.valveStatus(), 0x01);
  // The tally counts what was asked, not what was granted: the five refused sets appear beside the
  // read and the valve command.
  EXPECT_EQ(m.tally().askedText(), "clear 1, read 1, set address 1, set device number 1, set password 1, set reading 1, valve 1");
}

TEST(Dlt645ModelDescriptions, WordsKeysAndRefusals) {
  SimConfig config;
  std::string error;
  InternalMeterConfig base;
  // Each accepted description appends one device to config, which is why the index 0 and 1 used
  // below follow the order of these calls.
  EXPECT_TRUE(parseDeviceDescription("645:000000000007,reading=12.5,password=11223344,y0=0F,refusebaud,split=3", base, config, error))
      << error;
  EXPECT_TRUE(parseDeviceDescription("645node:000010000009,password=00000001", base, config, error)) << error;
  ASSERT_EQ(config.devices.size(), 2u);
  auto meterDevice = makeDevice(config.devices[0]);
  // m points into the device that meterDevice owns, so meterDevice has to stay in scope while m is
  // used.
  auto* m = dynamic_cast<Dlt645Meter*>(meterDevice.get());
  ASSERT_NE(m, nullptr);
  // 12.5 is kept in hundredths, hence 1250.
  EXPECT_EQ(m->reading(), 1250u);
  EXPECT_EQ(m->password(), hex("11 22 33 44"));
  EXPECT_EQ(m->name(), "645 meter 000000000007");
  EXPECT_NE(dynamic_cast<Dlt645Node*>(makeDevice(config.devices[1]).get()), nullptr);

  // In turn: an address too short, a reading that needs nine digits in hundredths where four BCD
  // bytes hold eight, a password too short, an unknown key, a letter in the address, and a third
  // decimal.
  for (const char* bad : {"645:00000001", "645:000000000001,reading=1000000", "645:000000000001,password=123",
                          "645:000000000001,colour=red", "645node:00001000000G", "645:000000000001,reading=1.234"}) {
    std::string message;
    EXPECT_FALSE(parseDeviceDescription(bad, base, config, message)) << bad;
    EXPECT_FALSE(message.empty()) << bad;
  }
  // A refused description must leave no half-built device behind in the list.
  EXPECT_EQ(config.devices.size(), 2u);
}

}  // namespace velmora::sim::test
