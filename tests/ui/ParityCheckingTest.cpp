// Parity checking of received bytes through the Qt serial adapter. A pty
// carries no parity bit, so no byte with a parity error can be made here;
// what is checked is that the tty is told to check parity, and what to do
// with a bad byte, whenever the station's settings ask for it.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "ui/adapters/QtSerialPortAdapter.h"
#include "ui/adapters/TermiosParity.h"

using namespace velmora;

namespace {

LineSettings line(Parity parity, bool check, bool replace) {
  LineSettings s;
  s.parity = parity;
  s.parityCheck = check;
  s.parityReplace = replace;
  return s;
}

TEST(TermiosParity, InputFlagsFollowParityCheckAndReplacement) {
  const struct {
    const char* name;
    LineSettings settings;
    bool inpck, ignpar;
  } cases[] = {
      {"no parity", line(Parity::None, false, true), false, true},
      {"no parity, check on", line(Parity::None, true, true), false, true},
      {"even parity, check off", line(Parity::Even, false, true), false, true},
      {"even parity, check on, replace", line(Parity::Even, true, true), true, false},
      {"even parity, check on, no replace", line(Parity::Even, true, false), true, true},
  };
  // Whatever the tty held before, and with other input flags kept.
  for (const tcflag_t before : {tcflag_t{0}, static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK | IXON)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const tcflag_t flags = parityInputFlags(before, c.settings);
      EXPECT_EQ((flags & INPCK) != 0, c.inpck);
      EXPECT_EQ((flags & IGNPAR) != 0, c.ignpar);
      EXPECT_EQ(flags & PARMRK, 0u);
      EXPECT_EQ(flags & IXON, before & IXON);
    }
  }
}

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    port.setPort(name);
  }
  void TearDown() override {
    port.setConnected(false);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  // The input flags the tty holds now, read from our own end of it.
  tcflag_t ttyFlags() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t.c_iflag;
  }
  bool checking() const { return (ttyFlags() & INPCK) != 0; }
  bool dropping() const { return (ttyFlags() & IGNPAR) != 0; }

  QtSerialPortAdapter port;
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PtyLine, TheTtyChecksParityWhileEvenParityIsCheckedAndAfterEveryChange) {
  // As the 645 node commands switch the line: even parity, checking on.
  port.setParity(Parity::Even);
  port.setParityCheck(true);
  port.setParityReplace(true);
  port.setConnected(true);
  ASSERT_TRUE(port.connected());
  EXPECT_TRUE(checking());
  EXPECT_FALSE(dropping());  // a bad byte is read as 00H, not as itself

  port.setParityReplace(false);
  EXPECT_TRUE(checking());
  EXPECT_TRUE(dropping());

  // Other line changes leave checking on; Qt rewrites the tty on each.
  port.setBaudRate(9600);
  port.setStopBits(1);
  EXPECT_TRUE(checking());

  // Back on a protocol page: no parity, no checking.
  port.setParity(Parity::None);
  port.setParityCheck(false);
  EXPECT_FALSE(checking());

  // Kept for the next opening.
  port.setParity(Parity::Even);
  port.setParityCheck(true);
  port.setConnected(false);
  port.setConnected(true);
  ASSERT_TRUE(port.connected());
  EXPECT_TRUE(checking());
}

}  // namespace
