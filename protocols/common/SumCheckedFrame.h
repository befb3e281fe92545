#pragma once
// The frame the DL/T 645 and CJ/T 188 pages share: it starts with 68H,
// carries its data length L at a fixed offset, and ends with the 8-bit sum
// of every byte before it and 16H. Requests go out behind FE FE FE. Pure
// functions over byte strings.
#include <cstddef>
#include <cstdint>

#include "platform/Bytes.h"

namespace velmora {

namespace sumframe {
inline constexpr std::uint8_t kStart = 0x68;
inline constexpr std::uint8_t kEnd = 0x16;
inline constexpr std::uint8_t kPreambleByte = 0xFE;
}  // namespace sumframe

// The frame through its data followed by its check byte and 16H: the frame
// the meter sees and the station keeps as the request's echo.
Bytes completeSumFrame(const Bytes& throughData);
// What goes on the line: FE FE FE and the complete frame.
Bytes withSumFramePreamble(const Bytes& complete);

// How a protocol lays its frame out around the shared checks.
struct SumFrameLayout {
  std::size_t lengthAt;       // offset of L; L bytes follow it, then the check byte and 16H
  std::size_t minimumBytes;   // fewer bytes from the 68H on are never a frame yet
  bool endsWhereBytesEnd;     // bytes behind the frame are taken only when it ends with 16H
  std::size_t secondStartAt;  // offset of a second 68H in the header; 0: none
};

// Where a complete answer stands in the received bytes (the request's echo
// already removed). The candidate at the first 68H is judged by the
// layout's length and by its check byte; its end byte and second 68H are not
// looked at. When it fails, or has not all its bytes yet, every later 68H is
// tried in turn, and a frame found there must also hold its second 68H and
// end with 16H: noise before an answer (a converter's power-up bytes, a
// corrupted earlier answer) cannot hide it, and a frame made of noise is
// rarely taken. Without any 68H nothing is complete.
struct SumFrameLocation {
  bool complete = false;
  std::size_t start = 0;        // the frame's 68H
  std::size_t frameLength = 0;  // lengthAt + L + 3, through the end byte
  // Not complete, but a candidate with all its bytes failed its check byte
  // or had bytes behind it where the frame must end (a 68H in noise that
  // lacks its 16H or second 68H is no candidate): a corrupted answer came.
  bool rejected = false;
};
SumFrameLocation locateSumFrame(const std::uint8_t* work, std::size_t size, const SumFrameLayout& layout);

}  // namespace velmora
