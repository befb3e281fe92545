// Random bytes arriving on the internal page, in several received-data
// events, with any wheel model (or a wheel count no model sets), through the
// engine's receive event into DecodeInternalAnswer.
//
// Input: [model] [flags] [echo] bytes...
//   model < 80H picks a model of the mode page; otherwise WheelCount and
//   TubeCount take raw signed values.
//   flags: low three bits + 1 = events; bit 6 repairs the CRC of the first
//   frame so that the decoding paths are reached; bit 7 NodeCommandActive.
//   echo: 0 no request sent, 1 the broadcast read, 2 the first bytes of the
//   data stand for the request.
#include <cstddef>
#include <cstdint>

#include "protocols/internal/InternalCrc16.h"
#include "protocols/internal/InternalDecoder.h"
#include "protocols/internal/InternalFrame.h"
#include "protocols/internal/WheelGrid.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;

namespace {

void repairFirstFrame(Bytes& data, int wheels, int tubes, std::uint8_t choice) {
  const Bytes header{'S', 'S', 'S', 'S', 'B'};
  const std::size_t at = findBytes(data, header);
  if (at == npos || data.size() - at < 10) return;
  const std::uint8_t command = data[at + 9];
  static const std::size_t versionLengths[] = {169, 141, 45};
  const std::size_t n = command == 'F' ? versionLengths[choice % 3] : internalAnswerLength(command, wheels, tubes);
  if (n == 0 || data.size() - at < n) return;
  const std::uint16_t crc = InternalCrc16(data.data() + at + 5, n - 8);
  data[at + n - 3] = static_cast<std::uint8_t>(crc >> 8);
  data[at + n - 2] = static_cast<std::uint8_t>(crc & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t model = input[0];
  const std::uint8_t flags = input[1];
  const std::uint8_t echo = input[2];
  Bytes data(input + 3, input + size);

  velmora::test::Station st;
  TFrmMain& f = st.f();
  velmora::test::setDecoder(f, f.pageEntry<InternalControls>().protocol, DecodeInternalAnswer);
  f.state.ActiveProtocol = f.pageEntry<InternalControls>().protocol;
  st.port.setConnected(true);

  if (model < 0x80) {
    f.rgpType.setItemIndex(model % 4);
    rgpTypeClick(f);
  } else {
    internalControls(f).WheelCount = static_cast<std::int8_t>(model << 1);
    internalControls(f).TubeCount = static_cast<std::int8_t>(flags) >> 3;
  }
  f.state.NodeCommandActive = (flags & 0x80) != 0;

  switch (echo % 3) {
    case 1: f.state.SentFrame = buildInternalFrame({0xFF, 0xFF, 0xFF, 0xFF, 'R'}); break;
    case 2: f.state.SentFrame.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), echo % 17))); break;
    default: break;
  }
  if (flags & 0x40) repairFirstFrame(data, internalControls(f).WheelCount, internalControls(f).TubeCount, echo);

  const int events = (flags & 0x07) + 1;
  st.port.arriveAt(1, data, events);
  st.loop.runFor(1 + 2 * events);

  // What the window would draw next.
  for (int row = 1; row < 7; ++row) {
    for (int col = 1; col < 6; ++col) (void)testGridCellColors(internalControls(f).gdTest.cell(col, row));
  }
  return 0;
}
