/*
 * Turns a comma-separated device description into an address, fault settings and model options.
 * readDescription takes the first part as the address and offers each later one to readFaultKey,
 * then to the model's own reader if the key is unknown there. Both answer with a KeyUse, and the
 * first part that is refused or known to neither ends the reading with an error text.
 */
#include "sim/DeviceDescription.h"

#include "sim/SimText.h"

namespace velmora::sim {

namespace {

const Bytes kDefaultNoise{0x00, 0xFF, 0x53, 0x53, 0xE0};

KeyUse refuse(std::string& error, const std::string& why, const DescriptionKey& k) {
  error = why + ": " + k.value;
  return KeyUse::Refused;
}

// "KEY" alone is every request; "KEY=N" every Nth.
KeyUse everyCount(const DescriptionKey& k, int& every, std::string& error) {
  if (!k.hasValue) {
    every = 1;
    return KeyUse::Taken;
  }
  int n = 0;
  // "silent=3" stores 3; "silent=0" is refused, so a count that was taken is at least 1.
  if (!number(k.value, n) || n < 1) return refuse(error, k.key + " wants a request count of 1 or more", k);
  every = n;
  return KeyUse::Taken;
}

KeyUse milliseconds(const DescriptionKey& k, int& ms, std::string& error) {
  // The upper limit is ten minutes.
  if (!number(k.value, ms) || ms < 0 || ms > 600000) return refuse(error, k.key + " wants milliseconds", k);
  return KeyUse::Taken;
}

}  // namespace

// Splits at the first '=' only and lowers the key but not the value: "Late = 3" gives "late" and
// "3", and "a=b=c" keeps "b=c".
DescriptionKey descriptionKey(const std::string& part) {
  const auto eq = part.find('=');
  if (eq == std::string::npos) return {lower(trim(part)), {}, false};
  return {lower(trim(part.substr(0, eq))), trim(part.substr(eq + 1)), true};
}

KeyUse readFaultKey(const DescriptionKey& k, SimFaults& faults, SimConfig& config, std::string& error) {
  const std::string& key = k.key;
  if (key == "silent") return everyCount(k, faults.silentEvery, error);
  if (key == "late") return everyCount(k, faults.lateEvery, error);
  if (key == "latems") return milliseconds(k, faults.lateMs, error);
  if (key == "duplicate") return everyCount(k, faults.duplicateEvery, error);
  if (key == "duplicategap") return milliseconds(k, faults.duplicateGapMs, error);
  if (key == "corrupt") return everyCount(k, faults.corruptEvery, error);
  // These three do the same as "corrupt" alone: every reply.
  if (key == "badcrc" || key == "nocrc" || key == "badcopy") {
    if (k.hasValue) return refuse(error, key + " takes no value", k);
    faults.corruptEvery = 1;
    return KeyUse::Taken;
  }
  if (key == "noise") {
    faults.noise = kDefaultNoise;
    if (k.hasValue) {
      // The given bytes replace the default ones instead of following them.
      faults.noise.clear();
      if (!parseHexText(k.value, faults.noise) || faults.noise.empty()) return refuse(error, "noise wants hex bytes", k);
    }
    return KeyUse::Taken;
  }
  if (key == "split") {
    if (!number(k.value, faults.pieces) || faults.pieces < 1) return refuse(error, "split wants a piece count", k);
    return KeyUse::Taken;
  }
  if (key == "splitgap") return milliseconds(k, faults.pieceGapMs, error);
  if (key == "turnaround") return milliseconds(k, faults.turnaroundMs, error);
  if (key == "echo") {
    config.line.echo = true;
    return KeyUse::Taken;
  }
  return KeyUse::Unknown;
}

bool readDescription(const std::string& description, const std::string& model, std::string& address,
                     SimFaults& faults, SimConfig& config, const ModelKeyReader& modelKey, std::string& error) {
  const std::vector<std::string> parts = split(description, ',');
  address = parts.empty() ? std::string() : parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Empty parts are skipped, so a doubled or trailing comma does no harm.
    if (parts[i].empty()) continue;
    const DescriptionKey k = descriptionKey(parts[i]);
    KeyUse use = readFaultKey(k, faults, config, error);
    // Fault keys come first, so a model key of the same name would not be reached.
    if (use == KeyUse::Unknown) use = modelKey(k, error);
    // Settings from earlier parts stay in faults and config, so after false the caller should not
    // use them.
    if (use == KeyUse::Refused) return false;
    if (use == KeyUse::Unknown) return (error = "unknown " + model + " key: " + k.key), false;
  }
  return true;
}

}  // namespace velmora::sim
