// Random bytes arriving on the FRM01 page in several received-data events,
// through the engine's receive event into DecodeFrm01Answer, with or without
// a request whose echo the decoder looks for.
//
// Input: [flags] [echo] bytes...
//   flags: low three bits + 1 = events; bit 6 makes the bytes after the
//   first BBH a valid answer (the second copy equal to the first) so that
//   the decoding paths are reached.
//   echo: 0 no request sent, 1 the set-address request, 2 the first bytes of
//   the data stand for the request.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/FrmMain.h"
#include "protocols/frm01/Frm01Decoder.h"
#include "protocols/frm01/Frm01Frame.h"
#include "tests/support/StationFixture.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = input[0];
  const std::uint8_t echo = input[1];
  Bytes data(input + 2, input + size);

  velmora::test::Station st;
  TFrmMain& f = st.f();
  f.setActivePage(f.pageEntry<Frm01Controls>().tab);
  f.state.ActiveProtocol = f.pageEntry<Frm01Controls>().protocol;
  st.port.setConnected(true);

  switch (echo % 3) {
    case 1: f.state.SentFrame = frm01SetAddressRequest({0x00, 0x57}); break;
    case 2:
      f.state.SentFrame.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), echo % 17)));
      break;
    default: break;
  }
  if (flags & 0x40) {
    const auto bbh = std::find(data.begin(), data.end(), kFrm01Start);
    if (bbh != data.end() && static_cast<std::size_t>(data.end() - bbh) >= kFrm01AnswerLength) {
      std::copy(bbh + 1, bbh + 1 + kFrm01Block, bbh + 1 + kFrm01Block);
    }
  }

  const int events = (flags & 0x07) + 1;
  st.port.arriveAt(1, data, events);
  st.loop.runFor(1 + 2 * events);
  return 0;
}
