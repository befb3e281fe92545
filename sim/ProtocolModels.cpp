/*
 * Joins the rows of the page folders into one table and uses it both to pick a description's
 * parser and to print the help. The word before the first colon selects the row, and that row's
 * parser gets the rest of the text and appends the device.
 */
#include "sim/ProtocolModels.h"

#include <algorithm>

#include "sim/SimConfigText.h"
#include "sim/SimText.h"

namespace velmora::sim {

const std::vector<ProtocolModel>& protocolModels() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<ProtocolModel> models = [] {
    std::vector<ProtocolModel> all;
    for (const PageSimModels& page : pageSimModels()) all.insert(all.end(), page.models.begin(), page.models.end());
    // The base model, which a description without a word names, leads the help.
    std::stable_partition(all.begin(), all.end(), [](const ProtocolModel& m) { return m.parse == parseMeterDescription; });
    return all;
  }();
  return models;
}

bool parseDeviceDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error) {
  const auto colon = description.find(':');
  if (colon == std::string::npos) return parseMeterDescription(description, base, config, error);
  const std::string word = lower(trim(description.substr(0, colon)));
  for (const ProtocolModel& model : protocolModels()) {
    // The word was trimmed and lowered, so a row is found only if its own word is in lower case.
    // "645:000000000001,reading=42" gives the word 645 and passes on "000000000001,reading=42".
    if (word == model.word) return model.parse(description.substr(colon + 1), base, config, error);
  }
  error = "unknown protocol " + word + " in " + description;
  return false;
}

std::string protocolModelHelp() {
  std::string text;
  for (const ProtocolModel& model : protocolModels()) text += std::string("  ") + model.help + "\n";
  text +=
      "\nFault keys of every model (N: the Nth, 2Nth... request to the device; no value: every one):\n"
      "  silent[=N] late[=N] latems=MS duplicate[=N] duplicategap=MS corrupt[=N] badcrc nocrc badcopy\n"
      "  noise[=HEX..] split=N splitgap=MS turnaround=MS echo\n"
      "Keys are read without regard to case; blanks around keys and values are dropped.\n";
  return text;
}

}  // namespace velmora::sim
