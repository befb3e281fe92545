#include "sim/frm01/Frm01SimModels.h"

#include "sim/frm01/Frm01Meter.h"

namespace velmora::sim {

namespace {

void addDefaultDevices(SimConfig& config) {
  // An FRM01 meter on the same line: it ignores the internal frames, and the
  // internal meter ignores its.
  Frm01MeterConfig frm01;
  frm01.address = "0001";
  frm01.reading = 1234;
  config.devices.emplace_back(modelDevice<Frm01Meter>("frm01", frm01));
}

}  // namespace

PageSimModels frm01SimModels() {
  return {{{"frm01", parseFrm01MeterDescription,
       "frm01:ADDR4[,KEY..]      an FRM01 meter: reading=N status=HHHH valve=open|closed and the fault keys\n"
       "                           (badcopy spoils the answer's second copy)"}},
          addDefaultDevices, "tsKLM", "frm01:0001"};
}

}  // namespace velmora::sim
