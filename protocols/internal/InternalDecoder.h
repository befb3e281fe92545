#pragma once
// Answers of the internal meters: where a complete, valid "SSSSB" frame
// stands in the received bytes, and what the page shows for it.
#include <cstddef>
#include <cstdint>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

enum class InternalMatch {
  NeedMore,        // no header, too few bytes, or a version answer still arriving
  UnknownCommand,  // the first header starts no known answer and nothing follows: keep waiting
  Dropped,         // a complete frame failed its CRC and nothing behind it passed
  Accepted,        // the frame at start, length bytes long
};

struct InternalLocation {
  InternalMatch match = InternalMatch::NeedMore;
  std::size_t start = 0;   // offset of the first "S" in the bytes searched
  std::size_t length = 0;  // n, the whole frame through its end byte
  // A version answer ("F") leaves the received bytes in place, accepted or
  // not, so that a longer one whose head fails the shorter checks can still
  // complete.
  bool keepsReceived = false;
  // A frame with all its bytes failed its CRC on the way.
  bool rejected = false;
  // Not accepted: the leading bytes through the last failed frame, which
  // can go (no header still waiting for its bytes stands in them).
  std::size_t consumed = 0;
};

// Answer length for a command byte: 0 for a command without an answer and
// for "F", whose three lengths are tried in turn.
std::size_t internalAnswerLength(std::uint8_t command, int wheelCount, int tubeCount);

// Locates the first "SSSSB" answer in bytes already freed of the request's
// echo, from offset from on. The frame at the first header is judged by its
// command byte's length and its CRC; when it fails, starts no known answer
// or has not all its bytes yet, every later header is tried, and a frame
// found there must also end with "E": noise holding "SSSSB" or a damaged
// answer in front does not hide the answer behind it. Never reads outside
// [work, work + size).
InternalLocation locateInternalAnswer(const std::uint8_t* work, std::size_t size, int wheelCount, int tubeCount,
                                      std::size_t from = 0);
inline InternalLocation locateInternalAnswer(const Bytes& work, int wheelCount, int tubeCount, std::size_t from = 0) {
  return locateInternalAnswer(work.data(), work.size(), wheelCount, tubeCount, from);
}

// The internal page's receive decoder.
void DecodeInternalAnswer(TFrmMain& f);

}  // namespace velmora
