/*
 * Decodes the application data of an M-Bus answer into records with a name, a unit, a display text
 * and, where it applies, a number. decodeMbusLongFrame strips the link layer and passes the rest
 * to decodeMbusUserData, which reads the optional header and then walks the records one after the
 * other. For each record the VIF tables give the meaning and scaling, the DIF gives the length and
 * coding, and showValue joins the two. The functions keep no state between calls; a fault ends the
 * walk with an error text and leaves the records already read in the result.
 */
#include "protocols/mbus/MbusRecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "protocols/mbus/MbusLink.h"

namespace velmora {

namespace {

// Forward output separates the bytes with spaces, reversed output does not, because it shows a
// little-endian field as one number: the bytes 34 12 give "34 12" forward and "1234" reversed.
std::string hexOf(const std::uint8_t* data, std::size_t size, bool reversed = false) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t k = 0; k < size; ++k) {
    const std::uint8_t b = data[reversed ? size - 1 - k : k];
    if (!out.empty() && !reversed) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

const char* const kTimeUnits[4] = {"s", "min", "h", "d"};
const char* const kLongTimeUnits[4] = {"h", "d", "月", "年"};

// The date types carry seven bits of year without a century. From 81 up the year counts from 1900,
// below that from 2000: 99 is 1999, 24 is 2024 and 80 is 2080.
int fullYear(int year) { return year >= 81 ? 1900 + year : 2000 + year; }

std::string dateText(int year, int month, int day) {
  return std::to_string(fullYear(year)) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

}  // namespace

std::string mbusMediumName(std::uint8_t medium) {
  switch (medium) {
    case 0x00: return "其他";
    case 0x01: return "油";
    case 0x02: return "电";
    case 0x03: return "燃气";
    case 0x04: return "热量（出口）";
    case 0x05: return "蒸汽";
    case 0x06: return "温水（30–90°C）";
    case 0x07: return "水";
    case 0x08: return "热分配表";
    case 0x09: return "压缩空气";
    case 0x0A: return "冷量（出口）";
    case 0x0B: return "冷量（入口）";
    case 0x0C: return "热量（入口）";
    case 0x0D: return "冷热量";
    case 0x0E: return "总线/系统部件";
    case 0x0F: return "未知介质";
    case 0x15: return "热水（≥90°C）";
    case 0x16: return "冷水";
    case 0x17: return "冷热水双计";
    case 0x18: return "压力";
    case 0x19: return "A/D转换器";
    case 0x1A: return "烟雾探测器";
    case 0x1B: return "室内传感器";
    case 0x1C: return "燃气探测器";
    case 0x20: return "断路器（电）";
    case 0x21: return "阀门（燃气或水）";
    case 0x25: return "用户单元";
    case 0x28: return "废水";
    case 0x29: return "垃圾";
    case 0x2A: return "二氧化碳";
    case 0x31: return "通信控制器";
    case 0x32: return "单向中继器";
    case 0x33: return "双向中继器";
    case 0x36: return "无线转换器（系统侧）";
    case 0x37: return "无线转换器（表侧）";
    default: return "保留（" + hexOf(&medium, 1) + "H）";
  }
}

// The two lowest bits form one code with a single meaning, while the bits above them are
// independent flags that can add up. 05H therefore gives two texts, busy and low power, joined by
// a comma.
std::string mbusStatusText(std::uint8_t status) {
  std::string out;
  auto add = [&out](const char* text) {
    if (!out.empty()) out += "，";
    out += text;
  };
  switch (status & 0x03) {
    case 0x01: add("应用忙"); break;
    case 0x02: add("应用错误"); break;
    case 0x03: add("异常/报警"); break;
    default: break;
  }
  if (status & 0x04) add("电源电压低");
  if (status & 0x08) add("永久错误");
  if (status & 0x10) add("临时错误");
  if (status & 0xE0) {
    // The top three bits have no common meaning, so they are shown in place as a hexadecimal
    // value: status 60H ends in 60H, not in a shifted 3.
    const std::uint8_t own = status & 0xE0;
    out += (out.empty() ? "" : "，") + std::string("厂家状态") + hexOf(&own, 1) + "H";
  }
  return out.empty() ? "正常" : out;
}

const char* mbusFunctionName(MbusFunction function) {
  switch (function) {
    case MbusFunction::Instantaneous: return "瞬时值";
    case MbusFunction::Maximum: return "最大值";
    case MbusFunction::Minimum: return "最小值";
    case MbusFunction::ErrorState: return "错误状态值";
  }
  return "";
}

std::string mbusDecimalText(long long mantissa, int exponent) {
  const bool negative = mantissa < 0;
  // The sign is removed in unsigned arithmetic because the smallest long long has no positive
  // counterpart and negating it as a signed value would overflow.
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(mantissa) : static_cast<unsigned long long>(mantissa);
  std::string digits = std::to_string(magnitude);
  if (exponent >= 0) {
    // Zero gets no trailing zeros, so it stays "0" for a positive exponent instead of becoming
    // "000".
    if (magnitude != 0) digits.append(static_cast<std::size_t>(exponent), '0');
  } else {
    const auto places = static_cast<std::size_t>(-exponent);
    // Pads on the left until one digit stands before the point. For mantissa 5 and exponent -2 the
    // text "5" gets two zeros, "005", and the point then goes in after the first one: "0.05".
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, ".");
  }
  return (negative ? "-" : "") + digits;
}

std::optional<std::string> mbusDateTimeText(const std::uint8_t* d, std::size_t size) {
  switch (size) {
    case 2: {  // type G
      // The year is split over two bytes: its low three bits sit above the day, its high four bits
      // above the month. With d[0] = 0FH and d[1] = 36H the year is 0 | 3 << 3 = 24, the month 6
      // and the day 15, so the text is 2024-06-15.
      const int year = (d[0] >> 5) | ((d[1] >> 4) << 3);
      return dateText(year, d[1] & 0x0F, d[0] & 0x1F);
    }
    case 3:  // type J
      return twoDigits(d[2] & 0x1F) + ":" + twoDigits(d[1] & 0x3F) + ":" + twoDigits(d[0] & 0x3F);
    case 4: {  // type F
      const int year = (d[2] >> 5) | ((d[3] >> 4) << 3);
      std::string out = dateText(year, d[3] & 0x0F, d[2] & 0x1F) + " " + twoDigits(d[1] & 0x1F) + ":" +
                        twoDigits(d[0] & 0x3F);
      // Summer time and validity are flag bits that share bytes with the hour and the minute,
      // which is why those fields are masked above. An invalid time is still shown, with a mark
      // after it.
      if (d[1] & 0x80) out += " 夏令时";
      if (d[0] & 0x80) out += " (无效)";
      return out;
    }
    case 6: {  // type I
      const int year = (d[3] >> 5) | ((d[4] >> 4) << 3);
      std::string out = dateText(year, d[4] & 0x0F, d[3] & 0x1F) + " " + twoDigits(d[2] & 0x1F) + ":" +
                        twoDigits(d[1] & 0x3F) + ":" + twoDigits(d[0] & 0x3F);
      // The six-byte type starts with the seconds, so every later field stands one byte further on
      // than in type F, and the summer time flag sits with the seconds instead of the hour.
      if (d[0] & 0x40) out += " 夏令时";
      if (d[1] & 0x80) out += " (无效)";
      return out;
    }
    default: return std::nullopt;
  }
}

namespace {

using Kind = MbusQuantity::Kind;

// Fills in one table entry. The exponent is the power of ten by which the raw value is multiplied,
// and it takes effect only for Kind::Number.
MbusQuantity quantity(std::string name, std::string unit, int exponent, Kind kind = Kind::Number) {
  MbusQuantity q;
  q.name = std::move(name);
  q.unit = std::move(unit);
  q.exponent = exponent;
  q.kind = kind;
  return q;
}

// The primary VIF table.
MbusQuantity primaryQuantity(std::uint8_t code) {
  // The low bits of a code pick the scale or the time unit within its group. Code 13H is a volume
  // with n3 = 3, so the exponent is 3 - 6 = -3 and a raw 12520 reads 12.520 m³. The tests run in
  // ascending order and each gives only its upper bound, so a new range has to go in at its place.
  const int n3 = code & 0x07;
  const int n2 = code & 0x03;
  if (code <= 0x07) return quantity("能量", "Wh", n3 - 3);
  if (code <= 0x0F) return quantity("能量", "J", n3);
  if (code <= 0x17) return quantity("体积", "m³", n3 - 6);
  if (code <= 0x1F) return quantity("质量", "kg", n3 - 3);
  if (code <= 0x23) return quantity("通电时间", kTimeUnits[n2], 0);
  if (code <= 0x27) return quantity("运行时间", kTimeUnits[n2], 0);
  if (code <= 0x2F) return quantity("功率", "W", n3 - 3);
  if (code <= 0x37) return quantity("功率", "J/h", n3);
  if (code <= 0x3F) return quantity("体积流量", "m³/h", n3 - 6);
  if (code <= 0x47) return quantity("体积流量", "m³/min", n3 - 7);
  if (code <= 0x4F) return quantity("体积流量", "m³/s", n3 - 9);
  if (code <= 0x57) return quantity("质量流量", "kg/h", n3 - 3);
  if (code <= 0x5B) return quantity("供水温度", "°C", n2 - 3);
  if (code <= 0x5F) return quantity("回水温度", "°C", n2 - 3);
  if (code <= 0x63) return quantity("温差", "K", n2 - 3);
  if (code <= 0x67) return quantity("外部温度", "°C", n2 - 3);
  if (code <= 0x6B) return quantity("压力", "bar", n2 - 3);
  if (code == 0x6C) return quantity("日期", "", 0, Kind::Date);
  if (code == 0x6D) return quantity("日期时间", "", 0, Kind::Date);
  if (code == 0x6E) return quantity("热分配单位", "", 0);
  // Only 6FH arrives here, since the codes below it have all returned.
  if (code <= 0x6F) return quantity("保留VIF", "", 0, Kind::Bytes);
  if (code <= 0x73) return quantity("平均时长", kTimeUnits[n2], 0);
  if (code <= 0x77) return quantity("实时时长", kTimeUnits[n2], 0);
  if (code == 0x78) return quantity("出厂编号", "", 0, Kind::Unsigned);
  if (code == 0x79) return quantity("扩展标识", "", 0, Kind::Unsigned);
  if (code == 0x7A) return quantity("总线地址", "", 0, Kind::Unsigned);
  if (code == 0x7E) return quantity("任意VIF", "", 0);
  // The plain-text code 7CH also ends here; decodeMbusUserData then replaces the name by the text
  // the meter sent.
  return quantity("厂家专用", "", 0);
}

// The first extension table, VIF FBH.
MbusQuantity extensionFbQuantity(std::uint8_t code) {
  const int n1 = code & 0x01;
  const int n2 = code & 0x03;
  // The mask drops the lowest bit, which is the scale, so each case covers two codes: 10H is 10^2
  // m³ and 11H is 10^3 m³.
  switch (code & 0x7E) {
    case 0x00: return quantity("能量", "MWh", n1 - 1);
    case 0x08: return quantity("能量", "GJ", n1 - 1);
    case 0x10: return quantity("体积", "m³", n1 + 2);
    case 0x18: return quantity("质量", "t", n1 + 2);
    case 0x28: return quantity("功率", "MW", n1 - 1);
    case 0x30: return quantity("功率", "GJ/h", n1 - 1);
    default: break;
  }
  if (code >= 0x58 && code <= 0x5B) return quantity("供水温度", "°F", n2 - 3);
  if (code >= 0x5C && code <= 0x5F) return quantity("回水温度", "°F", n2 - 3);
  if (code >= 0x60 && code <= 0x63) return quantity("温差", "°F", n2 - 3);
  if (code >= 0x64 && code <= 0x67) return quantity("外部温度", "°F", n2 - 3);
  if (code >= 0x74 && code <= 0x77) return quantity("冷/暖温度限值", "°C", n2 - 3);
  return quantity("FB扩展" + hexOf(&code, 1) + "H", "", 0, Kind::Bytes);
}

// The second extension table, VIF FDH.
MbusQuantity extensionFdQuantity(std::uint8_t code) {
  const int n2 = code & 0x03;
  const int n4 = code & 0x0F;
  if (code <= 0x03) return quantity("贷方金额", "货币单位", n2 - 3);
  if (code <= 0x07) return quantity("借方金额", "货币单位", n2 - 3);
  // Single codes are settled in the switch, and the ranges after it take what is left. That is why
  // the tariff duration starts at 31H: 30H is already the tariff start date.
  switch (code) {
    case 0x08: return quantity("访问序号", "", 0, Kind::Unsigned);
    case 0x09: return quantity("介质", "", 0, Kind::Unsigned);
    case 0x0A: return quantity("制造商", "", 0, Kind::Manufacturer);
    case 0x0B: return quantity("参数集标识", "", 0, Kind::Unsigned);
    case 0x0C: return quantity("型号/版本", "", 0, Kind::Unsigned);
    case 0x0D: return quantity("硬件版本", "", 0, Kind::Unsigned);
    case 0x0E: return quantity("固件版本", "", 0, Kind::Unsigned);
    case 0x0F: return quantity("软件版本", "", 0, Kind::Unsigned);
    case 0x10: return quantity("用户位置", "", 0);
    case 0x11: return quantity("用户", "", 0);
    case 0x12: return quantity("用户访问码", "", 0, Kind::Bytes);
    case 0x13: return quantity("操作员访问码", "", 0, Kind::Bytes);
    case 0x14: return quantity("系统操作员访问码", "", 0, Kind::Bytes);
    case 0x15: return quantity("开发者访问码", "", 0, Kind::Bytes);
    case 0x16: return quantity("密码", "", 0, Kind::Bytes);
    case 0x17: return quantity("错误标志", "", 0, Kind::Bits);
    case 0x18: return quantity("错误掩码", "", 0, Kind::Bits);
    case 0x1A: return quantity("数字输出", "", 0, Kind::Bits);
    case 0x1B: return quantity("数字输入", "", 0, Kind::Bits);
    case 0x1C: return quantity("波特率", "Bd", 0, Kind::Unsigned);
    case 0x1D: return quantity("应答延时", "位时间", 0, Kind::Unsigned);
    case 0x1E: return quantity("重试次数", "", 0, Kind::Unsigned);
    case 0x20: return quantity("首个循环存储号", "", 0, Kind::Unsigned);
    case 0x21: return quantity("末个循环存储号", "", 0, Kind::Unsigned);
    case 0x22: return quantity("存储块大小", "", 0, Kind::Unsigned);
    case 0x28: return quantity("存储间隔", "月", 0);
    case 0x29: return quantity("存储间隔", "年", 0);
    case 0x30: return quantity("费率起始", "", 0, Kind::Date);
    case 0x38: return quantity("费率周期", "月", 0);
    case 0x39: return quantity("费率周期", "年", 0);
    case 0x3A: return quantity("无量纲", "", 0);
    case 0x60: return quantity("复位计数", "", 0, Kind::Unsigned);
    case 0x61: return quantity("累计计数", "", 0, Kind::Unsigned);
    case 0x62: return quantity("控制信号", "", 0, Kind::Bits);
    case 0x63: return quantity("星期", "", 0, Kind::Unsigned);
    case 0x64: return quantity("周数", "", 0, Kind::Unsigned);
    case 0x65: return quantity("日切换时刻", "", 0, Kind::Date);
    case 0x66: return quantity("参数激活状态", "", 0, Kind::Bits);
    case 0x67: return quantity("供应商信息", "", 0, Kind::Bytes);
    case 0x70: return quantity("电池更换时间", "", 0, Kind::Date);
    // E111 0001 to 0101: the radio level, then types K and L, then the
    // battery's days left and the meter's stops.
    case 0x71: return quantity("接收信号强度", "dBm", 0);
    case 0x72: return quantity("夏令时", "", 0, Kind::Bytes);
    case 0x73: return quantity("监听窗口", "", 0, Kind::Bytes);
    case 0x74: return quantity("电池剩余寿命", "d", 0);
    case 0x75: return quantity("表计停止次数", "", 0, Kind::Unsigned);
    default: break;
  }
  if (code >= 0x24 && code <= 0x27) return quantity("存储间隔", kTimeUnits[n2], 0);
  if (code >= 0x2C && code <= 0x2F) return quantity("距上次读数时长", kTimeUnits[n2], 0);
  if (code >= 0x31 && code <= 0x33) return quantity("费率时长", kTimeUnits[n2], 0);
  if (code >= 0x34 && code <= 0x37) return quantity("费率周期", kTimeUnits[n2], 0);
  // The four low bits give the scale: 48H has n4 = 8, so the exponent is -1 and the value counts
  // tenths of a volt. Current works the same way with 12, so 59H counts milliamperes.
  if (code >= 0x40 && code <= 0x4F) return quantity("电压", "V", n4 - 9);
  if (code >= 0x50 && code <= 0x5F) return quantity("电流", "A", n4 - 12);
  if (code >= 0x68 && code <= 0x6B) return quantity("距上次累计时长", kLongTimeUnits[n2], 0);
  if (code >= 0x6C && code <= 0x6F) return quantity("电池运行时间", kLongTimeUnits[n2], 0);
  return quantity("FD扩展" + hexOf(&code, 1) + "H", "", 0, Kind::Bytes);
}

// Both arrays are indexed by the code minus the first code of its range in applyOrthogonal, 20H
// here and 2CH for the next one. Their order and length must match those ranges.
const char* const kPerUnits[] = {"/s", "/min", "/h", "/d", "/周", "/月", "/年", "/次"};
const char* const kPerQuantity[] = {"/l", "/m³", "/kg", "/K", "/kWh", "/GJ", "/kW", "/(K·l)", "/V", "/A"};

// An orthogonal VIFE changes the meaning of the value before it. false: the
// rest of the VIFEs belong to the manufacturer.
bool applyOrthogonal(MbusQuantity& q, std::uint8_t code, bool& manufacturer) {
  if (code <= 0x1F) {
    q.name += "[错误码" + hexOf(&code, 1) + "H]";
  } else if (code <= 0x27) {
    q.unit += kPerUnits[code - 0x20];
  } else if (code <= 0x29) {
    q.name += "（每输入脉冲增量，通道" + std::to_string(code & 1) + "）";
  } else if (code <= 0x2B) {
    q.name += "（每输出脉冲增量，通道" + std::to_string(code & 1) + "）";
  } else if (code <= 0x35) {
    q.unit += kPerQuantity[code - 0x2C];
  } else if (code == 0x36) {
    q.unit += "·s";
  } else if (code == 0x37) {
    q.unit += "·s/V";
  } else if (code == 0x38) {
    q.unit += "·s/A";
  } else if (code == 0x39) {
    q.name = "起始日期（" + q.name + "）";
    q.unit.clear();
    q.kind = Kind::Date;
  } else if (code == 0x3A) {
    q.name += "（未修正）";
  } else if (code == 0x3B) {
    q.name += "（仅正向累计）";
  } else if (code == 0x3C) {
    q.name += "（仅负向累计）";
  } else if (code >= 0x40 && code <= 0x4F) {
    const char* side = (code & 0x08) ? "上限" : "下限";
    // Bit 3 chooses the upper or lower limit, and the low three bits what is told about it: 0 the
    // limit itself, 1 how often it was passed, the others a point in time. 4AH is the start of the
    // first time above the upper limit.
    if ((code & 0x07) == 0) {
      q.name += std::string("（") + side + "值）";
    } else if ((code & 0x07) == 1) {
      q.name += std::string("（超") + side + "次数）";
      // The result is now a plain count, so the unit and scale of the measured quantity must go;
      // otherwise a count of 5 on a volume in litres would read 0.005 m³.
      q.unit.clear();
      q.exponent = 0;
      q.kind = Kind::Unsigned;
    } else {
      q.name += std::string("（") + ((code & 0x04) ? "末次" : "首次") + "超" + side + ((code & 0x01) ? "结束" : "开始") + "时间）";
      q.unit.clear();
      q.kind = Kind::Date;
    }
  } else if (code >= 0x50 && code <= 0x5F) {
    q.name += std::string("（") + ((code & 0x04) ? "末次" : "首次") + "超" + ((code & 0x08) ? "上限" : "下限") + "时长）";
    // The two low bits are the time unit and replace the unit of the quantity: 5DH is the last
    // time above the upper limit, in minutes.
    q.unit = kTimeUnits[code & 0x03];
    q.exponent = 0;
    q.kind = Kind::Number;
  } else if (code >= 0x70 && code <= 0x77) {
    // Corrections add to the exponent already there, so several of them accumulate. Code 73H adds
    // 3 - 6 = -3, which turns a volume exponent of -3 into -6.
    q.exponent += (code & 0x07) - 6;
  } else if (code >= 0x78 && code <= 0x7B) {
    q.name += "（加性修正）";
    q.exponent += (code & 0x03) - 3;
  } else if (code == 0x7D) {
    q.exponent += 3;
  } else if (code == 0x7E) {
    q.name += "（预测值）";
  } else if (code == 0x7F) {
    manufacturer = true;
    return false;
  } else {
    // An unknown code is noted in the name and the chain goes on, so the value is still shown.
    q.name += "[VIFE" + hexOf(&code, 1) + "H]";
  }
  return true;
}

}  // namespace

// Works out the meaning in two stages: a base entry from one of the three tables, then each
// remaining VIFE changes that entry in the order sent. After FBH or FDH the first VIFE is the real
// code and is looked up in the extension table, so the changes start at index 1.
MbusQuantity mbusQuantityOf(std::uint8_t vif, const Bytes& vife) {
  const std::uint8_t code = vif & 0x7F;
  std::size_t next = 0;
  MbusQuantity q;
  if (vif == 0xFB || vif == 0xFD) {
    // A record read by decodeMbusUserData has at least one VIFE here, because both values have the
    // extension bit set; the test protects direct callers from reading an empty list.
    if (vife.empty()) return quantity("VIF缺扩展", "", 0, Kind::Bytes);
    q = vif == 0xFB ? extensionFbQuantity(vife[0] & 0x7F) : extensionFdQuantity(vife[0] & 0x7F);
    next = 1;
  } else {
    q = primaryQuantity(code);
    // After a manufacturer's VIF its VIFEs are the manufacturer's too.
    if (code == 0x7F) return q;
  }
  bool manufacturer = false;
  for (; next < vife.size(); ++next) {
    if (!applyOrthogonal(q, vife[next] & 0x7F, manufacturer)) break;
  }
  return q;
}

namespace {

// Bytes of a data field by its code (DIF bits 0-3); -1: variable, -2: special.
int fieldLength(std::uint8_t code) {
  // Codes 4 and 5 are both four bytes long, the first an integer and the second a float, so the
  // length alone does not tell the coding. Codes 0 and 8 carry no data.
  static const int lengths[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, -1, 6, -2};
  return lengths[code & 0x0F];
}

// The variable code 0DH lies between the BCD codes but is left out, since its coding comes from
// the LVAR byte.
bool isBcd(std::uint8_t code) { return code >= 0x09 && code <= 0x0C ? true : code == 0x0E; }

long long signedLittle(const std::uint8_t* d, std::size_t size) {
  unsigned long long v = 0;
  for (std::size_t k = 0; k < size; ++k) v |= static_cast<unsigned long long>(d[k]) << (8 * k);
  // Copies the sign bit of a short field into the bytes above it: the single byte FEH becomes -2.
  // Eight bytes already fill the result, and shifting by 64 bits would be undefined, hence the
  // size test.
  if (size < 8 && size > 0 && (d[size - 1] & 0x80)) v |= ~0ULL << (8 * size);
  return static_cast<long long>(v);
}

unsigned long long unsignedLittle(const std::uint8_t* d, std::size_t size) {
  unsigned long long v = 0;
  for (std::size_t k = 0; k < size; ++k) v |= static_cast<unsigned long long>(d[k]) << (8 * k);
  return v;
}

// Type A: BCD, lowest pair first; F in the top digit is a minus sign.
std::optional<long long> bcdValue(const std::uint8_t* d, std::size_t size) {
  // Works from the last byte to the first: the bytes 25 F1 give a minus sign, then 1, 2 and 5, so
  // -125. A digit above 9 anywhere but in the top place makes the whole value empty. The callers
  // pass at most nine bytes, so 18 digits fit into a long long.
  long long v = 0;
  bool negative = false;
  for (std::size_t k = size; k-- > 0;) {
    for (int shift : {4, 0}) {
      const int digit = (d[k] >> shift) & 0x0F;
      if (k == size - 1 && shift == 4 && digit == 0x0F) {
        negative = true;
        continue;
      }
      if (digit > 9) return std::nullopt;
      v = v * 10 + digit;
    }
  }
  return negative ? -v : v;
}

std::string asciiReversed(const std::uint8_t* d, std::size_t size) {
  std::string out;
  // Text travels with its last character first, so the bytes 33 6D become "m3". Bytes outside
  // printable ASCII turn into a question mark and the length is kept.
  for (std::size_t k = size; k-- > 0;) out += d[k] >= 0x20 && d[k] < 0x7F ? static_cast<char>(d[k]) : '?';
  return out;
}

std::string floatText(double v) {
  char buf[40];
  // Seven significant digits are about what a four-byte float holds, so the noise from converting
  // and scaling it as a double stays out of the text.
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

// The text is built from the integer and stays exact, while the number goes through floating point
// and may be rounded. Display should use the text.
void setNumber(MbusRecord& r, long long mantissa, int exponent) {
  r.value = mbusDecimalText(mantissa, exponent);
  r.number = static_cast<double>(mantissa) * std::pow(10.0, exponent);
}

// The value of a record whose data field has been cut out.
void showValue(MbusRecord& r, const MbusQuantity& q, std::uint8_t code, const std::uint8_t* d, std::size_t size,
               std::optional<std::uint8_t> lvar) {
  r.data.assign(d, d + size);
  // A record without data keeps an empty value and no number, and the code below may rely on at
  // least one byte.
  if (size == 0) return;
  if (q.kind == Kind::Bytes) {
    r.value = hexOf(d, size);
    return;
  }
  // For variable-length data the LVAR byte decides the coding: below C0H text, C0H to D9H BCD, E0H
  // to EFH a binary integer. The kind matters here only for whether the exponent applies.
  if (lvar) {
    const std::uint8_t l = *lvar;
    if (l < 0xC0) {
      r.value = asciiReversed(d, size);
    } else if (l <= 0xD9) {
      auto v = bcdValue(d, size);
      if (!v) {
        r.value = hexOf(d, size, true) + " (非BCD)";
      } else {
        // The D0H group holds negative numbers whose digits carry no sign, so the sign is added
        // here.
        setNumber(r, l >= 0xD0 ? -*v : *v, q.kind == Kind::Number ? q.exponent : 0);
      }
    } else if (l >= 0xE0 && l <= 0xEF && size <= 8) {
      setNumber(r, signedLittle(d, size), q.kind == Kind::Number ? q.exponent : 0);
    } else {
      r.value = hexOf(d, size);
    }
    return;
  }
  switch (q.kind) {
    case Kind::Bytes: r.value = hexOf(d, size); return;
    case Kind::Bits: r.value = hexOf(d, size, true) + "H"; return;
    case Kind::Date:
      // The date types are binary layouts. Without this test a four-byte float or BCD field would
      // be read as type F, since only the length selects the type. What does not match is shown as
      // bytes.
      if (!isBcd(code) && code != 0x05) {
        if (auto t = mbusDateTimeText(d, size)) {
          r.value = *t;
          return;
        }
      }
      r.value = hexOf(d, size);
      return;
    case Kind::Manufacturer:
      if (size == 2 && !isBcd(code)) {
        r.value = mbusManufacturerLetters(static_cast<std::uint16_t>(d[0] | d[1] << 8));
        return;
      }
      // A manufacturer code in another length or in BCD is not three packed letters, so it goes on
      // as a plain number.
      break;
    default: break;
  }
  const int exponent = q.kind == Kind::Number ? q.exponent : 0;
  if (isBcd(code)) {
    auto v = bcdValue(d, size);
    if (!v) {
      r.value = hexOf(d, size, true) + " (非BCD)";
      return;
    }
    setNumber(r, *v, exponent);
    return;
  }
  if (code == 0x05) {
    float f;
    // The length table gives code 5 exactly four bytes, so the copy stays within the field.
    // Copying also avoids reading a float from an unaligned address.
    std::memcpy(&f, d, 4);
    const double v = static_cast<double>(f) * std::pow(10.0, exponent);
    r.value = floatText(v);
    r.number = v;
    return;
  }
  // Counters and addresses have no sign: one byte FFH is 255 here, while the signed path below
  // would make it -1.
  if (q.kind == Kind::Unsigned && size < 8) {
    const unsigned long long v = unsignedLittle(d, size);
    r.value = std::to_string(v);
    r.number = static_cast<double>(v);
    return;
  }
  setNumber(r, signedLittle(d, size), exponent);
}

std::string twoHex(std::uint8_t b) { return hexOf(&b, 1); }

}  // namespace

// Every read of d is preceded by a check against n, and i never passes n, so n - i cannot wrap. An
// early return hands back what has been collected so far.
MbusTelegram decodeMbusUserData(std::uint8_t ci, const std::uint8_t* d, std::size_t n) {
  MbusTelegram t;
  t.ci = ci;
  std::size_t i = 0;
  // An application error has no records. The code byte is optional, and errorCode stays 0 without
  // it.
  if (ci == mbus::kCiApplicationError) {
    t.applicationError = true;
    if (n > 0) t.errorCode = d[0];
    return t;
  }
  if (ci == mbus::kCiLongHeader) {
    if (n < 12) {
      t.error = "数据头不完整";
      return t;
    }
    MbusHeader& h = t.header;
    h.present = true;
    h.longHeader = true;
    // The identification number is BCD with the lowest pair first, so it is put together from the
    // last byte to the first: 78 56 34 12 gives "12345678".
    for (int k = 3; k >= 0; --k) h.ident += hexOf(d + k, 1);
    h.manufacturer = static_cast<std::uint16_t>(d[4] | d[5] << 8);
    h.manufacturerLetters = mbusManufacturerLetters(h.manufacturer);
    h.version = d[6];
    h.medium = d[7];
    h.access = d[8];
    h.status = d[9];
    h.signature = static_cast<std::uint16_t>(d[10] | d[11] << 8);
    i = 12;
  } else if (ci == mbus::kCiShortHeader) {
    if (n < 4) {
      t.error = "数据头不完整";
      return t;
    }
    t.header.present = true;
    t.header.access = d[0];
    t.header.status = d[1];
    t.header.signature = static_cast<std::uint16_t>(d[2] | d[3] << 8);
    i = 4;
  } else if (ci != mbus::kCiNoHeader) {
    t.error = "不支持的CI " + twoHex(ci) + "H";
    return t;
  }

  while (i < n) {
    MbusRecord r;
    // Offsets count from the start of the user data, after the CI field; in a whole long frame
    // they stand seven bytes further on.
    r.offset = i;
    r.dif = d[i++];
    if (r.dif == 0x2F) continue;  // idle filler
    if (r.dif == 0x0F || r.dif == 0x1F) {
      t.manufacturerDataPresent = true;
      // All that is left belongs to the manufacturer and has no record structure, so the walk ends
      // here. The copy may be empty, which is why a separate flag records that the marker was
      // seen.
      t.manufacturerData.assign(d + i, d + n);
      t.moreFollows = r.dif == 0x1F;
      return t;
    }
    if ((r.dif & 0x0F) == 0x0F) {
      t.error = "未知的特殊DIF " + twoHex(r.dif) + "H";
      return t;
    }
    r.function = static_cast<MbusFunction>((r.dif >> 4) & 0x03);
    // The DIF holds the lowest bit of the storage number and each DIFE adds four higher ones,
    // hence the first shift of 1. DIF C4H with DIFE 01H gives 1 | 1 << 1 = 3.
    r.storage = (r.dif >> 6) & 0x01;
    bool extended = (r.dif & 0x80) != 0;
    int shift = 1;
    for (int k = 0; extended; ++k) {
      // At most ten extension bytes are taken. The same error covers data that ends too early and
      // a tenth byte that still announces another.
      if (i >= n || k == 10) {
        t.error = "DIFE不完整";
        return t;
      }
      const std::uint8_t e = d[i++];
      r.dife.push_back(e);
      if (shift < 60) r.storage |= static_cast<std::uint64_t>(e & 0x0F) << shift;
      shift += 4;
      // Each DIFE adds two tariff bits and one subunit bit above those before it: the DIFEs 80H
      // 10H give tariff 1 << 2 = 4.
      r.tariff |= static_cast<unsigned>((e >> 4) & 0x03) << (2 * k);
      r.subunit |= static_cast<unsigned>((e >> 6) & 0x01) << k;
      extended = (e & 0x80) != 0;
    }
    if (i >= n) {
      t.error = "缺少VIF";
      return t;
    }
    r.vif = d[i++];
    std::string plainText;
    if ((r.vif & 0x7F) == 0x7C) {
      // The first test must come first, as it guards the read of the length byte; n - i - 1 is
      // what remains after that byte. The text is read before the VIFEs.
      if (i >= n || n - i - 1 < d[i]) {
        t.error = "文本VIF不完整";
        return t;
      }
      const std::size_t length = d[i++];
      plainText = asciiReversed(d + i, length);
      i += length;
    }
    extended = (r.vif & 0x80) != 0;
    for (int k = 0; extended; ++k) {
      if (i >= n || k == 10) {
        t.error = "VIFE不完整";
        return t;
      }
      r.vife.push_back(d[i]);
      extended = (d[i++] & 0x80) != 0;
    }

    MbusQuantity q = mbusQuantityOf(r.vif, r.vife);
    // The meter names the quantity itself, so the text takes the place of the table entry and the
    // value is shown unscaled. The second test covers an empty text.
    if (!plainText.empty() || (r.vif & 0x7F) == 0x7C) {
      q.name = plainText;
      q.unit.clear();
      q.exponent = 0;
      q.kind = Kind::Number;
    }
    r.manufacturerSpecific = (r.vif & 0x7F) == 0x7F;
    // After FBH or FDH the first VIFE is a table code, so 7FH there does not hand the record to
    // the manufacturer and the search starts behind it.
    for (std::size_t k = (r.vif == 0xFB || r.vif == 0xFD) ? 1 : 0; k < r.vife.size(); ++k) {
      if ((r.vife[k] & 0x7F) == 0x7F) r.manufacturerSpecific = true;
    }
    r.name = q.name;
    r.unit = q.unit;

    const std::uint8_t code = r.dif & 0x0F;
    int length = fieldLength(code);
    std::optional<std::uint8_t> lvar;
    if (length == -1) {
      if (i >= n) {
        t.error = "缺少LVAR";
        return t;
      }
      lvar = d[i++];
      const std::uint8_t l = *lvar;
      // The LVAR byte gives both length and coding. Text below C0H has its length directly, the
      // BCD and integer groups in the low digit, and F0H to F4H count in steps of four bytes: F0H
      // is 4 * 4 = 16 and F4H is 32.
      if (l < 0xC0) length = l;
      else if (l <= 0xC9 || (l >= 0xD0 && l <= 0xD9)) length = l & 0x0F;
      else if (l >= 0xE0 && l <= 0xEF) length = l - 0xE0;
      else if (l >= 0xF0 && l <= 0xF4) length = 4 * (l - 0xEC);
      else if (l == 0xF5) length = 48;
      else if (l == 0xF6) length = 64;
      else {
        t.error = "保留的LVAR " + twoHex(l) + "H";
        return t;
      }
    }
    // The length is not negative here: -1 was replaced by the LVAR length, and the special code
    // with -2 has returned above. The cast is therefore sound, and a record cut short is dropped
    // as a whole.
    if (n - i < static_cast<std::size_t>(length)) {
      t.error = "数据不完整";
      return t;
    }
    r.dataOffset = i;
    showValue(r, q, code, d + i, static_cast<std::size_t>(length), lvar);
    i += static_cast<std::size_t>(length);
    t.records.push_back(std::move(r));
  }
  return t;
}

MbusTelegram decodeMbusLongFrame(const std::uint8_t* frame, std::size_t size) {
  if (size < 9) {
    MbusTelegram t;
    t.error = "帧不完整";
    return t;
  }
  // Nine bytes surround the user data: 68H L L 68H, then C, A and CI in front, checksum and 16H
  // behind. A 15-byte frame thus has six bytes of user data, starting at index 7.
  const std::size_t userData = size - 9;
  MbusTelegram t = decodeMbusUserData(frame[6], frame + 7, userData);
  t.control = frame[4];
  t.address = frame[5];
  return t;
}

}  // namespace velmora
