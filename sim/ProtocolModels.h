#pragma once
// The meter models the simulator offers, one row per model: the word that
// names it in a device description ("645:000000000001,reading=42"; a description without
// a word is an internal-protocol meter, the simulator's base model), the parser of its
// description and a line of help. Each page's folder under sim/ brings its own rows
// (PageSimModels); the build lists the folders.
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

// One page's part of the simulator: its models and the devices it puts on the
// default line, each answering the page's first read with the page's defaults.
struct PageSimModels {
  std::vector<ProtocolModel> models;
  void (*addDefaultDevices)(SimConfig& config) = nullptr;
  // The page's tab and the description of one meter that answers the page's
  // read with the page's defaults: the tests that run every page against
  // the simulator (a day of automatic mode with faults) take it from here,
  // so a new page is run by them without a line of theirs.
  const char* page = "";
  const char* meter = "";
};

// Every page folder's part, in the order of the folders' names; the build
// writes this table from the folders under sim/.
const std::vector<PageSimModels>& pageSimModels();

// Every page's rows, one list.
const std::vector<ProtocolModel>& protocolModels();

// A device description with or without its protocol word.
bool parseDeviceDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error);

// The help lines of every model, for the runner's usage text.
std::string protocolModelHelp();

}  // namespace velmora::sim
