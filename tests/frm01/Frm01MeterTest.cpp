// The simulated FRM01 meter heard byte by byte, from the meter's side: what
// it answers, what it ignores and how its state moves.
#include <gtest/gtest.h>

#include "sim/ProtocolModels.h"
#include "sim/SimConfig.h"
#include "sim/frm01/Frm01Meter.h"
#include "tests/support/Hex.h"

using namespace velmora;
using namespace velmora::sim;
using velmora::test::hexBytes;

namespace {

// Every byte of request, in order; the answer the last byte completes, if any.
std::optional<SimReply> send(Frm01Meter& meter, const std::string& request) {
  std::optional<SimReply> reply;
  for (std::uint8_t b : hexBytes(request)) {
    // The next assignment would overwrite an answer that came too early, so it has to be caught
    // here, before each byte is passed on.
    EXPECT_FALSE(reply) << "answered before the request ended";
    reply = meter.hear(b);
  }
  return reply;
}

// The reading 567 appears in the answers as the bytes 05 67, its decimal digits two to a byte and
// filled up with zeros in front.
Frm01Meter meter1234(bool valveClosed = false) {
  Frm01MeterConfig c;
  c.address = "1234";
  c.reading = 567;
  c.valveClosed = valveClosed;
  return Frm01Meter(c);
}

}  // namespace

// An answer is BBH and a seven-byte block twice, 15 bytes in all, even when the request had two
// blocks of eight, as for valve and alarm. Set and change address answer with the new address 00
// 57, not the old one. toBroadcast is true for read address, set address and a read at 00 00, the
// requests that do not name this meter.
TEST(Frm01MeterModel, AnswersEachCommandWithItsDoubledBlock) {
  struct Case {
    const char* name;
    const char* request;
    const char* answer;
    bool toAny;
  };
  const Case cases[] = {
      {"read address", "AA 00 00 00 00 00 00 AA 00 00 00 00 00 00",
       "BB AA 12 34 00 00 00 00 AA 12 34 00 00 00 00", true},
      {"read data", "DD 12 34 00 00 00 00 DD 12 34 00 00 00 00", "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67",
       false},
      {"read data at 00 00", "DD 00 00 00 00 00 00 DD 00 00 00 00 00 00",
       "BB DD 12 34 00 00 05 67 DD 12 34 00 00 05 67", true},
      {"set address", "EE 00 57 00 00 00 00 EE 00 57 00 00 00 00", "BB EE 00 57 00 00 00 00 EE 00 57 00 00 00 00",
       true},
      {"change address", "CC 12 34 00 57 00 00 CC 12 34 00 57 00 00",
       "BB CC 00 57 00 00 00 00 CC 00 57 00 00 00 00", false},
      {"valve open", "AE 12 34 00 00 00 00 00 AE 12 34 00 00 00 00 00",
       "BB AE 12 34 00 00 00 00 AE 12 34 00 00 00 00", false},
      {"valve close", "EA 12 34 00 00 00 00 00 EA 12 34 00 00 00 00 00",
       "BB EA 12 34 00 00 00 00 EA 12 34 00 00 00 00", false},
      {"set alarm", "CD 12 34 00 00 00 00 00 CD 12 34 00 00 00 00 00",
       "BB CD 12 34 00 00 00 00 CD 12 34 00 00 00 00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new meter for each case, because set and change address move it away from 12 34, which
    // later cases use.
    Frm01Meter m = meter1234();
    const auto reply = send(m, c.request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, hexBytes(c.answer));
    EXPECT_EQ(reply->request, hexBytes(c.request));
    EXPECT_EQ(reply->toBroadcast, c.toAny);
  }
}

// An ignored request must leave no trace: neither an answer nor a new address or valve state. Set
// address is obeyed by a meter at any address, so its case needs differing copies, 00 57 and 00
// 58, to be ignored.
TEST(Frm01MeterModel, IgnoresOtherAddressesDifferingCopiesAndUnknownCodes) {
  const char* const requests[] = {
      "DD 43 21 00 00 00 00 DD 43 21 00 00 00 00",
      "CC 43 21 00 57 00 00 CC 43 21 00 57 00 00",
      "AE 43 21 00 00 00 00 00 AE 43 21 00 00 00 00 00",
      "DD 12 34 00 00 00 00 DD 12 35 00 00 00 00",
      "EE 00 57 00 00 00 00 EE 00 58 00 00 00 00",
      // A valve command cut to seven-byte blocks leaves the meter waiting.
      "AE 12 34 00 00 00 00 AE 12 34 00 00 00 00",
      "5A 12 34 00 00 00 00 5A 12 34 00 00 00 00",
  };
  for (const char* r : requests) {
    SCOPED_TRACE(r);
    Frm01Meter m = meter1234();
    EXPECT_FALSE(send(m, r));
    EXPECT_EQ(m.address(), (std::array<std::uint8_t, 2>{0x12, 0x34}));
    EXPECT_FALSE(m.valveClosed());
    // The cut valve command has delivered 14 of its 16 bytes. Without the idle line the meter
    // would take the first bytes of the next request as the missing two.
    m.lineIdle();
    // A request after the quiet line is heard as new.
    EXPECT_TRUE(send(m, "AA 00 00 00 00 00 00 AA 00 00 00 00 00 00"));
  }
}

// One meter goes through all the commands, so the order matters: each step relies on the address,
// valve and alarm state left by the one before.
TEST(Frm01MeterModel, StateFollowsTheCommandsAndShowsInTheStatusByte) {
  Frm01Meter m = meter1234();
  ASSERT_TRUE(send(m, "EA 12 34 00 00 00 00 00 EA 12 34 00 00 00 00 00"));
  EXPECT_TRUE(m.valveClosed());
  ASSERT_TRUE(send(m, "CD 12 34 00 00 00 00 00 CD 12 34 00 00 00 00 00"));
  EXPECT_TRUE(m.alarmSet());
  auto read = send(m, "DD 12 34 00 00 00 00 DD 12 34 00 00 00 00");
  ASSERT_TRUE(read);
  // The status byte follows the address. A closed valve gives 01, as the description test below
  // shows, and the alarm adds 02, which makes 03 here.
  EXPECT_EQ(read->bytes, hexBytes("BB DD 12 34 03 00 05 67 DD 12 34 03 00 05 67"));
  ASSERT_TRUE(send(m, "AE 12 34 00 00 00 00 00 AE 12 34 00 00 00 00 00"));
  EXPECT_FALSE(m.valveClosed());

  // After a change it answers only its new address.
  ASSERT_TRUE(send(m, "CC 12 34 00 57 00 00 CC 12 34 00 57 00 00"));
  EXPECT_FALSE(send(m, "DD 12 34 00 00 00 00 DD 12 34 00 00 00 00"));
  // No lineIdle() is needed in between: a complete request for another address is used up, and the
  // next byte starts a new one.
  EXPECT_TRUE(send(m, "DD 00 57 00 00 00 00 DD 00 57 00 00 00 00"));
}

TEST(Frm01MeterModel, FaultsSilenceOrSpoilTheAnswer) {
  Frm01MeterConfig c;
  c.address = "0001";
  c.faults.corruptEvery = 1;
  c.faults.noise = {0x00, 0x13};
  Frm01Meter bad(c);
  auto reply = send(bad, "AA 00 00 00 00 00 00 AA 00 00 00 00 00 00");
  ASSERT_TRUE(reply);
  // The noise 00 13 stands before BBH, and the spoiling turns the last byte from 00 into 01, so
  // the second copy no longer equals the first.
  EXPECT_EQ(reply->bytes, hexBytes("00 13 BB AA 00 01 00 00 00 00 AA 00 01 00 00 00 01"));

  // Clearing the faults first leaves silence as the only fault of the second meter; the address
  // 0001 stays.
  c.faults = {};
  c.faults.silentEvery = 1;
  Frm01Meter silent(c);
  EXPECT_FALSE(send(silent, "EE 00 57 00 00 00 00 EE 00 57 00 00 00 00"));
  // A silent meter still obeys.
  EXPECT_EQ(silent.address(), (std::array<std::uint8_t, 2>{0x00, 0x57}));
}

TEST(Frm01MeterDescription, WordAndKeysBuildTheMeterBadDescriptionsAreRefused) {
  SimConfig config;
  std::string error;
  ASSERT_TRUE(parseDeviceDescription("frm01:1234,reading=567,valve=closed,split=3,echo", {}, config, error)) << error;
  ASSERT_EQ(config.devices.size(), 1u);
  // The echo belongs to the line and not to the meter, so the same description fills both
  // config.line and the device entry.
  EXPECT_TRUE(config.line.echo);
  auto device = makeDevice(config.devices[0]);
  // The cast proves that the word frm01 chose this model. device keeps the ownership, so m is
  // valid only as long as device lives.
  auto* m = dynamic_cast<Frm01Meter*>(device.get());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->valveClosed());
  EXPECT_EQ(m->faults().pieces, 3);
  std::optional<SimReply> reply;
  // Each pass replaces the result, so what remains is the answer to the last byte.
  for (std::uint8_t b : hexBytes("DD 12 34 00 00 00 00 DD 12 34 00 00 00 00")) reply = m->hear(b);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, hexBytes("BB DD 12 34 01 00 05 67 DD 12 34 01 00 05 67"));

  // A refused description must give an error text and add no device, even when its address part is
  // good and only a later key is wrong. The limits show in the cases: an address needs four hex
  // digits, and a reading of 10000 no longer fits into four decimal ones.
  for (const char* bad : {"frm01:123", "frm01:12G4", "frm01:1234,reading=10000", "frm01:1234,valve=half",
                          "frm01:1234,status=12", "frm01:1234,colour=red", "frm01:1234,split=0"}) {
    SCOPED_TRACE(bad);
    SimConfig c;
    std::string e;
    EXPECT_FALSE(parseDeviceDescription(bad, {}, c, e));
    EXPECT_FALSE(e.empty());
    EXPECT_TRUE(c.devices.empty());
  }
}
