#pragma once
// CJ/T 188 answers: where a complete, valid frame stands in the received
// bytes, and what the page shows for it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/DecoderContract.h"
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

// Offsets from the 68H that starts an answer.
namespace cjt188_at {
inline constexpr std::size_t Type = 1;
inline constexpr std::size_t Address = 2;
inline constexpr std::size_t Control = 9;
inline constexpr std::size_t Length = 10;
inline constexpr std::size_t Identifier = 11;
inline constexpr std::size_t Ser = 13;
inline constexpr std::size_t Data = 14;
}  // namespace cjt188_at

// A frame is L + 13 bytes: header through L, L bytes, checksum, end byte.
inline constexpr std::size_t kCjt188Overhead = 13;
inline constexpr std::size_t kCjt188MinimumAnswer = 16;

// The answer in a work copy already freed of the request's echo, in the
// shared 68H frame: L + 13 bytes with the right checksum, ending where the
// bytes end, or followed by stray bytes when it ends with 16H. A candidate
// at the first 68H that fails or is not complete yet gives way to a later
// 68H whose frame ends with 16H (locateSumFrame), so noise or a corrupted
// answer before the answer does not hide it. Reads nothing outside
// [work, work + size).
AnswerMatch locate188Answer(const std::uint8_t* work, std::size_t size);
inline AnswerMatch locate188Answer(const Bytes& work) { return locate188Answer(work.data(), work.size()); }

// "XXXXXX.XX" of four BCD bytes, lowest (the hundredths) first; digits
// that are not BCD show as letters.
std::string cjt188FlowText(const std::uint8_t* fourBytes);
// The address bytes A0..A6 as the address box holds them, A6 first.
std::string cjt188AnswerAddress(const std::uint8_t* frame);

// The page's receive decoder.
void Decode188Answer(TFrmMain& f);

}  // namespace velmora
