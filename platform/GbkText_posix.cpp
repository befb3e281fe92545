#include "platform/GbkText.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace velmora {

namespace {

// One conversion. onBadInput is called with the rest of the input when a
// sequence cannot be converted; it returns how many input bytes to skip and
// appends any replacement, or returns 0 to give up.
template <class OnBad>
bool convert(const char* to, const char* from, const char* in, std::size_t inSize, std::string& out,
             OnBad onBadInput) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf(inSize * 3 + 16);
  char* src = const_cast<char*>(in);
  std::size_t srcLeft = inSize;
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    const std::size_t skip = onBadInput(src, srcLeft, out);
    if (skip == 0) {
      ok = false;
      break;
    }
    src += skip;
    srcLeft -= skip;
  }
  iconv_close(cd);
  return ok;
}

// Length of the UTF-8 sequence its lead byte announces, at least 1 and at
// most what is left.
std::size_t utf8SequenceLength(const char* p, std::size_t left) {
  const auto lead = static_cast<unsigned char>(*p);
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  return n > left ? left : n;
}

}  // namespace

std::optional<std::string> utf8ToGbk(const std::string& utf8) {
  std::string out;
  // Every bad sequence is replaced, so a failure can only be a missing converter.
  if (!convert("GBK", "UTF-8", utf8.data(), utf8.size(), out, [](const char* p, std::size_t left, std::string& o) {
        o.push_back('?');
        return utf8SequenceLength(p, left);
      })) {
    return std::nullopt;
  }
  return out;
}

bool gbkToUtf8(const std::string& gbk, std::string& utf8) {
  return convert("UTF-8", "GBK", gbk.data(), gbk.size(), utf8,
                 [](const char*, std::size_t, std::string&) { return std::size_t{0}; });
}

std::string gbkToUtf8Lossy(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  const bool converted = convert("UTF-8", "GBK", reinterpret_cast<const char*>(bytes), size, out,
                                 [](const char*, std::size_t, std::string& o) {
                                   o += "\xEF\xBF\xBD";
                                   return std::size_t{1};
                                 });
  if (!converted) {
    // Without a GBK converter only the ASCII part can be shown.
    out.clear();
    for (std::size_t i = 0; i < size; ++i) out += bytes[i] < 0x80 ? static_cast<char>(bytes[i]) : '?';
  }
  return out;
}

}  // namespace velmora
