/*
 * Plays one frame from the station onto the bus and returns the timed bytes that come back. Each
 * byte is heard at the end of its character; the replies it triggers are placed in time, passed
 * through the broadcast rule, cut into bursts and copies, sorted by arrival and merged where
 * devices overlap. The end of the last frame and the current run of unbroken sending carry over
 * between calls, so frames must be handed over in the order they are sent.
 */
#include "sim/SimLine.h"

#include <algorithm>

#include "sim/LineTiming.h"

namespace velmora::sim {

namespace {

struct SourcedByte {
  // The end of the character, when a receiver has the whole byte.
  long long atUs;
  std::uint8_t byte;
  std::size_t source;
};

// Marks echoed bytes; as the largest size_t it cannot be a device's index.
constexpr std::size_t kConverter = static_cast<std::size_t>(-1);

}  // namespace

Transmission SimLine::transmit(const Bytes& frame, long long startUs, int baud, int bitsPerChar) {
  Transmission out;
  // A frame cannot start while the previous one is still going out, so an early start is moved to
  // that end.
  if (anySent_) startUs = std::max(startUs, sendEndUs_);
  // A pause of 3.5 characters ends whatever request a device was still
  // waiting to complete.
  const long long idleGapUs = charactersTimeUs(7, baud, bitsPerChar) / 2;
  if (!anySent_ || startUs - sendEndUs_ >= idleGapUs) bus_.lineIdle();
  // A frame that follows without a gap extends the run, and its times are still counted from the
  // run's start. A character at 2400 baud and 11 bits lasts 4583.33 us, and the lost fractions
  // would add up if each frame were timed from the rounded end of the last.
  if (!anySent_ || startUs > sendEndUs_) {
    runStartUs_ = startUs;
    runLength_ = 0;
  }

  std::vector<SourcedByte> arriving;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const long long heardUs = runStartUs_ + charactersTimeUs(runLength_ + i + 1, baud, bitsPerChar);
    if (options_.echo) arriving.push_back({heardUs, frame[i], kConverter});
    for (auto& [source, reply] : bus_.hear(frame[i])) {
      PlacedReply placed;
      placed.startUs = heardUs + reply.turnaroundMs * 1000LL;
      placed.source = source;
      placed.reply = std::move(reply);
      out.replies.push_back(std::move(placed));
    }
  }
  if (!frame.empty()) {
    anySent_ = true;
    runLength_ += frame.size();
    sendEndUs_ = runStartUs_ + charactersTimeUs(runLength_, baud, bitsPerChar);
  }
  out.requestEndUs = sendEndUs_;

  // Needs the replies to the whole frame, and must come before their bytes are laid out, since it
  // drops some and moves others.
  bus_.applyBroadcastRule(out.replies, baud, bitsPerChar);

  for (const PlacedReply& placed : out.replies) {
    const SimReply& r = placed.reply;
    const std::size_t n = r.bytes.size();
    const std::size_t pieces = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(std::max(1, r.pieces)), std::max<std::size_t>(1, n)));
    // Rounded up, so the last burst may be shorter: 10 bytes in 3 pieces go out as 4, 4 and 2.
    const std::size_t perPiece = (n + pieces - 1) / pieces;
    // A duplicated answer goes out a second time, the same way, after its gap.
    const int copies = r.repeatGapMs >= 0 ? 2 : 1;
    long long copyStartUs = placed.startUs;
    for (int copy = 0; copy < copies; ++copy) {
      long long pieceStartUs = copyStartUs;
      for (std::size_t first = 0; first < n; first += perPiece) {
        const std::size_t count = std::min(perPiece, n - first);
        for (std::size_t k = 0; k < count; ++k) {
          arriving.push_back({pieceStartUs + charactersTimeUs(k + 1, baud, bitsPerChar), r.bytes[first + k], placed.source});
        }
        pieceStartUs += charactersTimeUs(count, baud, bitsPerChar) + r.pieceGapMs * 1000LL;
      }
      copyStartUs += singleCopyDurationUs(r, baud, bitsPerChar) + r.repeatGapMs * 1000LL;
    }
  }

  std::stable_sort(arriving.begin(), arriving.end(),
                   [](const SourcedByte& a, const SourcedByte& b) { return a.atUs < b.atUs; });
  // Two transmitters on the wire at once: a byte that starts within one
  // character time of another device's byte merges into it.
  const long long charUs = charactersTimeUs(1, baud, bitsPerChar);
  std::vector<SourcedByte> merged;
  for (const SourcedByte& b : arriving) {
    // Both times are character ends, so a difference under one character means the two overlap.
    // Echoed bytes are left out of this, and so are two bytes of the same device.
    if (!merged.empty() && merged.back().source != b.source && b.source != kConverter &&
        merged.back().source != kConverter && b.atUs - merged.back().atUs < charUs) {
      // The merged byte keeps the time and source of the first: 0x68 ending at 50000 us and 0x3C
      // at 52000 arrive as one 0x28 at 50000.
      merged.back().byte &= b.byte;
      continue;
    }
    merged.push_back(b);
  }
  for (const SourcedByte& b : merged) out.bytes.push_back({b.atUs, b.byte});
  return out;
}

}  // namespace velmora::sim
