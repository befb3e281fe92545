#pragma once
// The simulator's configuration as text, shared by the command line and the
// configuration file of velmora-sim:
//
//   meter  [WORD:]ADDR[,KEY[=VALUE]]...  a meter of the protocol model WORD
//                                  (internal when left out; see
//                                  ProtocolModels.h); "meter" may be left
//                                  out in a file for an internal meter
//   node   ADDR[,KEY[=VALUE]]...   a test-rig node
//   baud=N  framing=8N2|8E1|..  broadcast=collide|first|turn  echo
//   latency=MS                     line settings
//
// Meter keys: type=HH reading=N status=HH password=HHHHHHHH valve
// valve=open|closed novalve wheels=4|5|6 positions=P/P/.. codes=HH/HH/..
// levels=N/N/.. (5 x wheels values in the order of the self-test answer)
// nobroadcast versionlen=169|141|45 version=T version1=T version2=T
// copyright=T copyright_cn=T, and the fault keys every model takes (see
// DeviceDescription.h). Node keys: open nobroadcast and the fault keys.
// Keys are read without regard to case and blanks around them are dropped.
// Texts end at the next comma. In a file, "#" starts a comment.
#include <string>

#include "sim/SimConfig.h"

namespace velmora::sim {

// Appends one meter described by description, starting from base. false with a
// message on a bad description.
bool parseMeterDescription(const std::string& description, const InternalMeterConfig& base, SimConfig& config, std::string& error);
bool parseNodeDescription(const std::string& description, SimConfig& config, std::string& error);
// One line-level setting ("baud=9600", "echo", ...).
bool parseLineSetting(const std::string& setting, SimConfig& config, std::string& error);
// A whole file; the message names the line at fault.
bool parseConfigText(const std::string& text, const InternalMeterConfig& base, SimConfig& config, std::string& error);

}  // namespace velmora::sim
