#pragma once
// The meter models the simulator offers, one row per protocol: the word that
// names it in a device description ("645:000000000001,reading=42"; a description without
// a word is an internal-protocol meter), the parser of its description and a line
// of help. A new protocol model adds its row here and nothing else.
#include <string>
#include <vector>

#include "sim/SimConfig.h"

namespace velmora::sim {

struct ProtocolModel {
  const char* word;
  // Appends the device that description (without the word) describes; false with a
  // message on a bad description. base holds the defaults of internal meters.
  bool (*parse)(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error);
  const char* help;
};

const std::vector<ProtocolModel>& protocolModels();

// A device description with or without its protocol word.
bool parseDeviceDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error);

// The help lines of every model, for the runner's usage text.
std::string protocolModelHelp();

}  // namespace velmora::sim
