// Transactions through the real Qt serial adapter and the Qt loop, against a
// meter played on the master side of a pty pair.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "protocols/frm01/Frm01Frame.h"
#include "platform/StationError.h"
#include "engine/Transaction.h"
#include "tests/ui/PtyFixture.h"
#include "ui/MainWindow.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const Bytes kRequest = {0xDD, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0xDD, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00};
const Bytes kAnswer = {0xDD, 0x12, 0x34, 0x00, 0x01, 0x23, 0x45, 0x5A};

struct PtyTransaction : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(meter.ok()) << "openpty failed";
    st.showOn(meter.slavePath());
    if (!st.port.connected()) {
      // Say why: the station's status text carries no reason.
      std::string why;
      try {
        st.port.setConnected(true);
      } catch (const std::exception& e) {
        why = e.what();
      }
      FAIL() << internalControls(*st.frm).lblStatus.caption() << " " << why;
    }
    st.frm->selectPageByOperator(st.frm->pageEntry<Frm01Controls>().tab);
    installExactAnswerDecoder(*st.frm, st.frm->pageEntry<Frm01Controls>().protocol, kAnswer);
  }
  PtyMeter meter;
  QtStation st;
};

}  // namespace

TEST_F(PtyTransaction, AnswerIsAcceptedThroughTheRealPort) {
  TFrmMain& f = *st.frm;
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口" + meter.slavePath() + "成功");
  meter.answer = [](const Bytes& got) { return got.size() >= kRequest.size() ? kAnswer : Bytes{}; };

  SendFrm01Frame(f, kRequest);

  EXPECT_TRUE(f.state.AnswerOk);
  EXPECT_EQ(meter.received, kRequest);
  EXPECT_EQ(f.edtS.text(), hexText(kRequest));
  EXPECT_EQ(f.edtR.text(), hexText(kAnswer));
  EXPECT_FALSE(f.DelayTimer1.isEnabled());
  EXPECT_EQ(meter.answers, 1);
}

TEST_F(PtyTransaction, EchoIsSkippedAndAPartialAnswerTimesOut) {
  TFrmMain& f = *st.frm;
  // A two-wire converter echoes the request; here only part of the answer follows.
  meter.answer = [](const Bytes& got) -> Bytes {
    if (got.size() < kRequest.size()) return {};
    Bytes reply = got;
    reply.insert(reply.end(), kAnswer.begin(), kAnswer.begin() + 3);
    return reply;
  };
  SendFrm01Frame(f, kRequest);
  // Only part of the answer came: the exchange times out, as it must.
  EXPECT_FALSE(f.state.AnswerOk);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(frm01Controls(f).Frm01Counts.text(), "1/0");

  meter.answer = [](const Bytes& got) -> Bytes {
    if (got.size() < kRequest.size()) return {};
    Bytes reply = got;
    reply.insert(reply.end(), kAnswer.begin(), kAnswer.end());
    return reply;
  };
  SendFrm01Frame(f, kRequest);
  EXPECT_TRUE(f.state.AnswerOk);
  EXPECT_EQ(f.edtR.text(), hexText(kAnswer));
}

TEST_F(PtyTransaction, VanishedFarEndClosesThePort) {
  TFrmMain& f = *st.frm;
  // The port stays open between exchanges, so only the adapter can notice.
  f.ckOpenCloseCommportWhenRead.setChecked(false);
  meter.hangUp();
  // The exchange waits its time-out while the port reports the lost line.
  SendFrm01Frame(f, kRequest);
  EXPECT_FALSE(f.state.AnswerOk);
  EXPECT_FALSE(st.port.connected());

  // The next exchange finds the port closed, writes nothing and fails.
  SendFrm01Frame(f, kRequest);
  EXPECT_FALSE(f.state.AnswerOk);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
  EXPECT_EQ(frm01Controls(f).Frm01Counts.text(), "2/0");
}

TEST_F(PtyTransaction, TheAdapterReportsAVanishedFarEndAndTheStatusNamesThePort) {
  TFrmMain& f = *st.frm;
  f.ckOpenCloseCommportWhenRead.setChecked(false);
  meter.hangUp();
  SendFrm01Frame(f, kRequest);
  EXPECT_FALSE(st.port.connected());
  EXPECT_EQ(f.statusPanels[0], "串口" + meter.slavePath() + "丢失");
}

TEST_F(PtyTransaction, ReopeningForEachExchangeFailsAtOnceWhenTheLineIsGone) {
  TFrmMain& f = *st.frm;
  ASSERT_TRUE(f.ckOpenCloseCommportWhenRead.checked());
  meter.hangUp();
  SendFrm01Frame(f, kRequest);
  EXPECT_FALSE(f.state.AnswerOk);
  EXPECT_FALSE(st.port.connected());
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
}

// After a hang-up every exchange tries the lost port's path again. The next
// pty created on the machine (another test's, another program's) must not
// be the one opened there: the station would take its lock file and its bytes.
TEST(PtyHangUp, TheLostPathIsNeverReopenedOnTheNextPtyCreated) {
  for (const bool reopenEachTime : {false, true}) {
    SCOPED_TRACE(reopenEachTime ? "reopened for each exchange" : "kept open");
    PtyMeter meter;
    ASSERT_TRUE(meter.ok());
    QtStation st;
    st.showOn(meter.slavePath());
    ASSERT_TRUE(st.port.connected()) << internalControls(*st.frm).lblStatus.caption();
    TFrmMain& f = *st.frm;
    const ProtocolPage& frm01 = f.pageEntry<Frm01Controls>();
    f.selectPageByOperator(frm01.tab);
    installExactAnswerDecoder(f, frm01.protocol, kAnswer);
    f.ckOpenCloseCommportWhenRead.setChecked(reopenEachTime);
    meter.hangUp();
    SendFrm01Frame(f, kRequest);
    ASSERT_FALSE(st.port.connected());

    PtyMeter next;
    ASSERT_TRUE(next.ok());
    next.answer = [](const Bytes& got) { return got.size() >= kRequest.size() ? kAnswer : Bytes{}; };
    SendFrm01Frame(f, kRequest);

    EXPECT_NE(next.slavePath(), meter.slavePath());
    EXPECT_TRUE(next.received.empty()) << hexText(next.received);
    EXPECT_FALSE(f.state.AnswerOk);
    EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
  }
}

TEST(QtSerialPortAdapter, OpeningAnUnknownPortFailsWithItsName) {
  QtSerialPortAdapter port;
  port.setPort("/dev/velmora-no-such-port");
  try {
    port.setConnected(true);
    FAIL() << "opened a port that does not exist";
  } catch (const StationError& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/velmora-no-such-port"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(port.connected());
  port.setPort("");
  EXPECT_THROW(port.setConnected(true), StationError);
}

TEST(QtSerialPortAdapter, LineSettingsOnAPtyAreKeptAndHarmless) {
  PtyMeter meter;
  ASSERT_TRUE(meter.ok());
  QtSerialPortAdapter port;
  port.setPort(meter.slavePath());
  port.setParity(Parity::Even);
  port.setStopBits(1);
  // A pty takes no parity; the port still opens and keeps the settings.
  ASSERT_NO_THROW(port.setConnected(true));
  EXPECT_TRUE(port.connected());
  port.setBaudRate(9600);
  port.setParity(Parity::None);
  port.setStopBits(2);
  const LineSettings s = port.settings();
  EXPECT_EQ(s.baudRate, 9600);
  EXPECT_EQ(s.stopBits, 2);
  EXPECT_EQ(s.parity, Parity::None);
  port.write({0x01, 0x02, 0x03});
  port.setConnected(false);
  EXPECT_FALSE(port.connected());
  EXPECT_THROW(port.write({0x01}), StationError);
}

TEST_F(PtyTransaction, ClosingTheWindowDuringAWaitEndsTheProgramAfterTheWait) {
  TFrmMain& f = *st.frm;
  MainWindow window(f);
  window.show();
  // Stale posted events of earlier tests go first.
  QCoreApplication::processEvents();
  bool routineReturned = false;
  bool closedDuringWait = false;
  // Closed once the wait for the answer is under way, however long the
  // settle before it takes on a busy machine.
  QTimer whileWaiting;
  whileWaiting.setInterval(5);
  QObject::connect(&whileWaiting, &QTimer::timeout, &window, [&] {
    if (!f.DelayTimer1.isEnabled()) return;
    whileWaiting.stop();
    window.close();
    closedDuringWait = f.DelayTimer1.isEnabled();
  });
  QTimer::singleShot(0, &window, [&] {
    whileWaiting.start();
    // No answer comes: the routine waits its whole time-out.
    SendFrm01Frame(f, kRequest);
    routineReturned = true;
  });
  QCoreApplication::exec();
  EXPECT_TRUE(closedDuringWait);
  EXPECT_TRUE(routineReturned);
  EXPECT_TRUE(f.state.Closing);
  EXPECT_FALSE(st.port.connected());
  EXPECT_GT(st.ini.flushes, 0);
  EXPECT_EQ(frm01Controls(f).lblKLMtxzt.caption(), "失败");
}
