/*
 * Turns configuration text into entries of a SimConfig. parseConfigText takes the text line by
 * line and sends each line to the meter, node or line-setting parser; the device parsers have
 * readDescription split off the address and call back for each model key. A device is built in a
 * local copy and appended only once its whole description has passed, while line settings go
 * straight into the config. Each parser returns false with a message in error, and parseConfigText
 * puts the line number in front of it.
 */
#include "sim/SimConfigText.h"

#include <cmath>
#include <sstream>

#include "sim/DeviceDescription.h"
#include "sim/ProtocolModels.h"
#include "sim/SimText.h"
#include "sim/internal/InternalWire.h"

namespace velmora::sim {

namespace {

// Handles one key at a time, in the order written, so a later key overrides an earlier one:
// "novalve,valve" ends with a valve. Checks that depend on the wheel count can't be made here,
// because "wheels" may still follow; raw levels are therefore handed back to the caller with
// levelsGiven set.
KeyUse meterKey(const DescriptionKey& k, InternalMeterConfig& m, std::vector<std::uint8_t>& rawLevels, bool& levelsGiven,
                std::string& error) {
  const std::string& key = k.key;
  const std::string& value = k.value;
  const bool hasValue = k.hasValue;
  if (key == "type") {
    if (!hexByte(value, m.typeByte)) return refused(error, "type wants a hex byte: " + value);
  } else if (key == "reading") {
    if (!number(value, m.reading) || m.reading > 99999999u) return refused(error, "reading wants 0..99999999: " + value);
  } else if (key == "status") {
    if (!hexByte(value, m.status)) return refused(error, "status wants a hex byte: " + value);
  } else if (key == "password") {
    if (!addressFromText(value)) return refused(error, "password wants 8 hex digits: " + value);
    m.password = value;
  } else if (key == "valve") {
    // Without a value the key only fits the valve, and its open or closed state stays as the base
    // config has it.
    m.hasValve = true;
    if (hasValue) {
      if (lower(value) != "open" && lower(value) != "closed") return refused(error, "valve wants open or closed: " + value);
      m.valveClosed = lower(value) == "closed";
    }
  } else if (key == "novalve") {
    m.hasValve = false;
  } else if (key == "wheels") {
    if (!number(value, m.wheelCount) || m.wheelCount < 4 || m.wheelCount > 6) return refused(error, "wheels wants 4, 5 or 6: " + value);
  } else if (key == "positions") {
    m.wheelPositions.clear();
    for (const std::string& p : split(value, '/')) {
      double v = 0;
      // The finite test is needed because NaN compares false with both limits and would pass as a
      // position. The upper limit is exclusive, so 9.99 passes and 10 is refused.
      if (!decimal(p, v) || !std::isfinite(v) || v < 0 || v >= 10) return refused(error, "positions wants digits 0..9.99 split by /: " + value);
      m.wheelPositions.push_back(v);
    }
    if (m.wheelPositions.size() > static_cast<std::size_t>(kMaxWheels)) return refused(error, "at most 6 wheel positions");
  } else if (key == "codes") {
    // Codes are collected locally first, so a bad one leaves the wheel levels untouched. When
    // "levels" is given too, it wins whatever the order, since it is applied after all keys are
    // read.
    std::vector<std::uint8_t> codes;
    for (const std::string& c : split(value, '/')) {
      std::uint8_t v = 0;
      if (!hexByte(c, v) || v > 0x1F) return refused(error, "codes wants hex codes 00..1F split by /: " + value);
      codes.push_back(v);
    }
    if (codes.size() > static_cast<std::size_t>(kMaxWheels)) return refused(error, "at most 6 wheel codes");
    m.wheelLevels = wheelLevelsForCodes(codes);
  } else if (key == "levels") {
    rawLevels.clear();
    for (const std::string& l : split(value, '/')) {
      // Parsed into a wider type so that the range check comes before the narrowing; 256 would
      // otherwise turn into 0.
      unsigned v = 0;
      if (!number(l, v) || v > 255) return refused(error, "levels wants values 0..255 split by /: " + value);
      rawLevels.push_back(static_cast<std::uint8_t>(v));
    }
    levelsGiven = true;
  } else if (key == "nobroadcast") {
    m.answersBroadcast = false;
  } else if (key == "stuckvalve") {
    m.stuckValve = true;
  } else if (key == "stuckwheel") {
    int digit = 0;
    if (!number(value, digit) || digit < 0 || digit > 9) return refused(error, "stuckwheel wants a digit 0..9: " + value);
    m.stuckWheel = digit;
  } else if (key == "refuseset") {
    m.refusesSet = true;
  } else if (key == "versionlen") {
    if (!number(value, m.versionLength) || (m.versionLength != 169 && m.versionLength != 141 && m.versionLength != 45)) {
      return refused(error, "versionlen wants 169, 141 or 45: " + value);
    }
  } else if (key == "version") {
    m.versionText = value;
  } else if (key == "version1") {
    m.versionInfoText = value;
  } else if (key == "version2") {
    m.extraVersionText = value;
  } else if (key == "copyright") {
    m.copyrightEn = value;
  } else if (key == "copyright_cn") {
    m.copyrightCn = value;
  } else {
    return KeyUse::Unknown;
  }
  return KeyUse::Taken;
}

}  // namespace

bool parseMeterDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error) {
  // Work goes on in a copy of base, so one set of defaults can serve many meters and a refused
  // description adds no device.
  InternalMeterConfig m = base;
  std::vector<std::uint8_t> rawLevels;
  bool levelsGiven = false;
  const auto key = [&](const DescriptionKey& k, std::string& e) { return meterKey(k, m, rawLevels, levelsGiven, e); };
  if (!readDescription(description, "meter", m.address, m.faults, config, key, error)) return false;
  if (!addressFromText(m.address)) return (error = "a meter starts with its 8-digit address: " + description), false;
  // Only now is the wheel count final, so "levels=...,wheels=5" and the reverse order are checked
  // alike. Five wheels need 25 values.
  if (levelsGiven) {
    const std::size_t wheels = static_cast<std::size_t>(m.wheelCount);
    if (rawLevels.size() != wheels * kTubesPerWheel) {
      return (error = "levels wants 5 x wheels = " + std::to_string(wheels * kTubesPerWheel) + " values"), false;
    }
    WheelLevels levels{};
    for (std::size_t tube = 0; tube < kTubesPerWheel; ++tube) {
      // The text lists one tube across all wheels before the next tube, while the array is indexed
      // by wheel first. With four wheels, tube 1 of wheel 2 is value 1 * 4 + 2 = 6, counted from
      // zero. Wheels beyond the count stay zero.
      for (std::size_t wheel = 0; wheel < wheels; ++wheel) levels[wheel][tube] = rawLevels[tube * wheels + wheel];
    }
    m.wheelLevels = levels;
  }
  config.devices.emplace_back(std::move(m));
  return true;
}

bool parseNodeDescription(const std::string& description, SimConfig& config, std::string& error) {
  TestRigNodeConfig n;
  // Both node keys are plain switches: a value written after them is not looked at.
  const auto key = [&n](const DescriptionKey& k, std::string&) {
    if (k.key == "open") {
      n.open = true;
    } else if (k.key == "nobroadcast") {
      n.answersBroadcast = false;
    } else {
      return KeyUse::Unknown;
    }
    return KeyUse::Taken;
  };
  if (!readDescription(description, "node", n.address, n.faults, config, key, error)) return false;
  if (!addressFromText(n.address)) return (error = "a node starts with its 8-digit address: " + description), false;
  config.devices.emplace_back(std::move(n));
  return true;
}

bool parseLineSetting(const std::string& setting, SimConfig& config, std::string& error) {
  const DescriptionKey it = descriptionKey(setting);
  if (it.key == "baud") {
    // The number is read straight into config and checked afterwards, so config should not be used
    // after a false return. The same goes for latency below.
    if (!number(it.value, config.baud) || config.baud < 50 || config.baud > 4000000) {
      return (error = "baud wants a line speed: " + it.value), false;
    }
  } else if (it.key == "broadcast") {
    const std::string v = lower(it.value);
    if (v == "collide") {
      config.broadcastRule = BroadcastRule::Collide;
    } else if (v == "first") {
      config.broadcastRule = BroadcastRule::FirstOnly;
    } else if (v == "turn") {
      config.broadcastRule = BroadcastRule::InTurn;
    } else {
      return (error = "broadcast wants collide, first or turn: " + it.value), false;
    }
  } else if (it.key == "echo") {
    // A bare "echo" switches it on, as do "on" in either case and "1"; any other value switches it
    // off.
    config.line.echo = !it.hasValue || lower(it.value) == "on" || it.value == "1";
  } else if (it.key == "framing") {
    const auto framing = LineFraming::parse(it.value);
    if (!framing) return (error = "framing wants data bits, N/E/O and stop bits, e.g. 8E1: " + it.value), false;
    config.framing = *framing;
  } else if (it.key == "latency") {
    if (!number(it.value, config.deliveryLatencyMs) || config.deliveryLatencyMs < 0) {
      return (error = "latency wants milliseconds: " + it.value), false;
    }
  } else {
    return (error = "unknown setting: " + setting), false;
  }
  return true;
}

bool parseConfigText(const std::string& text, const InternalMeterConfig& base, SimConfig& config, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    std::string word = lower(line.substr(0, line.find_first_of(" \t")));
    std::string rest = word.size() < line.size() ? trim(line.substr(word.size())) : std::string();
    bool ok = false;
    if (word == "meter") {
      ok = parseDeviceDescription(rest, base, config, error);
    } else if (word == "node") {
      // The remaining text goes on without its first word; a lone "node" leaves it empty, which
      // then fails the address check.
      ok = parseNodeDescription(rest, config, error);
    } else if (addressFromText(trim(line.substr(0, line.find(','))))) {
      // For a meter without its leading word, the part before the first comma must read as an
      // address, as in "00000001,wheels=5". The whole line is passed on, because the address
      // belongs to the description.
      ok = parseMeterDescription(line, base, config, error);
    } else {
      ok = true;
      // One line may hold several settings, and runs of spaces produce empty parts that are
      // skipped. Settings ahead of a bad one have already been applied when the loop stops.
      for (const std::string& setting : split(line, ' ')) {
        if (setting.empty()) continue;
        if (!parseLineSetting(setting, config, error)) {
          ok = false;
          break;
        }
      }
    }
    if (!ok) {
      error = "line " + std::to_string(lineNo) + ": " + error;
      return false;
    }
  }
  return true;
}

}  // namespace velmora::sim
