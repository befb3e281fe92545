#pragma once
// GBK, the code page of the meters' texts and of the history files, to and
// from the station's UTF-8: glibc's iconv on Linux, code page 936 on Windows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// A character GBK lacks becomes "?". Nothing when the system has no GBK
// converter, so that a caller never writes an empty text for a whole one.
std::optional<std::string> utf8ToGbk(const std::string& utf8);
// False on a byte sequence that is not GBK.
bool gbkToUtf8(const std::string& gbk, std::string& utf8);
// A byte sequence that is not GBK shows as U+FFFD and decoding goes on.
std::string gbkToUtf8Lossy(const std::uint8_t* bytes, std::size_t size);

}  // namespace velmora
