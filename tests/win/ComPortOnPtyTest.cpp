// Run by com_port.sh, which maps a wine COM port to a pty whose far end
// echoes what it receives and hangs up on "HANGUP": the Windows COM port's
// line as the driver holds it, the even parity a pty refuses, bytes both
// ways, and the far end's hang-up seen as a lost device. The cases run in
// this order; the last one ends the pty.
//   VELMORA_PTY_PORT   the port's name (COM6)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/StationError.h"
#include "platform/WinComPort_win.h"

using namespace velmora;

namespace {

LineSettings line(int baud, int stop, Parity parity) {
  LineSettings s;
  s.baudRate = baud;
  s.stopBits = stop;
  s.parity = parity;
  s.parityCheck = true;
  return s;
}

class ComPortOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(name.empty()) << "VELMORA_PTY_PORT is not set: run by com_port.sh";
    ASSERT_NO_THROW(port.open(name, line(9600, 2, Parity::None)));
  }

  // Takes what arrives for up to `ms`; false as soon as the port reports
  // the device gone.
  bool takeFor(int ms, Bytes& into, std::size_t enough) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (GetTickCount64() < end) {
      if (!port.take(into)) return false;
      if (into.size() >= enough) return true;
      Sleep(5);
    }
    return true;
  }

  const std::string name = [] {
    const char* v = std::getenv("VELMORA_PTY_PORT");
    return std::string(v ? v : "");
  }();
  WinComPort port;
};

TEST_F(ComPortOnPty, TheDriverHoldsTheLineTheStationSet) {
  DCB held = port.lineInEffect();
  EXPECT_EQ(held.BaudRate, 9600u);
  EXPECT_EQ(held.ByteSize, 8);
  EXPECT_EQ(held.Parity, NOPARITY);
  EXPECT_EQ(held.StopBits, TWOSTOPBITS);
  EXPECT_FALSE(port.parityRefused());

  ASSERT_NO_THROW(port.apply(line(1200, 1, Parity::None)));
  held = port.lineInEffect();
  EXPECT_EQ(held.BaudRate, 1200u);
  EXPECT_EQ(held.StopBits, ONESTOPBIT);
}

// A pty's terminal layer has no parity: it takes a request with PARENB
// without it (it fails one whose only change is PARENB, EINVAL). The port
// asks for 8E1, goes on without the parity and keeps the rest of the line,
// after either stop bits.
TEST_F(ComPortOnPty, EvenParityThatThePtyRefusesIsToleratedAndTheRestApplied) {
  for (const int stopBefore : {2, 1}) {
    SCOPED_TRACE("8E1 after stop bits " + std::to_string(stopBefore));
    ASSERT_NO_THROW(port.apply(line(2400, stopBefore, Parity::None)));
    ASSERT_NO_THROW(port.apply(line(2400, 1, Parity::Even)));
    EXPECT_TRUE(port.parityRefused());
    const DCB held = port.lineInEffect();
    EXPECT_EQ(held.BaudRate, 2400u);
    EXPECT_EQ(held.Parity, NOPARITY);
    EXPECT_EQ(held.StopBits, ONESTOPBIT);
  }
  ASSERT_NO_THROW(port.apply(line(2400, 2, Parity::None)));
  EXPECT_FALSE(port.parityRefused());
  EXPECT_EQ(port.lineInEffect().StopBits, TWOSTOPBITS);
}

TEST_F(ComPortOnPty, BytesGoOutAndTheirEchoComesBack) {
  Bytes empty;
  ASSERT_TRUE(port.take(empty));
  EXPECT_TRUE(empty.empty()) << "the opening drops nothing it should keep";
  const Bytes frame{0x68, 0x00, 0x0D, 0x0A, 0xFE, 0x16};
  ASSERT_NO_THROW(port.write(frame));
  Bytes echoed;
  ASSERT_TRUE(takeFor(3000, echoed, frame.size()));
  EXPECT_EQ(echoed, frame);
}

TEST_F(ComPortOnPty, ANameWithNoPortBehindItDoesNotOpen) {
  WinComPort other;
  try {
    other.open("COM99", line(2400, 2, Parity::None));
    ADD_FAILURE() << "COM99 opened";
  } catch (const PortError& e) {
    EXPECT_EQ(e.reason(), "设备不存在");
    EXPECT_FALSE(e.systemText().empty());
  }
  EXPECT_FALSE(other.isOpen());
  EXPECT_THROW(other.write(Bytes{0x68}), PortError);
}

// Last: the far end goes away, as when the meter's converter is pulled out.
TEST_F(ComPortOnPty, AFarEndThatHangsUpIsSeenAsALostDevice) {
  ASSERT_NO_THROW(port.write(Bytes{'H', 'A', 'N', 'G', 'U', 'P'}));
  Bytes echoed;
  EXPECT_FALSE(takeFor(5000, echoed, SIZE_MAX)) << "the port still reads after the far end closed";
  EXPECT_FALSE(port.isOpen());
  EXPECT_THROW(port.write(Bytes{0x68}), PortError);
  Bytes after;
  EXPECT_TRUE(port.take(after)) << "a closed port has nothing more to report";
  EXPECT_TRUE(after.empty());
}

}  // namespace
