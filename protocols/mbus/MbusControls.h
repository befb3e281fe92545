#pragma once
// The M-Bus page's controls: its tab, status and counter labels, the
// primary and secondary address boxes, the commands, the headline values,
// the record table and the list of meters a bus search found; and what the
// page keeps between the exchanges of one command.
#include <optional>
#include <vector>

#include "model/FrmMain.h"
#include "protocols/mbus/MbusLink.h"
#include "protocols/mbus/MbusRecords.h"

namespace velmora {

class MbusControls : public PageControls {
 public:
  MbusControls(TFrmMain& frm, std::vector<Control*>& registry);
  const Control& tab() const override { return tsMBUS; }

 private:
  TFrmMain& f;
  std::vector<Control*>& registry_;

 public:
#define VELMORA_PAGE_CONTROL(name, kind, parent) Control name{registry_, #name, ControlKind::kind, parent}
  VELMORA_PAGE_CONTROL(tsMBUS, Page, &f.pclPage);
  VELMORA_PAGE_CONTROL(lblTxztMBUS, Label, &tsMBUS);
  VELMORA_PAGE_CONTROL(lblCountMBUS, Label, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSAddr, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(btnDaMBUS, Button, &tsMBUS);
  VELMORA_PAGE_CONTROL(rgMBUSAddrMode, RadioGroup, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSSecondary, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSManufacturer, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSVersion, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSMedium, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(ckMBUSReset, CheckBox, &tsMBUS);
  VELMORA_PAGE_CONTROL(btnReadMBUS, Button, &tsMBUS);
  VELMORA_PAGE_CONTROL(btnSearchMBUS, Button, &tsMBUS);
  VELMORA_PAGE_CONTROL(lbMBUSFound, ListBox, &tsMBUS);
  VELMORA_PAGE_CONTROL(btnUseMBUS, Button, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSNewAddr, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(btnSetAddrMBUS, Button, &tsMBUS);
  VELMORA_PAGE_CONTROL(rgpNewBaudMBUS, RadioGroup, &tsMBUS);
  VELMORA_PAGE_CONTROL(btnSetBaudMBUS, Button, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSIdent, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(lblMBUSManufacturer, Label, &tsMBUS);
  VELMORA_PAGE_CONTROL(lblMBUSMedium, Label, &tsMBUS);
  VELMORA_PAGE_CONTROL(lblMBUSStatus, Label, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSVolume, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(edMBUSEnergy, Edit, &tsMBUS);
  VELMORA_PAGE_CONTROL(gdMBUSRecords, Grid, &tsMBUS);
#undef VELMORA_PAGE_CONTROL

  CounterPair MbusCounts;

  // What the decoder waits for and from whom (nullopt: any meter, after a
  // selection or on the test address).
  MbusExpect expect = MbusExpect::Ack;
  std::optional<std::uint8_t> expectFrom;
  // Bytes arrived during the exchange (a collision shows so when no frame
  // survives it).
  bool heard = false;
  // The FCB of the next REQ_UD2 or SND_UD: 1 after SND_NKE, then toggled
  // with every answered one.
  bool nextFcb = true;
  // The records of the telegrams read so far by the command under way, and
  // the last telegram's header.
  std::vector<MbusRecord> records;
  MbusHeader header;
  MbusTelegram lastTelegram;
  unsigned lastTelegramExchange = 0;
};

inline MbusControls& mbusControls(const TFrmMain& f) { return f.pageControls<MbusControls>(); }

}  // namespace velmora
