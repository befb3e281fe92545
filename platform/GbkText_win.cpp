#include <windows.h>

#include "platform/GbkText.h"
#include "platform/WideText_win.h"

namespace velmora {

namespace {

// Windows' GBK. The ANSI code page of the machine is not used: it is 936
// only on a Chinese system.
constexpr UINT kGbk = 936;

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends the characters of a few bytes decoded strictly; false when they
// are not GBK.
bool decodeStrict(const char* bytes, int size, std::wstring& out) {
  wchar_t wide[4];
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, size, wide, 4);
  if (n <= 0) return false;
  out.append(wide, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::optional<std::string> utf8ToGbk(const std::string& utf8) {
  // Broken UTF-8 arrives as U+FFFD, which GBK lacks; so one rule remains:
  // each character without a GBK code is one "?". One character at a time,
  // so that a pair of surrogates gives one "?", not two, and with no
  // "best fit" look-alike (e becoming e for an accented e) put in its place.
  const std::wstring wide = utf8ToWide(utf8);
  std::string out;
  out.reserve(wide.size() * 2);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (isHighSurrogate(wide[i]) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
      out.push_back('?');
      ++i;
      continue;
    }
    char bytes[4];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &wide[i], 1, bytes, sizeof bytes, "?", &usedDefault);
    if (n <= 0 || usedDefault) {
      out.push_back('?');
    } else {
      out.append(bytes, static_cast<std::size_t>(n));
    }
  }
  return out;
}

bool gbkToUtf8(const std::string& gbk, std::string& utf8) {
  utf8.clear();
  if (gbk.empty()) return true;
  const int size = static_cast<int>(gbk.size());
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), n) != n) return false;
  utf8 = wideToUtf8(wide);
  return true;
}

std::string gbkToUtf8Lossy(const std::uint8_t* bytes, std::size_t size) {
  // Character by character, so that one bad byte costs one U+FFFD and the
  // rest is still read.
  const char* p = reinterpret_cast<const char*>(bytes);
  std::wstring wide;
  std::size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      wide.push_back(static_cast<wchar_t>(bytes[i]));
      ++i;
    } else if (i + 1 < size && decodeStrict(p + i, 2, wide)) {
      i += 2;
    } else if (decodeStrict(p + i, 1, wide)) {
      ++i;
    } else {
      wide.push_back(L'\xFFFD');
      ++i;
    }
  }
  return wideToUtf8(wide);
}

}  // namespace velmora
