#pragma once
// A page of a test-only echo protocol, kept in this folder as a protocol
// page keeps its own: the meter answers ED, the length and the bytes that
// the request EC, length, bytes carried. One command, one decoder.
#include <vector>

#include "model/FrmMain.h"

namespace velmora::test {

inline constexpr std::uint8_t kEchoRequest = 0xEC;
inline constexpr std::uint8_t kEchoAnswer = 0xED;
// The echo meter's line: framed unlike every page of the station, so a
// page change or an exchange that left another page's framing shows.
inline constexpr PortFraming kEchoFraming{7, Parity::Even, 1, false};

class EchoControls : public PageControls {
 public:
  EchoControls(TFrmMain& f, std::vector<Control*>& registry);
  const Control& tab() const override { return tsEcho; }

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
  VELMORA_CONTROL(tsEcho, Page, &f.pclPage);
  VELMORA_CONTROL(lblEchoStatus, Label, &tsEcho);
  VELMORA_CONTROL(lblEchoCount, Label, &tsEcho);
  VELMORA_CONTROL(edtEchoAddress, Edit, &tsEcho);
  VELMORA_CONTROL(edtEchoText, Edit, &tsEcho);
  VELMORA_CONTROL(lblEchoAnswer, Label, &tsEcho);
  VELMORA_CONTROL(btnEcho, Button, &tsEcho);

  CounterPair EchoCounts;
};

inline EchoControls& echoControls(const TFrmMain& f) { return f.pageControls<EchoControls>(); }

// The request that btnEcho sends for a text.
Bytes echoRequest(const std::string& text);
// The page's entry, its handlers wired.
ProtocolPage echoPage(TFrmMain& f);

}  // namespace velmora::test
