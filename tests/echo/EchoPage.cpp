/*
 * Builds the echo page's controls and table entry and runs its one exchange. A click or tick turns
 * the text box into a request for the transaction engine; the decoder then finds the answer, shows
 * its text and counts it. Both reach the controls through the window, so echoPage must add them
 * first.
 */
#include "tests/echo/EchoPage.h"

#include "engine/DecoderContract.h"
#include "engine/Transaction.h"

namespace velmora::test {

EchoControls::EchoControls(TFrmMain& window, std::vector<Control*>& registry) : f(window), registry_(registry) {
  tsEcho.setCaption("回显协议");
  styleStatusLabel(lblEchoStatus);
  styleCounterLabel(lblEchoCount);
  edtEchoAddress.setText("E1");
  edtEchoText.setText("hello");
  btnEcho.setCaption("回显");
}

Bytes echoRequest(const std::string& text) {
  Bytes frame{kEchoRequest, static_cast<std::uint8_t>(text.size())};
  frame.insert(frame.end(), text.begin(), text.end());
  return frame;
}

namespace {

void SendEchoFrame(TFrmMain& f, const Bytes& frame) {
  RoutineOptions routine;
  routine.name = "SendEchoFrame";
  routine.clearReceived = true;
  runTransaction(f, routine, frame, frame);
}

void btnEchoClick(TFrmMain& f, Control*) { SendEchoFrame(f, echoRequest(echoControls(f).edtEchoText.text())); }

AnswerMatch locateEchoAnswer(const Bytes& work) {
  const std::size_t start = findBytes(work, Bytes{kEchoAnswer});
  if (start == npos || work.size() < start + 2) return AnswerMatch::needMore();
  // Head and length byte plus the payload: ED 05 and five bytes give 7; until all have arrived,
  // more is asked for.
  const std::size_t length = 2 + work[start + 1];
  if (work.size() < start + length) return AnswerMatch::needMore();
  return AnswerMatch::accepted(start, length);
}

void DecodeEchoAnswer(TFrmMain& f) {
  DecoderRules rules;
  rules.usesPreambleFlag = false;
  runDecoder(f, rules, locateEchoAnswer, [&f](const AnswerFrame& frame) {
    EchoControls& c = echoControls(f);
    c.lblEchoAnswer.setCaption(std::string(frame.data + 2, frame.data + frame.size));
    showSuccess(c.lblEchoStatus, "回显成功");
    c.EchoCounts.countAnswered();
    c.lblEchoCount.setCaption(c.EchoCounts.text());
  });
}

}  // namespace

ProtocolPage echoPage(TFrmMain& f) {
  // The entry keeps pointers into these controls, so they must outlive it.
  EchoControls& c = f.addPageControls<EchoControls>();
  f.wireClick(c.btnEcho, btnEchoClick);

  ProtocolPage page;
  page.page = &c.tsEcho;
  page.statusLabel = &c.lblEchoStatus;
  page.framing = kEchoFraming;
  // Must equal the routine name set in SendEchoFrame, or the exchange would not mark this page
  // busy.
  page.busyDuring = {"SendEchoFrame"};
  page.counts = &c.EchoCounts;
  page.countsName = "EchoCounts";
  page.countLabel = &c.lblEchoCount;
  page.addressBox = &c.edtEchoAddress;
  page.tickCommand = [&c] {
    // Null is fine as sender because btnEchoClick ignores it.
    if (c.btnEcho.onClick) c.btnEcho.onClick(nullptr);
  };
  page.decode = [&f] { DecodeEchoAnswer(f); };
  return page;
}

}  // namespace velmora::test
