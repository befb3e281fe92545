/*
 * Turns a model's finished answer into the reply for the line, or into none. One running request
 * count drives the scheduled faults, so several can fall on the same request.
 */
#include "sim/SimDevice.h"

namespace velmora::sim {

namespace {

// The first test also keeps a zero out of the modulo; every = 3 picks n = 3, 6, 9.
bool due(int every, int n) { return every > 0 && n % every == 0; }

}  // namespace

std::optional<SimReply> SimDevice::answerRequest(const SimFaults& faults, std::optional<Bytes> answer,
                                                 std::size_t checkAt, const Bytes& request, bool toBroadcast) {
  const int n = ++tally_.requests;
  // A missing answer takes precedence over the silent fault, and either way the request is already
  // counted.
  silence_ = !answer ? "unanswered" : due(faults.silentEvery, n) ? "silent" : "";
  if (!silence_.empty()) return std::nullopt;
  const bool late = due(faults.lateEvery, n);
  const bool corrupt = due(faults.corruptEvery, n) && checkAt < answer->size();
  // Adding one changes the byte whatever its value, so the check fails.
  if (corrupt) (*answer)[checkAt] = static_cast<std::uint8_t>((*answer)[checkAt] + 1);
  ++tally_.answers;
  if (!late && !corrupt) ++tally_.goodAnswers;

  SimReply reply;
  reply.bytes = faults.noise;
  // Noise goes in front only now, because checkAt indexes the bare answer.
  reply.bytes.insert(reply.bytes.end(), answer->begin(), answer->end());
  reply.request = request;
  reply.from = name();
  reply.toBroadcast = toBroadcast;
  reply.turnaroundMs = late ? faults.lateMs : faults.turnaroundMs;
  if (reply.turnaroundMs < 0) reply.turnaroundMs = 0;
  reply.pieces = faults.pieces < 1 ? 1 : faults.pieces;
  reply.pieceGapMs = faults.pieceGapMs < 0 ? 0 : faults.pieceGapMs;
  // Clamped to 0 because a negative gap means no second copy.
  if (due(faults.duplicateEvery, n)) reply.repeatGapMs = faults.duplicateGapMs < 0 ? 0 : faults.duplicateGapMs;
  for (const auto& [applied, word] : {std::pair{late, "late"}, std::pair{corrupt, "corrupt"},
                                      std::pair{reply.repeatGapMs >= 0, "duplicate"}, std::pair{!faults.noise.empty(), "noise"}}) {
    if (applied) reply.faults += (reply.faults.empty() ? "" : "+") + std::string(word);
  }
  return reply;
}

}  // namespace velmora::sim
