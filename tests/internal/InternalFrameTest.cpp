// The internal CRC and request frame against the known check values and
// request frames, and against a plain polynomial division.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/Hex.h"
#include "protocols/internal/InternalCrc16.h"
#include "protocols/internal/InternalFrame.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The message read as a polynomial, first bit highest, divided by
// x^16 + x^12 + x^5 + 1 one bit at a time.
std::uint16_t remainderByDivision(const Bytes& message) {
  std::uint32_t r = 0;
  for (std::uint8_t b : message) {
    for (int bit = 7; bit >= 0; --bit) {
      r = (r << 1) | ((b >> bit) & 1u);
      if (r & 0x10000u) r ^= 0x11021u;
    }
  }
  return static_cast<std::uint16_t>(r);
}

Bytes hex(const std::string& text) { return velmora::test::hexBytes(text); }

}  // namespace

TEST(InternalCrc16, CheckValues) {
  struct Case {
    std::string input;
    std::uint16_t crc;
  };
  for (const Case& c : std::vector<Case>{{"abc", 0x1EE4}, {"123456789", 0xBEEF}, {"a", 0x0061}, {"", 0x0000}}) {
    EXPECT_EQ(InternalCrc16(bytesOf(c.input)), c.crc) << c.input;
  }
  EXPECT_EQ(InternalCrc16(hex("01 00 00 00 52")), 0x3762);
  EXPECT_EQ(InternalCrc16(hex("01 00 00 00 4B")), 0x377B);
}

TEST(InternalCrc16, EqualsTheRemainderOfThePolynomialDivision) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    Bytes message(static_cast<std::size_t>(rng() % 200));
    for (auto& b : message) b = static_cast<std::uint8_t>(rng());
    ASSERT_EQ(InternalCrc16(message), remainderByDivision(message)) << hexText(message);
  }
  // Every single byte and zero byte runs, where a table slip would show.
  for (int b = 0; b < 256; ++b) {
    const Bytes one{static_cast<std::uint8_t>(b), 0x00, 0x00};
    ASSERT_EQ(InternalCrc16(one), remainderByDivision(one)) << b;
  }
}

TEST(InternalFrame, RequestFramesOnTheWire) {
  struct Case {
    const char* payload;
    const char* frame;
  };
  for (const Case& c : std::vector<Case>{
           {"FF FF FF FF 52", "FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45"},
           {"01 00 00 00 52", "FE FE FE 42 42 42 42 53 01 00 00 00 52 37 62 45"},
           {"09 00 00 10 4F", "FE FE FE 42 42 42 42 53 09 00 00 10 4F 8E DE 45"},
       }) {
    EXPECT_EQ(hexText(buildInternalFrame(hex(c.payload))), std::string(c.frame) + " ") << c.payload;
  }
}

// The routine's own steps: settle first, then "进行中" on its two labels, the
// whole frame as the echo to remove, edtR left as it was.
TEST(InternalFrame, SendRoutineWritesTheFrameAfterTheSettleTime) {
  Station st;
  st.show();
  TFrmMain& f = st.f();
  f.DelayTimer1.setInterval(1000);
  f.edtR.setText("kept");
  std::string statusAtSettle;
  st.loop.schedule(25, [&] { statusAtSettle = internalControls(f).lblStatus.caption(); });
  std::string statusWhileWaiting, otherWhileWaiting;
  st.loop.schedule(60, [&] {
    statusWhileWaiting = internalControls(f).lblStatus.caption();
    otherWhileWaiting = frm01Controls(f).lblKLMtxzt.caption();
  });

  SendInternalFrame(f, hex("FF FF FF FF 52"));

  const Bytes frame = hex("FE FE FE 42 42 42 42 53 FF FF FF FF 52 2D 3E 45");
  ASSERT_EQ(st.port.writes().size(), 1u);
  EXPECT_EQ(st.port.writes()[0], frame);
  EXPECT_EQ(st.port.log.back().at, 50);
  EXPECT_NE(statusAtSettle, "进行中");
  EXPECT_EQ(statusWhileWaiting, "进行中");
  EXPECT_EQ(otherWhileWaiting, "进行中");
  EXPECT_EQ(f.state.SentFrame, frame);
  EXPECT_EQ(f.edtS.text(), hexText(frame));
  EXPECT_EQ(f.edtR.text(), "kept");
  EXPECT_FALSE(f.state.AnswerOk);
}

TEST(InternalFrame, FailedWriteEndsTheRoutineWithoutWaiting) {
  Station st;
  st.show();
  st.f().DelayTimer1.setInterval(1000);
  st.port.failWrite = true;
  SendInternalFrame(st.f(), hex("FF FF FF FF 52"));
  EXPECT_EQ(st.loop.nowMs(), 50);
  EXPECT_FALSE(st.f().state.AnswerOk);
  EXPECT_TRUE(st.dialogs.boxes.empty());
}
