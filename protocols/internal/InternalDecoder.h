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
  UnknownCommand,  // the byte at k = 9 starts no known answer: keep waiting
  Dropped,         // complete but the CRC disagrees: throw the bytes away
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
};

// Answer length for a command byte: 0 for a command without an answer and
// for "F", whose three lengths are tried in turn.
std::size_t internalAnswerLength(std::uint8_t command, int wheelCount, int tubeCount);

// Locates the first "SSSSB" answer in bytes already freed of the request's
// echo. Never reads outside [work, work + size).
InternalLocation locateInternalAnswer(const std::uint8_t* work, std::size_t size, int wheelCount, int tubeCount);
inline InternalLocation locateInternalAnswer(const Bytes& work, int wheelCount, int tubeCount) {
  return locateInternalAnswer(work.data(), work.size(), wheelCount, tubeCount);
}

// The internal page's receive decoder.
void DecodeInternalAnswer(TFrmMain& f);

}  // namespace velmora
