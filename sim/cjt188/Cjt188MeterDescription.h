#pragma once
// A 188 meter described as text, for velmora-sim's --meter and its
// configuration lines: "188:ADDRESS14[,KEY[=VALUE]]...".
#include <string>

#include "sim/SimConfig.h"

namespace velmora::sim {

// Keys: type=10|30|40 (or any hex byte), flow=M3 and settle=M3 (up to two
// decimals), layout=09|0A|16, clock=YYYYMMDDhhmmss, closed, lowbattery,
// magnet, order=901F|1F90, key=HEX16, nopreamble, framing=8N2|8E1|..; and
// the fault keys every model knows (silent, badcrc, noise, split, ...).
bool parseCjt188MeterDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config,
                          std::string& error);

inline constexpr const char* kCjt188MeterHelp =
    "188:ADDR14[,KEY..]         a CJ/T 188 meter: type=10|30|40 flow=M3 settle=M3 layout=09|0A|16\n"
    "                             clock=YYYYMMDDhhmmss closed lowbattery magnet order=901F|1F90 key=HEX16\n"
    "                             nopreamble framing=8E1 and the fault keys";

}  // namespace velmora::sim
