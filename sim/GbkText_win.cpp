#include <windows.h>

#include <string>

#include "sim/GbkText.h"

namespace velmora::sim {

// Code page 936 named, not the ANSI code page, which is 936 only on a
// Chinese system. One character at a time, without "best fit" look-alikes:
// a character GBK lacks (a pair of surrogates included) is one "?", and so
// is a broken UTF-8 sequence, which arrives here as U+FFFD.
Bytes utf8ToGbk(const std::string& utf8) {
  Bytes out;
  if (utf8.empty()) return out;
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      out.push_back('?');
      ++i;
      continue;
    }
    char bytes[4];
    BOOL usedDefault = FALSE;
    const int m = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &c, 1, bytes, sizeof bytes, "?", &usedDefault);
    if (m <= 0 || usedDefault) {
      out.push_back('?');
    } else {
      out.insert(out.end(), bytes, bytes + m);
    }
  }
  return out;
}

}  // namespace velmora::sim
