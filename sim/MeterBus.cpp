/*
 * Runs several devices on one line: hear passes a station byte to the devices and collects the
 * answers it completes, and applyBroadcastRule later drops or delays broadcast answers. That step
 * needs start times already filled in, and it measures each answer with replyDurationUs, which
 * builds on singleCopyDurationUs.
 */
#include "sim/MeterBus.h"

#include <algorithm>

#include "sim/LineTiming.h"

namespace velmora::sim {

SimDevice& MeterBus::add(std::unique_ptr<SimDevice> device) {
  // The vector holds pointers, so the returned reference stays valid when later additions make it
  // grow.
  devices_.push_back(std::move(device));
  return *devices_.back();
}

std::vector<std::pair<std::size_t, SimReply>> MeterBus::hear(std::uint8_t byte) {
  std::vector<std::pair<std::size_t, SimReply>> replies;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (!(devices_[i]->framing() == lineFraming)) continue;
    if (auto reply = devices_[i]->hear(byte)) replies.emplace_back(i, std::move(*reply));
  }
  return replies;
}

void MeterBus::lineIdle() {
  for (auto& d : devices_) d->lineIdle();
}

SimTally MeterBus::tally() const {
  SimTally sum;
  for (const auto& d : devices_) sum += d->tally();
  return sum;
}

long long singleCopyDurationUs(const SimReply& reply, int baud, int bitsPerChar) {
  // The piece count is held between one and the byte count, so an empty answer has no gaps. Ten
  // bytes at 2400 baud and 11 bits take 45833 us; three pieces 20 ms apart add two gaps, giving
  // 85833 us.
  const int pieces = std::max(1, std::min<int>(reply.pieces, static_cast<int>(std::max<std::size_t>(1, reply.bytes.size()))));
  return charactersTimeUs(reply.bytes.size(), baud, bitsPerChar) + static_cast<long long>(pieces - 1) * reply.pieceGapMs * 1000LL;
}

long long replyDurationUs(const SimReply& reply, int baud, int bitsPerChar) {
  const long long once = singleCopyDurationUs(reply, baud, bitsPerChar);
  // A negative gap means a single copy; zero means two copies back to back.
  return reply.repeatGapMs < 0 ? once : 2 * once + reply.repeatGapMs * 1000LL;
}

void MeterBus::applyBroadcastRule(std::vector<PlacedReply>& replies, int baud, int bitsPerChar) const {
  if (broadcastRule == BroadcastRule::Collide) return;
  // Bus order, not start time, decides which device is first or next in turn.
  std::stable_sort(replies.begin(), replies.end(),
                   [](const PlacedReply& a, const PlacedReply& b) { return a.source < b.source; });
  bool firstSeen = false;
  long long previousEndUs = 0;
  std::vector<PlacedReply> kept;
  for (PlacedReply& r : replies) {
    if (!r.reply.toBroadcast) {
      kept.push_back(std::move(r));
      continue;
    }
    if (broadcastRule == BroadcastRule::FirstOnly) {
      if (!firstSeen) kept.push_back(std::move(r));
      firstSeen = true;
      continue;
    }
    // InTurn: each device waits for the previous answer to end, then its own turnaround.
    if (firstSeen) r.startUs = std::max(r.startUs, previousEndUs + r.reply.turnaroundMs * 1000LL);
    // The end includes a duplicate copy. If this answer ends at 70000 us and the next device's
    // turnaround is 30 ms, that one starts no earlier than 100000 us.
    previousEndUs = r.startUs + replyDurationUs(r.reply, baud, bitsPerChar);
    firstSeen = true;
    kept.push_back(std::move(r));
  }
  replies = std::move(kept);
  std::stable_sort(replies.begin(), replies.end(),
                   [](const PlacedReply& a, const PlacedReply& b) { return a.startUs < b.startUs; });
}

std::vector<std::string> tallyLines(const MeterBus& bus) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < bus.size(); ++i) {
    const SimTally& t = bus.device(i).tally();
    lines.push_back("tally " + bus.device(i).name() + ": requests " + std::to_string(t.requests) + ", answers " +
                    std::to_string(t.answers) + ", good " + std::to_string(t.goodAnswers) +
                    (t.asked.empty() ? "" : "; asked " + t.askedText()));
  }
  return lines;
}

}  // namespace velmora::sim
