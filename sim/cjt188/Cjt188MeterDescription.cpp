/*
 * Turns the text description of a meter into a device entry of the simulator's configuration.
 * readDescription is given a callback that maps each model key to a field of a Cjt188MeterConfig.
 * A trial meter is then built so that its constructor checks what the callback stores unexamined,
 * such as the clock and the key. The entry is added only after all of this has succeeded.
 */
#include "sim/cjt188/Cjt188MeterDescription.h"

#include <memory>
#include <stdexcept>

#include "sim/DeviceDescription.h"
#include "sim/SimText.h"
#include "sim/cjt188/Cjt188Meter.h"

namespace velmora::sim {

namespace {

// "1234.5" -> 123450 hundredths; at most two decimals, up to 999999.99.
bool hundredths(const std::string& text, std::uint32_t& out) {
  // Without a dot, find gives npos and substr takes the whole text as the integer part.
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  std::uint32_t w = 0;
  // Six integer digits and two decimals reach 99999999 at most, the same limit the meter's
  // constructor sets.
  if (!number(whole, w) || w > 999999 || frac.size() > 2) return false;
  std::uint32_t f = 0;
  if (!frac.empty() && !number(frac, f)) return false;
  // A lone decimal means tenths: "12.5" has f=5, made 50, and gives 1250, while "12.05" keeps f=5
  // and gives 1205.
  if (frac.size() == 1) f *= 10;
  out = w * 100 + f;
  return true;
}

KeyUse key(const DescriptionKey& d, Cjt188MeterConfig& m, std::string& error) {
  const std::string& k = d.key;
  const std::string& v = d.value;
  auto fail = [&](const std::string& what) { return refused(error, what + ": " + v); };
  if (k == "type") {
    unsigned t = 0;
    // Read in base 16, so the text 10 means 10H, not ten.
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
    const std::string order = lower(v);
    if (order != "901f" && order != "1f90") return fail("order wants 901F or 1F90");
    m.swappedIdentifiers = order == "1f90";
  } else if (k == "key") {
    m.key = v;
  } else if (k == "nopreamble") {
    m.preamble = false;
  } else if (k == "framing") {
    const auto framing = LineFraming::parse(v);
    if (!framing) return fail("framing wants data bits, N/E/O and stop bits, e.g. 8E1");
    m.framing = *framing;
  } else {
    // No error text is set here; the result alone tells the caller that this key is not the
    // model's.
    return KeyUse::Unknown;
  }
  return KeyUse::Taken;
}

}  // namespace

bool parseCjt188MeterDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config, std::string& error) {
  Cjt188MeterConfig m;
  const auto modelKey = [&m](const DescriptionKey& k, std::string& e) { return key(k, m, e); };
  if (!readDescription(description, "188 meter", m.address, m.faults, config, modelKey, error)) return false;
  // Only the length is tested here; that the characters are hex digits is left to the trial meter.
  if (m.address.size() != 14) return (error = "a 188 meter starts with its 14-digit address: " + description), false;
  // The model refuses what it cannot be: say so now, not when the bus is built.
  try {
    Cjt188Meter check(m);
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return false;
  }
  config.devices.emplace_back(modelDevice<Cjt188Meter>("188", m));
  return true;
}

}  // namespace velmora::sim
