// Random bytes on the M-Bus page: through the engine's receive event into
// DecodeMbusAnswer in several received-data events, and straight into the
// application-layer decoder and the frame description.
//
// Input: [flags] [ci] bytes...
//   flags: low three bits + 1 = events; bit 3 awaits an E5H rather than
//   data; bit 4 repairs the long frame at the first byte (its length bytes,
//   second 68H, sum and stop byte) so that the records are decoded; bit 5
//   takes answers from primary address 1 only.
//   ci: the CI under which the bytes are also decoded as user data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/FrmMain.h"
#include "protocols/mbus/MbusAnnotation.h"
#include "protocols/mbus/MbusControls.h"
#include "protocols/mbus/MbusLink.h"
#include "protocols/mbus/MbusPage.h"
#include "protocols/mbus/MbusRecords.h"
#include "station/Station.h"
#include "tests/support/StationFixture.h"

using namespace velmora;

namespace {

void repairLongFrame(Bytes& data) {
  if (data.size() < 9 || data[0] != 0x68) return;
  const std::size_t l = std::min<std::size_t>(data.size() - 6, 255);
  data[1] = data[2] = static_cast<std::uint8_t>(l);
  data[3] = 0x68;
  data[4 + l] = mbusChecksum(data.data() + 4, l);
  data[5 + l] = 0x16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = input[0];
  const std::uint8_t ci = input[1];
  Bytes data(input + 2, input + size);
  if (flags & 0x10) repairLongFrame(data);

  decodeMbusUserData(ci, data.data(), data.size());
  annotateMbusFrame(data, (flags & 0x08) ? FrameDirection::Request : FrameDirection::Answer);

  velmora::test::StationParts parts;
  auto frm = makeStation(parts.platform, [](TFrmMain& w) {
    registerProtocolPages(w);
    if (!w.find("tsMBUS")) w.addPage(mbusPage(w));
  });
  TFrmMain& f = *frm;
  MbusControls& c = mbusControls(f);
  f.state.ActiveProtocol = f.pageEntry<MbusControls>().protocol;
  parts.port.setConnected(true);
  c.expect = (flags & 0x08) ? MbusExpect::Ack : MbusExpect::UserData;
  if (flags & 0x20) c.expectFrom = 1;
  f.state.SentFrame = mbusReqUd2(1, true);

  const int events = (flags & 0x07) + 1;
  parts.port.arriveAt(1, data, events);
  parts.loop.runFor(1 + 2 * events);
  return 0;
}
