#include "sim/dlt645/Dlt645SimModels.h"

#include "sim/dlt645/Dlt645Meter.h"

namespace velmora::sim {

namespace {

void addDefaultDevices(SimConfig& config) {
  // The 645 page's meter, at the address the page starts with, and the test
  // rig's 645 node; neither hears the internal protocol's frames.
  Dlt645MeterConfig dlt645;
  dlt645.address = "000000000000";
  dlt645.reading = 123456;
  config.devices.emplace_back(modelDevice<Dlt645Meter>("645", dlt645));
  Dlt645NodeConfig node;
  config.devices.emplace_back(modelDevice<Dlt645Node>("645node", node));
}

}  // namespace

PageSimModels dlt645SimModels() {
  return {{{"645", parseDlt645MeterDescription,
       "645:ADDR12[,KEY..]       a DL/T 645 meter; keys reading=N.NN device=HEX12 password=HEX8 runstatus=HH\n"
       "                           valvestatus=HH hardware=HH interference=N y0=HH novalve refusebaud[=raw]\n"
       "                           refuseset (answers a new address, device number, reading, clear or\n"
       "                           password C4H 04H) nobroadcast preamble and the fault keys"},
   {"645node", parseDlt645NodeDescription,
       "645node:ADDR12[,KEY..]   a 645 node of the test rig at 8E1; keys password=HEX8 (default 00000000) open"}},
          addDefaultDevices, "ts645", "645:000000000000"};
}

}  // namespace velmora::sim
