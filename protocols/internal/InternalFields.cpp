/*
 * Turns raw bytes of a meter's answer into display texts; the functions share no state and can be
 * called in any order. A reading takes two steps: readingCount unpacks the BCD bytes into a
 * number, and scaledReadingText then places the decimal point by cutting the digit string, so no
 * floating point is involved.
 */
#include "protocols/internal/InternalFields.h"

#include <algorithm>
#include <cstring>

#include "platform/GbkText.h"
#include "protocols/common/Codecs.h"

namespace velmora {


std::string internalAddressText(const std::uint8_t* address4) {
  return addressText(address4, 4, ByteOrder::LastPairFirst);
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
  // Runs from the last byte, the most significant pair: 78 56 34 12 builds 12, 1234, 123456, then
  // 12345678. Eight digits always fit 32 bits.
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
  // Count 12345 with exponent 5 gives shift 2 and "1234500"; with exponent 0 it gives shift -3 and
  // "12.345".
  const int shift = exponent - 3;
  if (shift >= 0) return digits + std::string(static_cast<std::size_t>(shift), '0');

  // At most three decimals: the value is exact and needs no rounding.
  const std::size_t decimals = static_cast<std::size_t>(-shift);
  // Keeps one digit before the point: count 5 at exponent 0 becomes "0005", which splits into "0"
  // and "005".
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
  // Status 0x09 therefore reads "阀门关闭" in a self-test but "电压不足" otherwise.
  if (selfTest) return text;
  if (status & 0x02) text = "强光故障";
  if (status & 0x01) text = "电压不足";
  return text;
}

std::string passwordAreaText(const std::uint8_t* bytes4) { return addressText(bytes4, 4, ByteOrder::TextOrder); }

std::string passwordText(const std::uint8_t* bytes4) {
  return addressText(minus33(Bytes(bytes4, bytes4 + 4)), ByteOrder::TextOrder);
}

std::string gbkText(const std::uint8_t* bytes, std::size_t size) {
  // With no zero byte present, find returns the end and all size bytes are converted.
  const std::uint8_t* end = std::find(bytes, bytes + size, std::uint8_t{0});
  return gbkToUtf8Lossy(bytes, static_cast<std::size_t>(end - bytes));
}

}  // namespace velmora
