// Random bytes arriving on the 645 page, in several received-data events,
// through the engine's receive event into Decode645Answer.
//
// Input: [flags] [request] bytes...
//   flags: low three bits + 1 = events; bit 6 repairs the check byte of the
//   first frame so that the answer rows are reached; bit 7 NodeCommandActive.
//   request: what was sent (the echo the decoder removes and the rate the
//   rate answer follows): 0 nothing, 1 a 9010 read, 2 a rate change to the
//   rate of the next byte, 3 the first bytes of the data.
#include <cstddef>
#include <cstdint>

#include "protocols/dlt645/Dlt645Frame.h"
#include "tests/support/StationFixture.h"
#include "protocols/dlt645/Dlt645Controls.h"

using namespace velmora;

namespace {

void repairFirstFrame(Bytes& data) {
  const std::size_t at = findBytes(data, Bytes{0x68});
  if (at == npos || data.size() - at < 12) return;
  const std::size_t length = data[at + 9];
  if (data.size() - at < length + 12) return;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length + 10; ++i) sum += data[at + i];
  data[at + length + 10] = static_cast<std::uint8_t>(sum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = input[0];
  const std::uint8_t request = input[1];
  Bytes data(input + 2, input + size);

  velmora::test::Station st;
  TFrmMain& f = st.f();
  f.state.ActiveProtocol = f.pageEntry<Dlt645Controls>().protocol;
  st.port.setConnected(true);
  f.state.NodeCommandActive = (flags & 0x80) != 0;

  const Bytes meter = dlt645AddressBytes("000000000001");
  switch (request & 0x03) {
    case 1: f.state.SentFrame = complete645Frame(build645Frame(meter, 0x01, identifier2(0x9010))); break;
    case 2:
      f.state.SentFrame = complete645Frame(build645Frame(meter, 0x0C, {static_cast<std::uint8_t>(request >> 2)}));
      break;
    case 3:
      f.state.SentFrame.assign(data.begin(),
                               data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), request >> 2)));
      break;
    default: break;
  }
  if (flags & 0x40) repairFirstFrame(data);

  const int events = (flags & 0x07) + 1;
  st.port.arriveAt(1, data, events);
  st.loop.runFor(1 + 2 * events);
  return 0;
}
