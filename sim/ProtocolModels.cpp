#include "sim/ProtocolModels.h"

#include "sim/SimConfigText.h"
#include "sim/SimText.h"
#include "sim/cjt188/Cjt188MeterDescription.h"
#include "sim/dlt645/Dlt645Meter.h"
#include "sim/frm01/Frm01Meter.h"
#include "sim/modbus/ModbusSlaveDescription.h"

namespace velmora::sim {

const std::vector<ProtocolModel>& protocolModels() {
  static const std::vector<ProtocolModel> models{
      {"internal", parseMeterDescription, "internal:ADDR8[,KEY..]   an internal-protocol meter (the word may be left out)"},
      {"645", parseDlt645MeterDescription,
       "645:ADDR12[,KEY..]       a DL/T 645 meter; keys reading=N.NN device=HEX12 password=HEX8 runstatus=HH\n"
       "                           valvestatus=HH hardware=HH interference=N y0=HH novalve refusebaud[=raw]\n"
       "                           nobroadcast preamble and the fault keys"},
      {"645node", parseDlt645NodeDescription,
       "645node:ADDR12[,KEY..]   a 645 node of the test rig at 8E1; keys password=HEX8 (default 00000000) open"},
      {"188", parseCjt188MeterDescription, kCjt188MeterHelp},
      {"frm01", parseFrm01MeterDescription,
       "frm01:ADDR4[,KEY..]      an FRM01 meter: reading=N status=HHHH valve=open|closed and the fault keys\n"
       "                           (badcopy spoils the answer's second copy)"},
      {"modbus", parseModbusDeviceDescription,
       "modbus:ADDR[,KEY..]      a Modbus RTU slave, ADDR 1-247: value=N bcd=N at=HHHH reg=HHHH:VVVV\n"
       "                           input=HHHH:VVVV float=F baud=N ackold and the fault keys"},
  };
  return models;
}

bool parseDeviceDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error) {
  const auto colon = description.find(':');
  if (colon == std::string::npos) return parseMeterDescription(description, base, config, error);
  const std::string word = lower(trim(description.substr(0, colon)));
  for (const ProtocolModel& model : protocolModels()) {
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
