#include "protocols/common/SumCheckedFrame.h"

#include <cstring>

#include "protocols/common/Codecs.h"

namespace velmora {

using namespace sumframe;

Bytes completeSumFrame(const Bytes& throughData) {
  Bytes full = throughData;
  full.push_back(sum8(throughData));
  full.push_back(kEnd);
  return full;
}

Bytes withSumFramePreamble(const Bytes& complete) {
  Bytes wire;
  wire.reserve(3 + complete.size());
  wire.assign(3, kPreambleByte);
  wire.insert(wire.end(), complete.begin(), complete.end());
  return wire;
}

namespace {

// NotAFrame: a 68H in noise, not shaped like a frame; Fails: a frame that
// fails its checks.
enum class Verdict { Incomplete, NotAFrame, Fails, Passes };

// The candidate frame at frame, with available bytes from its 68H on. A
// candidate found behind noise must also show its second 68H and its 16H.
Verdict judge(const std::uint8_t* frame, std::size_t available, const SumFrameLayout& layout, bool behindNoise) {
  if (available < layout.minimumBytes || available <= layout.lengthAt) return Verdict::Incomplete;
  const std::size_t length = layout.lengthAt + frame[layout.lengthAt] + 3;
  if (available < length) return Verdict::Incomplete;
  if (behindNoise) {
    if (frame[length - 1] != kEnd) return Verdict::NotAFrame;
    if (layout.secondStartAt != 0 && frame[layout.secondStartAt] != kStart) return Verdict::NotAFrame;
  }
  // A byte behind the frame is stray (a converter's last bit, line noise)
  // when the frame itself is whole: its sum and its 16H.
  if (layout.endsWhereBytesEnd && available != length && frame[length - 1] != kEnd) return Verdict::Fails;
  return sum8(frame, length - 2) == frame[length - 2] ? Verdict::Passes : Verdict::Fails;
}

const std::uint8_t* nextStart(const std::uint8_t* from, const std::uint8_t* end) {
  return from < end ? static_cast<const std::uint8_t*>(std::memchr(from, kStart, static_cast<std::size_t>(end - from)))
                    : nullptr;
}

}  // namespace

SumFrameLocation locateSumFrame(const std::uint8_t* work, std::size_t size, const SumFrameLayout& layout) {
  SumFrameLocation at;
  const std::uint8_t* end = work + size;
  const std::uint8_t* first = size ? nextStart(work, end) : nullptr;
  if (!first) return at;
  at.start = static_cast<std::size_t>(first - work);
  bool behindNoise = false;
  // The search resumes one byte on, not behind the candidate's claimed length, since the real 68H
  // may lie inside it.
  for (const std::uint8_t* candidate = first; candidate; candidate = nextStart(candidate + 1, end)) {
    const std::size_t available = static_cast<std::size_t>(end - candidate);
    const Verdict verdict = judge(candidate, available, layout, behindNoise);
    if (verdict == Verdict::Passes) {
      at.complete = true;
      at.rejected = false;
      at.start = static_cast<std::size_t>(candidate - work);
      at.frameLength = layout.lengthAt + candidate[layout.lengthAt] + 3;
      return at;
    }
    if (verdict == Verdict::Fails) at.rejected = true;
    behindNoise = true;
  }
  return at;
}

}  // namespace velmora
