/*
 * Converts bytes to and from hex text and finds byte sequences in a buffer. findBytes relies on
 * findSequence and turns its pointer into an index counted from the start of hay, not from the
 * search position. An empty needle is never found.
 */
#include "platform/Bytes.h"

#include <string.h>  // memmem

#include <cstring>

#include <algorithm>

namespace velmora {

std::string hexText(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
    out.push_back(' ');
  }
  return out;
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parseHexText(const std::string& text, Bytes& out) {
  out.clear();
  // Holds the first digit of a pair, or -1 between pairs. Blanks leave it alone, so "6 8" also
  // gives 0x68.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    int v = hexValue(c);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A digit still waiting means an odd count. Empty text succeeds with no bytes.
  return high < 0;
}

const std::uint8_t* findSequence(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* seq,
                                 std::size_t seqSize) {
  if (seqSize == 0 || begin == nullptr || end - begin < static_cast<std::ptrdiff_t>(seqSize)) return nullptr;
#if defined(__GLIBC__)
  // glibc's two-way search stays linear on noise full of partial matches.
  return static_cast<const std::uint8_t*>(memmem(begin, static_cast<std::size_t>(end - begin), seq, seqSize));
#else
  const std::uint8_t* last = end - seqSize;  // the last place a match can start
  for (const std::uint8_t* p = begin; p <= last;) {
    // The extra 1 includes last itself: with 10 bytes and a sequence of 3, last is offset 7, so 8
    // starts are searched from offset 0.
    const void* first = std::memchr(p, seq[0], static_cast<std::size_t>(last - p) + 1);
    if (!first) return nullptr;
    p = static_cast<const std::uint8_t*>(first);
    if (std::memcmp(p, seq, seqSize) == 0) return p;
    ++p;
  }
  return nullptr;
#endif
}

std::size_t findBytes(const Bytes& hay, const Bytes& needle, std::size_t from) {
  // A from equal to the size passes and leaves an empty range, which findSequence answers with
  // null.
  if (needle.empty() || from > hay.size()) return npos;
  const std::uint8_t* begin = hay.data() + from;
  const std::uint8_t* found = findSequence(begin, hay.data() + hay.size(), needle.data(), needle.size());
  return found ? static_cast<std::size_t>(found - hay.data()) : npos;
}

}  // namespace velmora
