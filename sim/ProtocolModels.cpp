#include "sim/ProtocolModels.h"

#include <algorithm>
#include <cctype>

#include "sim/SimConfigText.h"
#include "sim/cjt188/Cjt188MeterSpec.h"

namespace velmora::sim {

const std::vector<ProtocolModel>& protocolModels() {
  static const std::vector<ProtocolModel> models{
      {"internal", parseMeterSpec, "internal:ADDR8[,KEY..]   an internal-protocol meter (the word may be left out)"},
      {"188", parseCjt188MeterSpec, kCjt188MeterHelp},
  };
  return models;
}

bool parseDeviceSpec(const std::string& spec, const InternalMeterConfig& base, SimConfig& config, std::string& error) {
  const auto colon = spec.find(':');
  if (colon == std::string::npos) return parseMeterSpec(spec, base, config, error);
  std::string word = spec.substr(0, colon);
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const ProtocolModel& model : protocolModels()) {
    if (word == model.word) return model.parse(spec.substr(colon + 1), base, config, error);
  }
  error = "unknown protocol " + word + " in " + spec;
  return false;
}

std::string protocolModelHelp() {
  std::string text;
  for (const ProtocolModel& model : protocolModels()) text += std::string("  ") + model.help + "\n";
  return text;
}

}  // namespace velmora::sim
