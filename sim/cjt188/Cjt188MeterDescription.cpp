#include "sim/cjt188/Cjt188MeterDescription.h"
#include "sim/SimText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "sim/SimConfigText.h"
#include "sim/cjt188/Cjt188Meter.h"

namespace velmora::sim {

namespace {




// "1234.5" -> 123450 hundredths; at most two decimals, up to 999999.99.
bool hundredths(const std::string& text, std::uint32_t& out) {
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  std::uint32_t w = 0;
  if (!number(whole, w) || w > 999999 || frac.size() > 2) return false;
  std::uint32_t f = 0;
  if (!frac.empty() && !number(frac, f)) return false;
  if (frac.size() == 1) f *= 10;
  out = w * 100 + f;
  return true;
}

bool key(const std::string& k, const std::string& v, bool hasValue, Cjt188MeterConfig& m, SimConfig& config,
         std::string& error) {
  bool handled = false;
  if (!parseFaultKey(k, v, hasValue, m.faults, config, error, handled)) return false;
  if (handled) return true;
  auto fail = [&](const std::string& what) { return (error = what + ": " + v), false; };
  if (k == "type") {
    unsigned t = 0;
    if (!number(v, t, 16) || t > 0xFF) return fail("type wants a hex byte (10, 30, 40)");
    m.type = static_cast<std::uint8_t>(t);
  } else if (k == "flow") {
    if (!hundredths(v, m.flow)) return fail("flow wants cubic metres with up to two decimals");
  } else if (k == "settle") {
    if (!hundredths(v, m.settlementFlow)) return fail("settle wants cubic metres with up to two decimals");
  } else if (k == "layout") {
    unsigned l = 0;
    if (!number(v, l, 16) || (l != 0x09 && l != 0x0A && l != 0x16)) return fail("layout wants 09, 0A or 16");
    m.readLength = static_cast<std::uint8_t>(l);
  } else if (k == "clock") {
    m.clock = v;
  } else if (k == "closed") {
    m.valveClosed = true;
  } else if (k == "lowbattery") {
    m.lowBattery = true;
  } else if (k == "magnet") {
    m.magnet = true;
  } else if (k == "order") {
    if (v != "901F" && v != "901f" && v != "1F90" && v != "1f90") return fail("order wants 901F or 1F90");
    m.swappedIdentifiers = v[0] == '1';
  } else if (k == "key") {
    m.key = v;
  } else if (k == "nopreamble") {
    m.preamble = false;
  } else if (k == "framing") {
    const auto framing = LineFraming::parse(v);
    if (!framing) return fail("framing wants data bits, N/E/O and stop bits, e.g. 8E1");
    m.framing = *framing;
  } else {
    error = "unknown 188 meter key: " + k;
    return false;
  }
  return true;
}

}  // namespace

bool parseCjt188MeterDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config, std::string& error) {
  std::vector<std::string> parts;
  std::istringstream in(description);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(trim(part));
  if (parts.empty() || parts[0].size() != 14) return (error = "a 188 meter starts with its 14-digit address: " + description), false;
  Cjt188MeterConfig m;
  m.address = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    const auto eq = parts[i].find('=');
    const bool hasValue = eq != std::string::npos;
    const std::string k = lower(trim(parts[i].substr(0, eq)));
    const std::string v = hasValue ? trim(parts[i].substr(eq + 1)) : std::string();
    if (!key(k, v, hasValue, m, config, error)) return false;
  }
  // The model refuses what it cannot be: say so now, not when the bus is built.
  try {
    Cjt188Meter check(m);
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return false;
  }
  config.devices.emplace_back(ModelDeviceConfig{"188", [m] { return std::make_unique<Cjt188Meter>(m); }});
  return true;
}

}  // namespace velmora::sim
