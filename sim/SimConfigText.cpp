#include "sim/SimConfigText.h"
#include "sim/SimText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "sim/ProtocolModels.h"
#include "sim/internal/InternalWire.h"

namespace velmora::sim {

namespace {







bool meterKey(const std::string& key, const std::string& value, bool hasValue, InternalMeterConfig& m,
              std::vector<std::uint8_t>& rawLevels, bool& levelsGiven, SimConfig& config, std::string& error) {
  bool handled = false;
  if (!parseFaultKey(key, value, hasValue, m.faults, config, error, handled)) return false;
  if (handled) return true;

  if (key == "type") {
    if (!hexByte(value, m.typeByte)) return (error = "type wants a hex byte: " + value), false;
  } else if (key == "reading") {
    if (!number(value, m.reading) || m.reading > 99999999u) return (error = "reading wants 0..99999999: " + value), false;
  } else if (key == "status") {
    if (!hexByte(value, m.status)) return (error = "status wants a hex byte: " + value), false;
  } else if (key == "password") {
    if (!addressFromText(value)) return (error = "password wants 8 hex digits: " + value), false;
    m.password = value;
  } else if (key == "valve") {
    m.hasValve = true;
    if (hasValue) {
      if (lower(value) != "open" && lower(value) != "closed") return (error = "valve wants open or closed: " + value), false;
      m.valveClosed = lower(value) == "closed";
    }
  } else if (key == "novalve") {
    m.hasValve = false;
  } else if (key == "wheels") {
    if (!number(value, m.wheelCount) || m.wheelCount < 4 || m.wheelCount > 6) return (error = "wheels wants 4, 5 or 6: " + value), false;
  } else if (key == "positions") {
    m.wheelPositions.clear();
    for (const std::string& p : split(value, '/')) {
      double v = 0;
      if (!decimal(p, v) || !std::isfinite(v) || v < 0 || v >= 10) return (error = "positions wants digits 0..9.99 split by /: " + value), false;
      m.wheelPositions.push_back(v);
    }
    if (m.wheelPositions.size() > static_cast<std::size_t>(kMaxWheels)) return (error = "at most 6 wheel positions"), false;
  } else if (key == "codes") {
    std::vector<std::uint8_t> codes;
    for (const std::string& c : split(value, '/')) {
      std::uint8_t v = 0;
      if (!hexByte(c, v) || v > 0x1F) return (error = "codes wants hex codes 00..1F split by /: " + value), false;
      codes.push_back(v);
    }
    if (codes.size() > static_cast<std::size_t>(kMaxWheels)) return (error = "at most 6 wheel codes"), false;
    m.wheelLevels = wheelLevelsForCodes(codes);
  } else if (key == "levels") {
    rawLevels.clear();
    for (const std::string& l : split(value, '/')) {
      unsigned v = 0;
      if (!number(l, v) || v > 255) return (error = "levels wants values 0..255 split by /: " + value), false;
      rawLevels.push_back(static_cast<std::uint8_t>(v));
    }
    levelsGiven = true;
  } else if (key == "nobroadcast") {
    m.answersBroadcast = false;
  } else if (key == "versionlen") {
    if (!number(value, m.versionLength) || (m.versionLength != 169 && m.versionLength != 141 && m.versionLength != 45)) {
      return (error = "versionlen wants 169, 141 or 45: " + value), false;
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
    return (error = "unknown meter key: " + key), false;
  }
  return true;
}

struct Item {
  std::string key;
  std::string value;
  bool hasValue;
};

Item item(const std::string& part) {
  const auto eq = part.find('=');
  if (eq == std::string::npos) return {lower(trim(part)), {}, false};
  return {lower(trim(part.substr(0, eq))), trim(part.substr(eq + 1)), true};
}

}  // namespace

bool parseFaultKey(const std::string& key, const std::string& value, bool hasValue, SimFaults& faults, SimConfig& config,
              std::string& error, bool& handled) {
  handled = true;
  if (key == "silent") {
    faults.silent = true;
  } else if (key == "badcrc" || key == "nocrc") {
    faults.badCheck = true;
  } else if (key == "noise") {
    faults.noise = {0x00, 0xFF, 0x53, 0x53, 0xE0};
    if (hasValue) {
      faults.noise.clear();
      if (!parseHexText(value, faults.noise) || faults.noise.empty()) return (error = "noise wants hex bytes: " + value), false;
    }
  } else if (key == "split") {
    if (!number(value, faults.pieces) || faults.pieces < 1) return (error = "split wants a piece count: " + value), false;
  } else if (key == "splitgap") {
    if (!number(value, faults.pieceGapMs) || faults.pieceGapMs < 0) return (error = "splitgap wants milliseconds: " + value), false;
  } else if (key == "turnaround") {
    if (!number(value, faults.turnaroundMs) || faults.turnaroundMs < 0) return (error = "turnaround wants milliseconds: " + value), false;
  } else if (key == "echo") {
    config.line.echo = true;
  } else {
    handled = false;
  }
  return true;
}

bool parseMeterDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error) {
  const std::vector<std::string> parts = split(description, ',');
  if (parts.empty() || !addressFromText(parts[0])) return (error = "a meter starts with its 8-digit address: " + description), false;
  InternalMeterConfig m = base;
  m.address = parts[0];
  std::vector<std::uint8_t> rawLevels;
  bool levelsGiven = false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    const Item it = item(parts[i]);
    if (!meterKey(it.key, it.value, it.hasValue, m, rawLevels, levelsGiven, config, error)) return false;
  }
  if (levelsGiven) {
    const std::size_t wheels = static_cast<std::size_t>(m.wheelCount);
    if (rawLevels.size() != wheels * kTubesPerWheel) {
      return (error = "levels wants 5 x wheels = " + std::to_string(wheels * kTubesPerWheel) + " values"), false;
    }
    WheelLevels levels{};
    for (std::size_t tube = 0; tube < kTubesPerWheel; ++tube) {
      for (std::size_t wheel = 0; wheel < wheels; ++wheel) levels[wheel][tube] = rawLevels[tube * wheels + wheel];
    }
    m.wheelLevels = levels;
  }
  config.devices.emplace_back(std::move(m));
  return true;
}

bool parseNodeDescription(const std::string& description, SimConfig& config, std::string& error) {
  const std::vector<std::string> parts = split(description, ',');
  if (parts.empty() || !addressFromText(parts[0])) return (error = "a node starts with its 8-digit address: " + description), false;
  TestRigNodeConfig n;
  n.address = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    const Item it = item(parts[i]);
    bool handled = false;
    if (!parseFaultKey(it.key, it.value, it.hasValue, n.faults, config, error, handled)) return false;
    if (handled) continue;
    if (it.key == "open") {
      n.open = true;
    } else if (it.key == "nobroadcast") {
      n.answersBroadcast = false;
    } else {
      return (error = "unknown node key: " + it.key), false;
    }
  }
  config.devices.emplace_back(std::move(n));
  return true;
}

bool parseLineSetting(const std::string& setting, SimConfig& config, std::string& error) {
  const Item it = item(setting);
  if (it.key == "baud") {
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
      ok = parseNodeDescription(rest, config, error);
    } else if (addressFromText(line.substr(0, line.find(',')))) {
      ok = parseMeterDescription(line, base, config, error);
    } else {
      ok = true;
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
