#pragma once
// Byte strings as they travel on the serial line, and their hex text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

using Bytes = std::vector<std::uint8_t>;

// Every byte as two upper-case hex digits followed by one blank ("68 AA 16 ").
std::string hexText(const Bytes& bytes);
// Bytes from a text such as "68 AA 16" or "68AA16"; blanks are skipped.
// Returns false on an odd digit count or a non-hex character.
bool parseHexText(const std::string& text, Bytes& out);

// The first occurrence of [seq, seq + seqSize) in [begin, end), or null.
// Called on every received-data event over the whole buffer, so it uses
// the C library's fast search where there is one.
const std::uint8_t* findSequence(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* seq,
                                 std::size_t seqSize);

// Index of the first occurrence of needle in hay at or after from, or npos.
std::size_t findBytes(const Bytes& hay, const Bytes& needle, std::size_t from = 0);
constexpr std::size_t npos = static_cast<std::size_t>(-1);

inline Bytes bytesOf(const std::string& ascii) { return Bytes(ascii.begin(), ascii.end()); }

}  // namespace velmora
