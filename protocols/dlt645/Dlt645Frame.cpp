#include "protocols/dlt645/Dlt645Frame.h"

#include <cstring>

#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "protocols/common/Codecs.h"

namespace velmora {

using namespace dlt645;

Bytes dlt645AddressBytes(const std::string& text) {
  Bytes a(6);
  // A0 is the last pair of the text. Every pair is converted before the
  // bytes are handed out, so one bad character abandons the whole address.
  for (std::size_t i = 0; i < 6; ++i) a[i] = hexPairAt(text, 10 - 2 * i);
  return a;
}

Bytes build645Frame(const Bytes& addressA0First, std::uint8_t control, const Bytes& values) {
  Bytes frame;
  frame.reserve(kDataAt + values.size());
  frame.push_back(kStart);
  for (std::size_t i = 0; i < 6; ++i) frame.push_back(i < addressA0First.size() ? addressA0First[i] : 0);
  frame.push_back(kStart);
  frame.push_back(control);
  frame.push_back(static_cast<std::uint8_t>(values.size()));
  const Bytes data = plus33(values);
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

Bytes identifier2(std::uint16_t di) {
  return {static_cast<std::uint8_t>(di & 0xFF), static_cast<std::uint8_t>(di >> 8)};
}

Bytes identifier4(std::uint32_t di) {
  return {static_cast<std::uint8_t>(di & 0xFF), static_cast<std::uint8_t>(di >> 8 & 0xFF),
          static_cast<std::uint8_t>(di >> 16 & 0xFF), static_cast<std::uint8_t>(di >> 24)};
}

Bytes complete645Frame(const Bytes& throughData) {
  Bytes full = throughData;
  full.push_back(sum8(throughData));
  full.push_back(kEnd);
  return full;
}

Bytes with645Preamble(const Bytes& complete) {
  Bytes wire{kPreambleByte, kPreambleByte, kPreambleByte};
  wire.insert(wire.end(), complete.begin(), complete.end());
  return wire;
}

Dlt645Location locate645Answer(const std::uint8_t* work, std::size_t size) {
  Dlt645Location at;
  const void* first = size ? std::memchr(work, kStart, size) : nullptr;
  if (!first) return at;
  at.start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(first) - work);
  const std::uint8_t* frame = work + at.start;
  const std::size_t available = size - at.start;
  if (available < kMinFrame) return at;
  const std::size_t length = frame[kLengthAt];
  if (available < length + kMinFrame) return at;
  if (sum8(frame, kDataAt + length) != frame[kDataAt + length]) return at;
  at.complete = true;
  at.frameLength = length + kMinFrame;
  return at;
}

void Send645Frame(TFrmMain& f, const Bytes& frameFrom68ThroughData) {
  RoutineOptions routine;
  routine.name = "Send645Frame";
  routine.clearReceived = true;
  const Bytes full = complete645Frame(frameFrom68ThroughData);
  runTransaction(f, routine, with645Preamble(full), full);
}

}  // namespace velmora
