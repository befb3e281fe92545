#pragma once
// The one reader of device descriptions, "ADDRESS[,KEY[=VALUE]]...", that
// every meter model's description goes through: the address and each key
// are trimmed of blanks, keys are read without regard to case (values keep
// theirs), empty parts are skipped, and the fault keys below mean the same
// for every model.
//
// Fault keys (N picks the Nth, 2Nth... request addressed to the device; no
// value: every request):
//   silent[=N]         obey but do not answer
//   late[=N]           answer latems after the request (latems=MS, default 2000)
//   duplicate[=N]      send the answer twice, duplicategap=MS apart (default 100)
//   corrupt[=N]        alter one byte of the answer's check value
//   badcrc, nocrc, badcopy   every answer corrupted (corrupt=1)
//   noise[=HEX..]      stray bytes before every answer (default 00 FF 53 53 E0)
//   split=N splitgap=MS   the answer in N bursts, MS apart
//   turnaround=MS      from the request's end to the answer
//   echo               the converter of the whole line echoes the station
#include <functional>
#include <string>

#include "sim/SimConfig.h"

namespace velmora::sim {

struct DescriptionKey {
  std::string key;    // trimmed, lower case
  std::string value;  // trimmed, as written
  bool hasValue = false;
};

enum class KeyUse {
  Taken,    // the key was the model's and its value good
  Unknown,  // not a key of the model
  Refused,  // the model's key with a bad value; the error says why
};

// For a model's key reader: sets the message and says Refused.
inline KeyUse refused(std::string& error, std::string why) {
  error = std::move(why);
  return KeyUse::Refused;
}

using ModelKeyReader = std::function<KeyUse(const DescriptionKey& key, std::string& error)>;

// Reads description: address gets its first part; every other part is a
// fault key (into faults, echo into config) or goes to modelKey. model names
// the device in messages ("645 meter"). False with a message on an unknown
// key or a bad value.
bool readDescription(const std::string& description, const std::string& model, std::string& address,
                     SimFaults& faults, SimConfig& config, const ModelKeyReader& modelKey, std::string& error);

// One key of the list above; Unknown for any other key.
KeyUse readFaultKey(const DescriptionKey& key, SimFaults& faults, SimConfig& config, std::string& error);

// A key from its text: "KEY" or "KEY=VALUE", blanks around both dropped.
DescriptionKey descriptionKey(const std::string& part);

}  // namespace velmora::sim
