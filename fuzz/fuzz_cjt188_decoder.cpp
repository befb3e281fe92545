// Random bytes arriving on the 188 page, in several received-data events,
// through the engine's receive event into Decode188Answer.
//
// Input: [flags] [echo] bytes...
//   flags: low three bits + 1 = events; bit 6 makes the bytes from the first
//   68H one exact frame (its L and checksum set) so that the decoding of
//   every control code and length is reached; bit 7 checks
//   ckShowExtend188Data.
//   echo: 0 no request sent, 1 a read-data request, 2 the first bytes of the
//   data stand for the request.
#include <cstddef>
#include <cstdint>

#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/cjt188/Cjt188Decoder.h"
#include "tests/support/Hex.h"
#include "tests/support/StationFixture.h"

using namespace velmora;

namespace {

void makeOneFrame(Bytes& data) {
  std::size_t at = 0;
  while (at < data.size() && data[at] != 0x68) ++at;
  const std::size_t n = data.size() - at;
  if (n < kCjt188MinimumAnswer || n - kCjt188Overhead > 0xFF) return;
  data[at + 10] = static_cast<std::uint8_t>(n - kCjt188Overhead);
  std::uint8_t sum = 0;
  for (std::size_t i = at; i < data.size() - 2; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
  data[data.size() - 2] = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = input[0];
  const std::uint8_t echo = input[1];
  Bytes data(input + 2, input + size);

  velmora::test::Station st;
  TFrmMain& f = st.f();
  st.show();
  st.port.setConnected(true);
  f.selectPageByOperator(f.pageEntry<Cjt188Controls>().tab);
  f.pageControls<Cjt188Controls>().ckShowExtend188Data.setChecked((flags & 0x80) != 0);

  switch (echo % 3) {
    case 1: f.state.SentFrame = test::hexBytes("68 10 01 00 00 05 08 00 00 01 03 90 1F 00 39 16"); break;
    case 2:
      f.state.SentFrame.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), echo % 23)));
      break;
    default: break;
  }
  if (flags & 0x40) makeOneFrame(data);

  const int events = (flags & 0x07) + 1;
  st.port.arriveAt(1, data, events);
  st.loop.runFor(1 + 2 * events);
  return 0;
}
