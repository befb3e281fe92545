// The 645 frame: address encoding, request frames with their check byte,
// the answer locator's checks, and the send routine's effects on the window.
#include <gtest/gtest.h>

#include <memory>

#include "platform/StationError.h"
#include "protocols/dlt645/Dlt645Frame.h"
#include "tests/support/Hex.h"
#include "tests/support/StationFixture.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/modbus/ModbusControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The locator on exactly the given bytes, in a block of their own size so
// that a read past the end is caught by the sanitizers.
Dlt645Location locateExact(const Bytes& bytes) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return locate645Answer(copy.get(), bytes.size());
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(Dlt645Address, PairsGoLastFirst) {
  struct Case {
    std::string text;
    const char* a0First;
  };
  const std::vector<Case> cases{
      {"000000000000", "00 00 00 00 00 00"},
      {"123456789012", "12 90 78 56 34 12"},
      {"999999999999", "99 99 99 99 99 99"},
      {"AAAAAAAAAAAA", "AA AA AA AA AA AA"},
      {"aabbccddeeff", "FF EE DD CC BB AA"},
      // A pair the text does not reach is 0; a half pair is its one digit.
      {"12", "00 00 00 00 00 12"},
      {"1", "00 00 00 00 00 01"},
      {"", "00 00 00 00 00 00"},
      {"12345678901", "01 90 78 56 34 12"},
      // Characters past the twelfth (a "+" carry) are not used.
      {"9999991000000", "00 00 10 99 99 99"},
  };
  for (const Case& c : cases) EXPECT_EQ(dlt645AddressBytes(c.text), hexBytes(c.a0First)) << c.text;
}

TEST(Dlt645Address, NonHexPairStopsWithTheConversionError) {
  for (const char* text : {"00000000000G", "G00000000000", "0000 0000000", "-00000000000"}) {
    EXPECT_THROW(dlt645AddressBytes(text), ConvertError) << text;
  }
}

TEST(Dlt645Frame, RequestsWithTheirCheckByte) {
  struct Case {
    const char* what;
    Bytes throughData;
    const char* complete;
  };
  const Bytes broadcast = dlt645AddressBytes("999999999999");
  const std::vector<Case> cases{
      {"read C03C broadcast", build645Frame(broadcast, 0x01, identifier2(0xC03C)),
       "68 99 99 99 99 99 99 68 01 02 6F F3 CB 16"},
      {"read 9010 of meter 000000000001", build645Frame(dlt645AddressBytes("000000000001"), 0x01, identifier2(0x9010)),
       "68 01 00 00 00 00 00 68 01 02 43 C3 DA 16"},
      {"read address, no data", build645Frame(broadcast, 0x13, {}), "68 99 99 99 99 99 99 68 13 00 79 16"},
      {"read 04000503", build645Frame(broadcast, 0x11, identifier4(0x04000503)),
       "68 99 99 99 99 99 99 68 11 04 36 38 33 37 53 16"},
      // Data bytes wrap modulo 256 and the sum wraps too.
      {"wrapping data", build645Frame(dlt645AddressBytes("FFFFFFFFFFFF"), 0x04, {0xCD, 0xFF}),
       "68 FF FF FF FF FF FF 68 04 02 00 32 02 16"},
  };
  for (const Case& c : cases) EXPECT_EQ(complete645Frame(c.throughData), hexBytes(c.complete)) << c.what;
}

TEST(Dlt645Frame, PreambleGoesOnlyOnTheLine) {
  const Bytes full = complete645Frame(hexBytes("68 99 99 99 99 99 99 68 01 02 6F F3"));
  EXPECT_EQ(with645Preamble(full), hexBytes("FE FE FE 68 99 99 99 99 99 99 68 01 02 6F F3 CB 16"));
}

TEST(Dlt645Locator, FrameChecks) {
  const Bytes ack = complete645Frame(hexBytes("68 01 00 00 00 00 00 68 84 00"));
  const Bytes read = complete645Frame(hexBytes("68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53"));
  Bytes badSum = read;
  badSum[badSum.size() - 2] ^= 0x01;
  Bytes otherEnd = read;
  otherEnd.back() = 0x00;
  const Bytes noSecondStart = complete645Frame(hexBytes("68 01 00 00 00 00 00 00 84 00"));
  const Bytes broadcastAck = complete645Frame(hexBytes("68 99 99 99 99 99 99 68 84 00"));
  struct Case {
    const char* what;
    Bytes bytes;
    bool complete;
    std::size_t start, length;
  };
  const std::vector<Case> cases{
      {"nothing", {}, false, 0, 0},
      // Twelve zero bytes pass the length and sum tests but hold no frame.
      {"line break zeros", Bytes(12, 0x00), false, 0, 0},
      {"zeros with a length", Bytes(40, 0x00), false, 0, 0},
      {"acknowledgement, L = 0", ack, true, 0, 12},
      {"one byte short", Bytes(ack.begin(), ack.end() - 1), false, 0, 0},
      {"read, L = 6", read, true, 0, 18},
      {"read without its end byte", Bytes(read.begin(), read.end() - 1), false, 0, 0},
      {"bad check byte", badSum, false, 0, 0},
      {"end byte not 16H", otherEnd, true, 0, 18},
      {"second 68H not checked", noSecondStart, true, 0, 12},
      {"preamble before", cat(hexBytes("FE FE FE"), read), true, 3, 18},
      {"bytes behind", cat(read, hexBytes("01 02 03")), true, 0, 18},
      {"noise without 68H", cat(hexBytes("55 00 FE"), read), true, 3, 18},
      // The candidate at the noise's 68H fails its sum: the search goes on
      // at the next 68H.
      {"noise holding 68H", cat(hexBytes("55 68 00"), read), true, 3, 18},
      {"converter power-up noise", cat(hexBytes("68 00 11"), read), true, 3, 18},
      // The candidate at the noise's 68H claims L = 99H and waits in vain.
      {"noise before a broadcast answer", cat(hexBytes("68 00 11"), broadcastAck), true, 3, 12},
      {"answer behind a bad check byte", cat(badSum, read), true, 18, 18},
      {"answer behind a bad check byte, not all in", cat(badSum, Bytes(read.begin(), read.end() - 1)), false, 0, 0},
      // Behind noise a frame must also end in 16H and hold its second 68H.
      {"behind noise, end byte not 16H", cat(badSum, otherEnd), false, 0, 0},
      {"behind noise, no second 68H", cat(badSum, noSecondStart), false, 0, 0},
  };
  for (const Case& c : cases) {
    const Dlt645Location at = locateExact(c.bytes);
    EXPECT_EQ(at.complete, c.complete) << c.what;
    if (c.complete) {
      EXPECT_EQ(at.start, c.start) << c.what;
      EXPECT_EQ(at.frameLength, c.length) << c.what;
    }
  }
}

TEST(Dlt645Locator, LongestLengthByteWaitsForAllItsBytes) {
  Bytes head = hexBytes("68 01 00 00 00 00 00 68 81 FF");
  Bytes frame = head;
  frame.resize(head.size() + 0xFF, 0x33);
  frame = complete645Frame(frame);
  ASSERT_EQ(frame.size(), 0xFFu + 12);
  EXPECT_TRUE(locateExact(frame).complete);
  for (std::size_t n : {std::size_t{12}, std::size_t{100}, frame.size() - 1}) {
    EXPECT_FALSE(locateExact(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n))).complete) << n;
  }
}

class Send645 : public ::testing::Test {
 protected:
  void SetUp() override {
    st.show();
    if (!st.port.connected()) st.port.setConnected(true);
    f().DelayTimer1.setInterval(500);
  }
  TFrmMain& f() { return st.f(); }
  Station st;
};

TEST_F(Send645, WritesThePreambleAndKeepsTheFrameWithoutIt) {
  f().edtR.setText("68 AA 16 ");
  f().state.RecvBuf = hexBytes("01 02");
  f().state.AnswerOk = true;
  Send645Frame(f(), hexBytes("68 99 99 99 99 99 99 68 01 02 6F F3"));

  ASSERT_EQ(st.port.writes().size(), 1u);
  EXPECT_EQ(st.port.writes()[0], hexBytes("FE FE FE 68 99 99 99 99 99 99 68 01 02 6F F3 CB 16"));
  EXPECT_EQ(f().state.SentFrame, hexBytes("68 99 99 99 99 99 99 68 01 02 6F F3 CB 16"));
  EXPECT_EQ(f().edtS.text(), "FE FE FE 68 99 99 99 99 99 99 68 01 02 6F F3 CB 16 ");
  EXPECT_EQ(f().edtR.text(), "");
  // Nothing answered: the exchange ran out and is not taken for answered.
  EXPECT_FALSE(f().state.AnswerOk);
}

TEST_F(Send645, ShowsInProgressOnTheThreePagesItServes) {
  for (Control* c : {&dlt645Controls(f()).lblTxzt, &cjt188Controls(f()).lblTxzt188, &frm01Controls(f()).lblKLMtxzt, &modbusControls(f()).lblTxztMODBUS}) c->setCaption("x");
  // The labels are read while the request waits.
  std::vector<std::string> during;
  st.port.responder = [&](const Bytes&) {
    during = {dlt645Controls(f()).lblTxzt.caption(), cjt188Controls(f()).lblTxzt188.caption(), frm01Controls(f()).lblKLMtxzt.caption(), modbusControls(f()).lblTxztMODBUS.caption()};
    return std::vector<ScriptedReply>{};
  };
  Send645Frame(f(), hexBytes("68 99 99 99 99 99 99 68 13 00"));
  EXPECT_EQ(during, (std::vector<std::string>{"进行中", "进行中", "进行中", "x"}));
}
