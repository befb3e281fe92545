#pragma once
// Texts the meters keep in their ANSI code page (GBK): version and copyright
// answers carry them as fixed-width, zero-padded fields.
#include <cstddef>
#include <string>

#include "platform/Bytes.h"

namespace velmora::sim {

// UTF-8 to GBK (iconv on Linux, code page 936 on Windows); a character GBK
// has no code for (or a broken UTF-8 sequence) becomes "?".
Bytes utf8ToGbk(const std::string& utf8);

// The text in GBK, cut to width bytes without splitting a double-byte
// character, then padded with zero bytes to exactly width.
Bytes gbkField(const std::string& utf8, std::size_t width);

}  // namespace velmora::sim
