#pragma once
// Texts the meters keep in their ANSI code page (GBK): version and copyright
// answers carry them as fixed-width, zero-padded fields.
#include <cstddef>
#include <string>

#include "platform/Bytes.h"

namespace velmora::sim {

// The text in GBK (a character GBK lacks, or a broken UTF-8 sequence, is
// "?"), cut to width bytes without splitting a double-byte character, then
// padded with zero bytes to exactly width.
Bytes gbkField(const std::string& utf8, std::size_t width);

}  // namespace velmora::sim
