/*
 * Converts UTF-8 to GBK through iconv and writes a "?" for each piece of input that iconv refuses.
 * utf8ToGbk opens a converter for each call and closes it on return, so calls share no conversion
 * state.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "sim/GbkText.h"

namespace velmora::sim {

namespace {

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t utf8SequenceLength(unsigned char lead) {
  // C0, C1 and F5 to FF can't start a valid sequence, so they count as one stray byte, like
  // continuation bytes.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

class Converter {
 public:
  Converter() : cd_(iconv_open("GBK", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no UTF-8 to GBK converter");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  Bytes convert(const std::string& utf8) {
    Bytes out;
    std::string in = utf8;
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[256];
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      // Whatever was converted before an error is saved first, so a full buffer (E2BIG) needs only
      // another round.
      out.insert(out.end(), buffer, outPtr);
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one character of the input and mark it.
      out.push_back('?');
      // The minimum keeps a sequence cut off at the end in bounds: E4 BD claims three bytes, but
      // only two are skipped.
      const std::size_t skip = std::min(inLeft, utf8SequenceLength(static_cast<unsigned char>(*inPtr)));
      inPtr += skip;
      inLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

Bytes utf8ToGbk(const std::string& utf8) {
  Converter converter;
  return converter.convert(utf8);
}

}  // namespace velmora::sim
