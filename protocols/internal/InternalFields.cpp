#include "protocols/internal/InternalFields.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void appendHex(std::string& out, std::uint8_t b) {
  out.push_back(kHexDigits[b >> 4]);
  out.push_back(kHexDigits[b & 0x0F]);
}

// One iconv descriptor for the life of the program (the decoder runs on the
// window's thread only).
class GbkDecoder {
 public:
  GbkDecoder() : cd_(iconv_open("UTF-8", "GBK")) {}
  ~GbkDecoder() {
    if (ok()) iconv_close(cd_);
  }
  GbkDecoder(const GbkDecoder&) = delete;
  GbkDecoder& operator=(const GbkDecoder&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::string decode(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // GBK never yields more than three UTF-8 bytes per input byte.
    std::string buffer(size * 3 + 4, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    std::size_t inLeft = size;
    while (inLeft > 0) {
      char* outPtr = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t r = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // An invalid or cut-off sequence: show a replacement, go on after it.
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string internalAddressText(const std::uint8_t* address4) {
  std::string out;
  for (int i = 3; i >= 0; --i) appendHex(out, address4[i]);
  return out;
}

std::string meterKindText(std::uint8_t typeByte) {
  switch (typeByte >> 4) {
    case 4: return "水表";
    case 5: return "直饮水表";
    case 6: return "电表";
    case 7: return "气表";
    case 8: return "热水表";
    default: return "未知";
  }
}

std::uint32_t readingCount(const std::uint8_t* count4) {
  std::uint32_t count = 0;
  for (int i = 3; i >= 0; --i) {
    const unsigned high = count4[i] >> 4;
    const unsigned low = count4[i] & 0x0F;
    if (high > 9 || low > 9) return 0;
    count = count * 100 + high * 10 + low;
  }
  return count;
}

std::string scaledReadingText(std::uint32_t count, int exponent) {
  if (count == 0) return "0";
  std::string digits = std::to_string(count);
  const int shift = exponent - 3;
  if (shift >= 0) return digits + std::string(static_cast<std::size_t>(shift), '0');

  // At most three decimals: the value is exact and needs no rounding.
  const std::size_t decimals = static_cast<std::size_t>(-shift);
  if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  std::string fraction = digits.substr(digits.size() - decimals);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? whole : whole + "." + fraction;
}

std::string meterStatusText(std::uint8_t status, bool selfTest) {
  // Examined in this order; the last set bit wins.
  std::string text = "正常";
  if (status & 0x08) text = "阀门关闭";
  if (status & 0x04) text = "信号故障";
  if (selfTest) return text;
  if (status & 0x02) text = "强光故障";
  if (status & 0x01) text = "电压不足";
  return text;
}

std::string passwordAreaText(const std::uint8_t* bytes4) {
  std::string out;
  for (int i = 0; i < 4; ++i) appendHex(out, bytes4[i]);
  return out;
}

std::string passwordText(const std::uint8_t* bytes4) {
  std::string out;
  for (int i = 0; i < 4; ++i) appendHex(out, static_cast<std::uint8_t>(bytes4[i] - 0x33));
  return out;
}

std::string gbkText(const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* end = std::find(bytes, bytes + size, std::uint8_t{0});
  const std::size_t length = static_cast<std::size_t>(end - bytes);
  static GbkDecoder decoder;
  if (decoder.ok()) return decoder.decode(bytes, length);
  // Without a GBK converter only the ASCII part can be shown.
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out += bytes[i] < 0x80 ? static_cast<char>(bytes[i]) : '?';
  return out;
}

}  // namespace velmora
