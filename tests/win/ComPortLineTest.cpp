// The DCB the Windows COM port hands the driver for each line the station
// uses: the internal protocol's 8N2, the node commands' 8E1 with and without
// the parity check, and the same 8E1 once a driver has refused even parity.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "platform/WinComPort_win.h"

using namespace velmora;

namespace {

struct LineCase {
  const char* name;
  LineSettings line;
  bool withParity;
  DWORD baud;
  BYTE parity;
  BYTE stopBits;
  bool checked;   // fParity
  bool replaced;  // fErrorChar
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ComPortLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ComPortLine, TheDcbCarriesTheLine) {
  const LineCase& c = GetParam();
  // Start from a DCB full of a driver's other settings: every field the
  // station relies on is set, none is left as it was.
  DCB dcb;
  std::memset(&dcb, 0xFF, sizeof dcb);
  describeLine(dcb, c.line, c.withParity);
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
  EXPECT_EQ(dcb.BaudRate, c.baud);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, c.parity);
  EXPECT_EQ(dcb.StopBits, c.stopBits);
  EXPECT_EQ(dcb.fParity, c.checked ? 1u : 0u);
  EXPECT_EQ(dcb.fErrorChar, c.replaced ? 1u : 0u);
  EXPECT_EQ(dcb.ErrorChar, 0);
  EXPECT_EQ(dcb.fBinary, 1u);
  // No flow control of any kind, DTR and RTS inactive, errors do not stop
  // the traffic, NUL bytes are kept.
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  EXPECT_EQ(dcb.fDsrSensitivity, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fNull, 0u);
  EXPECT_EQ(dcb.fAbortOnError, 0u);
}

LineSettings line(int baud, int stop, Parity parity, bool check, bool replace) {
  LineSettings s;
  s.baudRate = baud;
  s.stopBits = stop;
  s.parity = parity;
  s.parityCheck = check;
  s.parityReplace = replace;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ComPortLine,
    ::testing::Values(
        LineCase{"Internal2400_8N2", line(2400, 2, Parity::None, false, true), true, 2400, NOPARITY, TWOSTOPBITS, false, false},
        LineCase{"Modbus9600_8N1", line(9600, 1, Parity::None, false, true), true, 9600, NOPARITY, ONESTOPBIT, false, false},
        LineCase{"Node1200_8E1_Unchecked", line(1200, 1, Parity::Even, false, true), true, 1200, EVENPARITY, ONESTOPBIT, false, false},
        LineCase{"Node2400_8E1_CheckedReplaced", line(2400, 1, Parity::Even, true, true), true, 2400, EVENPARITY, ONESTOPBIT, true, true},
        LineCase{"Node2400_8E1_CheckedKept", line(2400, 1, Parity::Even, true, false), true, 2400, EVENPARITY, ONESTOPBIT, true, false},
        // What the port falls back to when the driver refuses even parity.
        LineCase{"Node2400_8E1_Refused", line(2400, 1, Parity::Even, true, true), false, 2400, NOPARITY, ONESTOPBIT, false, false},
        // A parity check without even parity checks nothing.
        LineCase{"Check19200_8N2", line(19200, 2, Parity::None, true, true), true, 19200, NOPARITY, TWOSTOPBITS, false, false}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return i.param.name; });

}  // namespace
